// Deductions by level, the trail lengths recorded with them, and implies_neq.
#include <gtest/gtest.h>

#include <set>

#include "core/term.h"
#include "eq_kit.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

// Checks which atoms the solver lists as implied at deduction levels 0 to 3, and with what trail
// length. The fixture tests follow one path: build an EqSolver at a level, register atoms with
// tell or tell_atom, push constraints, then compare implied_true or implied_false with the
// expected set. Both lists grow from push to push, and a pushed atom can itself be listed, so
// tests clear a list before the step they study. This helper drops the trail lengths and the
// order, leaving only the atoms to compare. The closing table test needs no solver, because
// implies_neq is called on the class.
std::set<Term*> atoms_of(const std::vector<EqSolver::Implied>& list) {
    std::set<Term*> out;
    for (const auto& [atom, length] : list) out.insert(atom);
    return out;
}

// Solvers are locals of the tests rather than members, since the level is a constructor argument.
// They also die before the kit whose formula they point to.
struct Deduce : ::testing::Test {
    EufKit k;
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c"), *d = k.var("d"), *e = k.var("e");

    // Registers atoms in mode 0 without asserting them. An atom has to be told before the push
    // that should imply it.
    void tell(EqSolver& s, std::initializer_list<Term*> atoms) {
        for (Term* t : atoms) s.tell_atom(t, 0);
    }
};

TEST_F(Deduce, LevelOneFindsAtomsWhoseSidesMerge) {
    EqSolver s(&k.f, 1);
    Term *ab = k.eq(a, b), *ac = k.eq(a, c), *bc = k.eq(b, c);
    tell(s, {ab, ac});
    s.tell_atom(bc, 0);
    ASSERT_TRUE(s.push_constraint(bc, true));
    // b = c itself is found (it is told); a = b and a = c are not.
    EXPECT_EQ(atoms_of(s.implied_true), std::set<Term*>{bc});
    // Drops bc, so the next check sees only what pushing ab adds.
    s.implied_true.clear();
    ASSERT_TRUE(s.push_constraint(ab, true));
    // a joins {b, c}, so a = c now holds through b although it was never pushed.
    EXPECT_EQ(atoms_of(s.implied_true), (std::set<Term*>{ab, ac}));
    // Trail lengths: each entry is settled one cell after the trail it saw.
    for (const auto& [atom, length] : s.implied_true) EXPECT_LE(length, s.trail_size());
}

TEST_F(Deduce, DisequalitiesFromLevelTwo) {
    Term *ab = k.eq(a, b), *ac = k.eq(a, c), *bd = k.eq(b, d), *cd = k.eq(c, d);
    for (int level : {1, 2}) {
        EqSolver s(&k.f, level);
        tell(s, {ab, ac, bd, cd});
        ASSERT_TRUE(s.push_constraint(ac, true));
        ASSERT_TRUE(s.push_constraint(bd, true));
        const unsigned before = s.trail_size();
        // The classes are {a, c} and {b, d} here. Setting a and b apart separates them as wholes,
        // so c = d is false too.
        ASSERT_TRUE(s.push_constraint(ab, false));
        if (level == 1) {
            EXPECT_TRUE(s.implied_false.empty());
        } else {
            EXPECT_EQ(atoms_of(s.implied_false), (std::set<Term*>{ab, cd}));
            // The trail length includes the disequality's own cell.
            for (const auto& [atom, length] : s.implied_false) EXPECT_EQ(length, before + 1);
        }
    }
}

TEST_F(Deduce, LevelThreeLooksAcrossDisequalitiesOfTheLargerClass) {
    Term *ae = k.eq(a, e), *ac = k.eq(a, c), *ab = k.eq(a, b), *bc = k.eq(b, c);
    for (int level : {2, 3}) {
        EqSolver s(&k.f, level);
        tell(s, {ae, ac, ab, bc});
        ASSERT_TRUE(s.push_constraint(ae, true));
        ASSERT_TRUE(s.push_constraint(ac, false));
        // Pushing ac false listed ac itself; without the clear it would hide what the merge below
        // finds.
        s.implied_false.clear();
        // b joins {a, e}, which is already apart from c, so b = c becomes false. The disequality
        // belongs to the larger class, and only level 3 looks there.
        ASSERT_TRUE(s.push_constraint(ab, true));  // b alone: the smaller class
        if (level == 3)
            EXPECT_EQ(atoms_of(s.implied_false), std::set<Term*>{bc});
        else
            EXPECT_TRUE(s.implied_false.empty());
    }
    // When the larger class is the one without the disequality: nothing.
    EqSolver s(&k.f, 3);
    Term* ad = k.eq(a, d);
    Term *ed = k.eq(e, d), *bd = k.eq(b, d);
    tell(s, {ad, ed, bd, ab});
    ASSERT_TRUE(s.push_constraint(ad, true));
    ASSERT_TRUE(s.push_constraint(ed, true));  // {a, d, e}
    s.tell_atom(k.eq(b, c), 0);
    ASSERT_TRUE(s.push_constraint(k.eq(b, c), false));
    s.implied_false.clear();
    ASSERT_TRUE(s.push_constraint(ab, true));  // b's class {b} has the disequality
    EXPECT_TRUE(s.implied_false.empty());
}

