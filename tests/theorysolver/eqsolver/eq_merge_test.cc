// Merging, disequalities, conflicts, root choice and the undo trail.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/term.h"
#include "eq_kit.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

// One EqSolver is driven through tell_atom, push_constraint, push_checkpoint and backtrack, and
// its classes, conflict fields and trail length are read back after the steps. What is pushed
// before the first checkpoint acts as a permanent base; what comes after it must vanish on the
// backtrack, so many tests set up equalities, open a checkpoint, provoke a conflict and then look
// at the base again. The solver is built on the formula inside the kit, so the kit has to be
// declared first: it is then made before the solver and destroyed after it.
struct Fixture : ::testing::Test {
    EufKit k;
    EqSolver s{&k.f, 0};

    // Tells the atom before asserting it, so the nodes of its sides exist by then. Telling an atom
    // again is harmless, which lets tests push one atom repeatedly. The result is the solver's
    // verdict: false means a conflict.
    bool push(Term* atom, bool positive) {
        s.tell_atom(atom, 0);
        return s.push_constraint(atom, positive);
    }
    // The null test matters: two terms without a representative would otherwise compare equal and
    // count as joined.
    bool same(Term* a, Term* b) {
        Term* ra = s.get_representative(a);
        return ra != nullptr && ra == s.get_representative(b);
    }
    void expect_sound() {
        std::string why;
        EXPECT_TRUE(s.check_invariants(&why)) << why;
    }
};

// A picture of everything a backtrack must restore.
std::map<Term*, std::set<Term*>> classes_of(EqSolver& s, const std::vector<Term*>& terms) {
    std::map<Term*, std::set<Term*>> out;
    for (Term* t : terms) {
        std::vector<Term*> members;
        s.get_congruence_class(t, members);
        // Going through a set drops the order in which the solver lists the members, so two
        // pictures are equal exactly when the classes hold the same terms.
        out[t] = std::set<Term*>(members.begin(), members.end());
    }
    return out;
}

TEST_F(Fixture, SameEqualityTwiceDoesNothingTheSecondTime) {
    Term *a = k.var("a"), *b = k.var("b");
    Term* ab = k.eq(a, b);
    Term* ba = k.eq(b, a);
    ASSERT_TRUE(push(ab, true));
    // Measured after the first push, so the nodes of a and b and their merge are already counted
    // and any growth must come from the repeats.
    const unsigned trail = s.trail_size();
    EXPECT_TRUE(push(ab, true));
    EXPECT_TRUE(push(ba, true));  // the same pair through another atom
    // b = a was told (nodes existed), nothing else changed.
    EXPECT_EQ(s.trail_size(), trail);
    // The link between a and b still carries the first atom; the later b = a has not replaced it.
    EXPECT_EQ(s.get_hyp(s.find_node(a), s.find_node(b)), ab);
}

TEST_F(Fixture, DisequalityClashFoundInAMergeStillJoinsTheClasses) {
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c"), *d = k.var("d");
    Term *ab = k.eq(a, b), *ac = k.eq(a, c), *bd = k.eq(b, d), *cd = k.eq(c, d);
    // The base is two classes, {a, c} and {b, d}. Under the checkpoint a != b parts them, and c =
    // d then tries to join them, so the clash shows up only during the merge.
    ASSERT_TRUE(push(ac, true));
    ASSERT_TRUE(push(bd, true));
    s.push_checkpoint();
    ASSERT_TRUE(push(ab, false));
    EXPECT_FALSE(push(cd, true));
    EXPECT_FALSE(s.check());
    // The conflict names the violated disequality, not c = d, the atom whose push failed.
    EXPECT_EQ(s.conflict_atom, ab);
    EXPECT_FALSE(s.conflict_numeric);
    EXPECT_TRUE(same(a, d));  // joined nevertheless
    // Refuses further atoms until a backtrack.
    EXPECT_FALSE(push(k.eq(a, k.var("e")), true));
    // The invariants must hold even while a conflict stands, because the merge was carried through
    // to its end.
    expect_sound();
    s.backtrack();
    EXPECT_TRUE(s.check());
    EXPECT_FALSE(same(a, b));
    expect_sound();
}