TEST_F(Deduce, ModeMinusTwoIsNeverImpliedButCanBePushed) {
    EqSolver s(&k.f, 3);
    Term *ab = k.eq(a, b), *bc = k.eq(b, c), *ac = k.eq(a, c);
    tell(s, {ab, bc});
    // Mode -2 keeps ac out of the implied lists even though a = b and b = c merge its sides.
    s.tell_atom(ac, -2);
    ASSERT_TRUE(s.push_constraint(ab, true));
    ASSERT_TRUE(s.push_constraint(bc, true));
    // Looks for ac alone, because ab and bc may be listed by their own pushes.
    EXPECT_EQ(atoms_of(s.implied_true).count(ac), 0u);
    EXPECT_TRUE(s.push_constraint(ac, true));
}

TEST_F(Deduce, NothingAtLevelZero) {
    EqSolver s(&k.f, 0);
    Term *ab = k.eq(a, b), *bc = k.eq(b, c), *ac = k.eq(a, c);
    tell(s, {ab, bc, ac});
    ASSERT_TRUE(s.push_constraint(ab, true));
    // With a = b, this makes a = c false as well, which level 2 would report.
    ASSERT_TRUE(s.push_constraint(bc, false));
    EXPECT_TRUE(s.implied_true.empty());
    EXPECT_TRUE(s.implied_false.empty());
}

TEST_F(Deduce, PredicatesAreDeducedThroughTrue) {
    EqSolver s(&k.f, 2);
    Term *pa = k.pred("p", {a}), *pb = k.pred("p", {b});
    Term* ab = k.eq(a, b);
    tell(s, {pa, pb, ab});
    // A predicate pushed false is held as a disequality between its term and true, hence the entry
    // in implied_false.
    ASSERT_TRUE(s.push_constraint(pa, false));
    EXPECT_EQ(atoms_of(s.implied_false), std::set<Term*>{pa});
    ASSERT_TRUE(s.push_constraint(ab, true));
    // p(b) joins p(a), which is apart from true.
    s.implied_false.clear();
    // a = b made p(b) congruent to p(a), so joining p(b) with true contradicts that disequality
    // and the push fails.
    EXPECT_FALSE(s.push_constraint(pb, true));
}

TEST_F(Deduce, BacktrackEmptiesTheLists) {
    EqSolver s(&k.f, 2);
    Term* ab = k.eq(a, b);
    s.tell_atom(ab, 0);
    s.push_checkpoint();
    ASSERT_TRUE(s.push_constraint(ab, true));
    EXPECT_FALSE(s.implied_true.empty());
    s.backtrack();
    EXPECT_TRUE(s.implied_true.empty());
    EXPECT_TRUE(s.implied_false.empty());
}

// A strict comparison separates its sides when true, a non-strict one when false: not x <= y means
// y < x. An equality gives false for both signs, even though its negation is a disequality.
TEST(ImpliesNeq, Table) {
    EufKit k;
    Term *x = k.var("x"), *y = k.var("y");
    DataType w8(SimpleDataType::TYPE_WORD, 8);
    k.f.declare_variable("u", w8);
    k.f.declare_variable("v", w8);
    Term *u = k.f.make_variable("u"), *v = k.f.make_variable("v");
    struct Case {
        Term* atom;
        bool when_positive;
        bool when_negative;
    };
    const std::vector<Case> cases = {
        {k.lt(x, y), true, false},          {k.f.make_gt(x, y), true, false},
        {k.leq(x, y), false, true},         {k.f.make_geq(x, y), false, true},
        {word_cmp(k.f, Term::TERM_WORD_ULT, u, v), true, false}, {word_cmp(k.f, Term::TERM_WORD_SLT, u, v), true, false},
        {word_cmp(k.f, Term::TERM_WORD_ULE, u, v), false, true}, {word_cmp(k.f, Term::TERM_WORD_SLE, u, v), false, true},
        {k.eq(x, y), false, false},         {k.f.make_plus(x, y), false, false},
        {k.pred("p", {x}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqSolver::implies_neq(c.atom, true), c.when_positive) << c.atom;
        EXPECT_EQ(EqSolver::implies_neq(c.atom, false), c.when_negative) << c.atom;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