TEST_F(Fixture, DisequalityInsideOneClassIsAnImmediateConflict) {
    Term *a = k.var("a"), *b = k.var("b");
    ASSERT_TRUE(push(k.eq(a, b), true));
    Term* ba = k.eq(b, a);
    // No merge is needed here: a and b already share a class, so asserting the disequality fails
    // on the spot.
    EXPECT_FALSE(push(ba, false));
    EXPECT_EQ(s.conflict_atom, ba);
    // The first conflict node is b, the left side of the atom as it was built, even though a = b
    // was asserted the other way round.
    EXPECT_EQ(s.conflict_first, s.find_node(b));
}

TEST_F(Fixture, CongruenceJoinsApplicationsOfEqualArguments) {
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c");
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term *gac = k.app("g", {a, c}), *gbc = k.app("g", {b, c}), *gcb = k.app("g", {c, b});
    // No atom mentions these applications, so they need nodes of their own before a = b is pushed;
    // otherwise there would be nothing for congruence to join.
    for (Term* t : {fa, fb, gac, gbc, gcb}) s.node_of_term(t, true, false);
    ASSERT_TRUE(push(k.eq(a, b), true));
    EXPECT_TRUE(same(fa, fb));
    EXPECT_TRUE(same(gac, gbc));
    // Arguments are compared position by position. For g(a, c) and g(c, b) that asks for a = c and
    // c = b, and neither holds.
    EXPECT_FALSE(same(gac, gcb));
    // The TERM nodes are linked by congruence, not by an atom.
    EXPECT_EQ(s.get_hyp(s.find_node(fa), s.find_node(fb)), nullptr);
    expect_sound();
}

TEST_F(Fixture, NumbersClash) {
    Term *x = k.var("x"), *y = k.var("y");
    ASSERT_TRUE(push(k.eq(x, k.num(1)), true));
    ASSERT_TRUE(push(k.eq(y, k.num(2)), true));
    // Keeps x = 1 and y = 2 below the checkpoint, since the second half of the test builds on
    // them.
    s.push_checkpoint();
    EXPECT_FALSE(push(k.eq(x, y), true));
    EXPECT_TRUE(s.conflict_numeric);
    // Joining {x, 1} with {y, 2} breaks no asserted disequality, so there is no atom to blame and
    // the two numbers alone describe the clash.
    EXPECT_EQ(s.conflict_atom, nullptr);
    // Compared as a set, because which of the two numbers is reported first is not part of what is
    // tested.
    std::set<Term*> numbers{s.conflict_number_first, s.conflict_number_second};
    EXPECT_EQ(numbers, (std::set<Term*>{k.num(1), k.num(2)}));
    s.backtrack();
    // The same number is one node: no clash.
    EXPECT_TRUE(push(k.eq(y, k.num(1)), false));
    Term* z = k.var("z");
    EXPECT_TRUE(push(k.eq(z, k.num(1)), true));
    // x and z are already in one class through the shared node of 1, so this equality adds nothing
    // that could clash.
    EXPECT_TRUE(push(k.eq(x, z), true));
    EXPECT_EQ(s.get_representative(x), k.num(1));  // a number stays the root
}

TEST_F(Fixture, ComparisonBetweenNumbersThatDoesNotHold) {
    Term *x = k.var("x"), *y = k.var("y");
    ASSERT_TRUE(push(k.eq(x, k.num(3)), true));
    ASSERT_TRUE(push(k.eq(y, k.num(2)), true));
    Term* x_lt_y = k.lt(x, y);
    s.push_checkpoint();
    // The sides are known through their classes: x is 3 and y is 2, so x < y would need 3 < 2.
    EXPECT_FALSE(push(x_lt_y, true));
    EXPECT_TRUE(s.conflict_numeric);
    // A failed comparison sets the numeric flag and also names the atom, unlike two clashing
    // numbers, where the atom stays null.
    EXPECT_EQ(s.conflict_atom, x_lt_y);
    s.backtrack();
    // Asserted false, a strict comparison only parts its node from true.
    EXPECT_TRUE(push(x_lt_y, false));
    EXPECT_FALSE(same(x_lt_y, k.f.make_true()));
    Term* y_leq_x = k.leq(y, x);
    // Here the numbers agree with the atom: 2 <= 3.
    EXPECT_TRUE(push(y_leq_x, true));
}

// Each case: the relation asserted between 3 (first) and 2 (second).
TEST_F(Fixture, RelationTableOfComparisons) {
    struct Case {
        Term* atom;
        bool positive;
        bool consistent;
    };
    Term *x = k.var("x"), *y = k.var("y");
    ASSERT_TRUE(push(k.eq(x, k.num(3)), true));
    ASSERT_TRUE(push(k.eq(y, k.num(2)), true));
    // A negated atom stands for the opposite relation. For example, not (x <= y) asks for 3 > 2
    // and is consistent, while not (x >= y) asks for 3 < 2 and is a conflict.
    const std::vector<Case> cases = {
        {k.lt(x, y), true, false},           {k.lt(y, x), true, true},
        {k.f.make_gt(x, y), true, true},     {k.f.make_gt(y, x), true, false},
        {k.leq(x, y), false, true},          {k.leq(y, x), false, false},
        {k.f.make_geq(x, y), false, false},  {k.f.make_geq(y, x), false, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own checkpoint, so neither its atom nor its conflict can influence
        // the next one.
        s.push_checkpoint();
        EXPECT_EQ(push(c.atom, c.positive), c.consistent) << c.atom << " " << c.positive;
        s.backtrack();
    }
}

TEST_F(Fixture, WordComparisonsUseUnsignedAndSignedOrder) {
    // Four bits are enough to make the two orders disagree: 12 has its top bit set, so read as
    // signed it is 12 - 16 = -4, while 3 is the same in both.
    DataType w4(SimpleDataType::TYPE_WORD, 4);
    k.f.declare_variable("u", w4);
    k.f.declare_variable("v", w4);
    Term* u = k.f.make_variable("u");
    Term* v = k.f.make_variable("v");
    ASSERT_TRUE(push(k.f.make_equal(u, k.f.make_word_constant("0d4_12")), true));  // -4 signed
    ASSERT_TRUE(push(k.f.make_equal(v, k.f.make_word_constant("0d4_3")), true));
    struct Case {
        Term* atom;
        bool positive;
        bool consistent;
    };
    // With u = 12 and v = 3, unsigned u < v fails, but signed it is -4 < 3 and holds. The negated
    // forms flip this: not (u <= v) is 12 > 3 unsigned, which holds, and -4 > 3 signed, which does
    // not.
    const std::vector<Case> cases = {
        {word_cmp(k.f, Term::TERM_WORD_ULT, u, v), true, false}, {word_cmp(k.f, Term::TERM_WORD_ULT, v, u), true, true},
        {word_cmp(k.f, Term::TERM_WORD_SLT, u, v), true, true},  {word_cmp(k.f, Term::TERM_WORD_SLT, v, u), true, false},
        {word_cmp(k.f, Term::TERM_WORD_ULE, u, v), false, true}, {word_cmp(k.f, Term::TERM_WORD_ULE, v, u), false, false},
        {word_cmp(k.f, Term::TERM_WORD_SLE, u, v), false, false}, {word_cmp(k.f, Term::TERM_WORD_SLE, v, u), false, true},
    };
    for (const Case& c : cases) {
        s.push_checkpoint();
        EXPECT_EQ(push(c.atom, c.positive), c.consistent) << c.atom << " " << c.positive;
        s.backtrack();
    }
}

TEST_F(Fixture, BacktrackRestoresEverything) {
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c"), *d = k.var("d");
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b}), *gab = k.app("g", {a, b});
    const std::vector<Term*> terms = {a, b, c, d, fa, fb, gab};
    // All terms get their nodes below the checkpoint, so both pictures are taken over the same
    // nodes.
    for (Term* t : terms) s.node_of_term(t, true, false);
    ASSERT_TRUE(push(k.eq(c, d), true));
    ASSERT_TRUE(push(k.eq(a, c), false));
    const auto before = classes_of(s, terms);
    const unsigned trail = s.trail_size();
    s.push_checkpoint();
    ASSERT_TRUE(push(k.eq(a, b), true));
    // a = b has already joined f(a) and f(b) by congruence, so this brings both into the class of
    // c and d. The base disequality a != c is still respected, as {a, b} stays apart.
    ASSERT_TRUE(push(k.eq(fa, d), true));
    // A node made under the checkpoint, whose arguments lie in merged classes; the backtrack has
    // to remove it along with the merges.
    Term* late = k.app("h", {fa, gab});
    s.node_of_term(late, true, false);
    ASSERT_TRUE(push(k.eq(b, d), false));
    expect_sound();
    s.backtrack();
    EXPECT_EQ(s.trail_size(), trail);
    EXPECT_EQ(classes_of(s, terms), before);
    EXPECT_EQ(s.find_node(late), nullptr);
    expect_sound();
    EXPECT_FALSE(push(k.eq(a, c), true));  // the disequality survived
}

// A selector that keeps the second root: the first node's class is absorbed.
struct SecondStays : EqRootSelector {
    // The choice is handed back through the two references, so exchanging them is the whole
    // answer.
    void choose_root(EqNode*& a, EqNode*& b) override { std::swap(a, b); }
};

TEST_F(Fixture, RootSelectorDecidesWhichRootSurvives) {
    SecondStays keep_second;
    // The solver keeps a plain pointer to a local object, which must therefore stay alive while
    // merges are made.
    s.root_selector = &keep_second;
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c");
    ASSERT_TRUE(push(k.eq(a, b), true));
    ASSERT_TRUE(push(k.eq(c, a), true));  // pair (c, a): a's class stays
    EXPECT_EQ(s.get_representative(c), s.get_representative(a));
    EXPECT_EQ(s.get_representative(a), s.get_representative(b));
    std::vector<Term*> members;
    s.get_congruence_class(c, members);
    // Three members show that absorbing classes in the unusual direction neither loses a member
    // nor lists one twice.
    EXPECT_EQ(members.size(), 3u);
    // Numbers still clash whatever the root.
    Term* x = k.var("x");
    ASSERT_TRUE(push(k.eq(x, k.num(7)), true));
    ASSERT_TRUE(push(k.eq(b, k.num(8)), true));
    // This would join {x, 7} with {a, b, c, 8}.
    EXPECT_FALSE(push(k.eq(x, c), true));
    EXPECT_TRUE(s.conflict_numeric);
    s.reset();
    // The fixture's solver outlives this test body, so the pointer is cleared before the selector
    // goes out of scope.
    s.root_selector = nullptr;
    expect_sound();
}

TEST_F(Fixture, BacktrackAtCutsToATrailLength) {
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c");
    s.push_checkpoint();
    ASSERT_TRUE(push(k.eq(a, b), true));
    const unsigned mid = s.trail_size();
    ASSERT_TRUE(push(k.eq(b, c), true));
    // Only b = c lies beyond this length. The checkpoint was set before it, so it stays open.
    s.backtrack_at(mid);
    EXPECT_EQ(s.trail_size(), mid);
    EXPECT_TRUE(same(a, b));
    EXPECT_FALSE(same(b, c));
    EXPECT_EQ(s.checkpoints, 1);
    // Cutting to zero goes below the point where the checkpoint was set, so the checkpoint is
    // dropped as well as a = b.
    s.backtrack_at(0);
    EXPECT_EQ(s.checkpoints, 0);
    EXPECT_FALSE(same(a, b));
}

// An atom told under a checkpoint loses its nodes on the backtrack; pushed
// later, its nodes are made again instead of ending the process, and told
// again it is indexed again.
TEST_F(Fixture, AtomToldUnderAnUndoneCheckpointCanStillBePushed) {
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c"), *d = k.var("d");
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b}), *ga = k.app("g", {a});
    Term *ab = k.eq(a, b), *fafb = k.eq(fa, fb), *gac = k.eq(ga, c);
    Term *gad = k.eq(ga, d), *dc = k.eq(d, c);
    // Needed for the last part of the test, which looks for a deduced atom in implied_true.
    s.deduction_level = 1;
    s.tell_atom(ab, 0);
    s.push_checkpoint();
    s.tell_atom(fafb, -2);
    s.tell_atom(gac, 0);
    s.backtrack();
    // These three checks pin the state the test is about: the nodes are gone, yet the atom still
    // counts as told.
    ASSERT_EQ(s.find_node(fa), nullptr);
    ASSERT_EQ(s.find_node(c), nullptr);
    ASSERT_TRUE(s.is_told(fafb));
    // Calls the solver directly, because the fixture's push() would tell the atom again and so
    // hide the case.
    EXPECT_TRUE(s.push_constraint(fafb, false));
    expect_sound();
    s.push_checkpoint();
    EXPECT_FALSE(s.push_constraint(ab, true));  // f(a) != f(b) clashes
    s.backtrack();

    // Telling g(a) = c again must index it anew. g(a) = d and d = c then imply it, though it is
    // never asserted itself.
    s.tell_atom(gac, 0);
    s.tell_atom(gad, 0);
    s.tell_atom(dc, 0);
    s.push_checkpoint();
    ASSERT_TRUE(s.push_constraint(gad, true));
    ASSERT_TRUE(s.push_constraint(dc, true));
    std::set<Term*> found;
    for (const auto& [atom, length] : s.implied_true) found.insert(atom);
    EXPECT_EQ(found.count(gac), 1u);
    expect_sound();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
