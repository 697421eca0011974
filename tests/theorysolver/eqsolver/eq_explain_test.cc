// Explanations, conflict sets and class queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/term.h"
#include "eq_kit.h"
#include "support/child_process.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

// Checks the reasons the solver gives for implied atoms and conflicts, and its queries on classes.
// Tests push atoms until one is implied or a push fails, then ask get_implied_reason,
// get_congruence_reason or get_conflict for the pushed atoms responsible. A reason is a list of
// atoms plus the flag first_negated: when set, the first atom counts as false and the rest as
// true. Order therefore matters only for a leading atom, and the remainder is compared as a set
// through this helper. Size checks beside it catch duplicates that a set would hide.
std::set<Term*> as_set(const std::vector<Term*>& v) { return {v.begin(), v.end()}; }

struct Explain : ::testing::Test {
    EufKit k;
    // Level 2 is needed for implied_false to be filled. The solver is declared after the kit, so
    // it is destroyed before the formula it points to.
    EqSolver s{&k.f, 2};
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c"), *x = k.var("x"), *y = k.var("y");

    // Tells and asserts an atom that must fit. A failed ASSERT_TRUE leaves only this helper, not
    // the calling test.
    void push(Term* atom, bool positive) {
        s.tell_atom(atom, 0);
        ASSERT_TRUE(s.push_constraint(atom, positive)) << atom;
    }
    // Returns true when the push fails, which leaves the solver in the conflict that get_conflict
    // then explains.
    bool push_conflict(Term* atom, bool positive) {
        s.tell_atom(atom, 0);
        return !s.push_constraint(atom, positive);
    }
};

TEST_F(Explain, TransitiveChain) {
    Term *ab = k.eq(a, b), *bc = k.eq(b, c), *ac = k.eq(a, c);
    s.tell_atom(ac, 0);
    push(ab, true);
    push(bc, true);
    std::vector<Term*> reason;
    // Starts with the opposite of the expected value, so the check proves that the call writes the
    // flag.
    bool first_negated = true;
    s.get_implied_reason(ac, false, reason, first_negated);
    EXPECT_FALSE(first_negated);
    EXPECT_EQ(as_set(reason), (std::set<Term*>{ab, bc}));
    EXPECT_EQ(reason.size(), 2u);
    // a = a needs nothing.
    reason.clear();
    s.get_congruence_reason(a, a, reason);
    EXPECT_TRUE(reason.empty());
}

TEST_F(Explain, CongruenceReasonAndCongruencePairs) {
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term *ab = k.eq(a, b), *fafb = k.eq(fa, fb);
    s.tell_atom(fafb, 0);
    push(ab, true);
    std::vector<Term*> reason;
    bool first_negated;
    s.get_implied_reason(fafb, false, reason, first_negated);
    EXPECT_EQ(reason, std::vector<Term*>{ab});
    ASSERT_EQ(s.congruence_pairs.size(), 1u);
    const auto pair = s.congruence_pairs.elements()[0];
    EXPECT_EQ(as_set({pair.first, pair.second}), (std::set<Term*>{fa, fb}));
    // The pair is stored with the smaller term id first, so (fa, fb) and (fb, fa) count as one
    // entry.
    EXPECT_LT(pair.first->get_id(), pair.second->get_id());
    // get_congruence_reason appends and keeps the congruence pairs.
    std::vector<Term*> twice;
    s.get_congruence_reason(fa, fb, twice);
    s.get_congruence_reason(fa, fb, twice);
    // ab appears twice because the call appends to the caller's vector, while the pair is still
    // recorded once.
    EXPECT_EQ(twice, (std::vector<Term*>{ab, ab}));
    EXPECT_EQ(s.congruence_pairs.size(), 1u);
}

TEST_F(Explain, ImpliedFalseLeadsWithTheDisequality) {
    Term *ac = k.eq(a, c), *cb = k.eq(c, b), *ab = k.eq(a, b), *xy = k.eq(x, y);
    Term *ax = k.eq(a, x), *by = k.eq(b, y);
    s.tell_atom(xy, 0);
    push(ac, true);
    push(cb, true);
    push(ax, true);
    // Gives y a class of its own, {y, z}. This equality must stay out of the reason, since by
    // already names y directly.
    push(k.eq(y, k.var("z")), true);
    push(by, false);
    std::vector<Term*> reason;
    bool first_negated = false;
    ASSERT_FALSE(s.implied_false.empty());
    s.get_implied_reason(xy, true, reason, first_negated);
    EXPECT_TRUE(first_negated);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason[0], by);
    // x = a, a = c and c = b lead from x to b, and b differs from y.
    EXPECT_EQ(as_set(reason), (std::set<Term*>{by, ax, ac, cb}));
    (void)ab;
}

TEST_F(Explain, ConflictOfAnEqualityAssertedFalse) {
    Term *ac = k.eq(a, c), *cb = k.eq(c, b), *ab = k.eq(a, b);
    push(ac, true);
    push(cb, true);
    ASSERT_TRUE(push_conflict(ab, false));
    std::vector<Term*> conflict;
    bool first_negated = false;
    s.get_conflict(conflict, first_negated);
    EXPECT_TRUE(first_negated);
    ASSERT_EQ(conflict.size(), 3u);
    // The atom pushed false comes first and carries the negation; the other two are the chain that
    // makes a and b equal.
    EXPECT_EQ(conflict[0], ab);
    EXPECT_EQ(as_set({conflict[1], conflict[2]}), (std::set<Term*>{ac, cb}));
}

TEST_F(Explain, ConflictOfAStrictComparison) {
    Term* xy = k.eq(x, y);
    Term* lt = k.lt(x, y);
    push(xy, true);
    ASSERT_TRUE(push_conflict(lt, true));
    std::vector<Term*> conflict;
    bool first_negated = true;
    s.get_conflict(conflict, first_negated);
    EXPECT_FALSE(first_negated);
    // x < y is asserted true, so it leads without negation; it contradicts the equality because a
    // strict comparison implies that its sides differ.
    EXPECT_EQ(conflict, (std::vector<Term*>{lt, xy}));
}

TEST_F(Explain, ConflictOfTwoNumbersHasNoLeadingAtom) {
    Term *x1 = k.eq(x, k.num(1)), *xy = k.eq(x, y), *y2 = k.eq(y, k.num(2));
    push(x1, true);
    push(xy, true);
    ASSERT_TRUE(push_conflict(y2, true));
    std::vector<Term*> conflict;
    bool first_negated = true;
    s.get_conflict(conflict, first_negated);
    // The clash is 1 = 2 within one class. All three atoms were pushed true, so none is negated
    // and their order is left open.
    EXPECT_FALSE(first_negated);
    EXPECT_EQ(as_set(conflict), (std::set<Term*>{x1, xy, y2}));
    EXPECT_EQ(conflict.size(), 3u);
}

TEST_F(Explain, ConflictOfAComparisonBetweenNumbers) {
    Term *x3 = k.eq(x, k.num(3)), *y2 = k.eq(y, k.num(2)), *lt = k.lt(x, y);
    push(x3, true);
    push(k.eq(a, b), true);  // unrelated
    push(y2, true);
    // x and y stand for 3 and 2, and 3 < 2 is false. No disequality or merge is involved, so the
    // reason must tie each side to its number.
    ASSERT_TRUE(push_conflict(lt, true));
    std::vector<Term*> conflict;
    bool first_negated = true;
    s.get_conflict(conflict, first_negated);
    EXPECT_FALSE(first_negated);
    ASSERT_EQ(conflict.size(), 3u);
    EXPECT_EQ(conflict[0], lt);
    EXPECT_EQ(as_set(conflict), (std::set<Term*>{lt, x3, y2}));
}

TEST_F(Explain, ConflictOfAPredicate) {
    Term *pa = k.pred("p", {a}), *pb = k.pred("p", {b}), *ab = k.eq(a, b);
    push(pa, false);
    push(ab, true);
    ASSERT_TRUE(push_conflict(pb, true));
    std::vector<Term*> conflict;
    bool first_negated = false;
    s.get_conflict(conflict, first_negated);
    EXPECT_TRUE(first_negated);
    ASSERT_FALSE(conflict.empty());
    // p(a) leads, not the p(b) whose push failed, because p(a) is the atom asserted false.
    EXPECT_EQ(conflict[0], pa);
    EXPECT_EQ(as_set(conflict), (std::set<Term*>{pa, pb, ab}));
    // Checks the same literals a second way, independent of the solver's own explanation.
    EXPECT_TRUE(naive_inconsistent(k.f, conflict_literals(conflict, first_negated)));
}

TEST_F(Explain, ArgumentThatIsTheSameTermNeedsNothing) {
    Term *fac = k.app("f", {a, c}), *fbc = k.app("f", {b, c});
    Term *ab = k.eq(a, b), *e = k.eq(fac, fbc);
    s.tell_atom(e, 0);
    s.produce_proofs = true;
    push(ab, true);
    std::vector<Term*> reason;
    bool first_negated;
    // With proofs on, the call also returns a proof, which the test must release with unref.
    EqProof* p = s.get_implied_reason(e, false, reason, first_negated);
    EXPECT_EQ(reason, std::vector<Term*>{ab});
    auto* neq = dynamic_cast<EqNeqProof*>(p);
    ASSERT_NE(neq, nullptr);
    auto* congr = dynamic_cast<EqCongrProof*>(neq->sub);
    ASSERT_NE(congr, nullptr);
    ASSERT_EQ(congr->arguments.size(), 2u);
    EXPECT_NE(congr->arguments[0], nullptr);
    // c is the same term on both sides, so its slot is null; code that walks the arguments must
    // expect that.
    EXPECT_EQ(congr->arguments[1], nullptr);
    p->unref();
}

TEST_F(Explain, ReasonWithATrailLengthCutsTheTrailFirst) {
    Term *ab = k.eq(a, b), *bc = k.eq(b, c), *ac = k.eq(a, c), *xy = k.eq(x, y);
    s.tell_atom(ac, 0);
    s.tell_atom(xy, 0);
    push(ab, true);
    s.push_checkpoint();
    push(bc, true);
    unsigned length = 0;
    // Picks up the trail length recorded when ac was implied, before xy is pushed.
    for (const auto& [atom, at] : s.implied_true)
        if (atom == ac) length = at;
    ASSERT_GT(length, 0u);
    push(xy, true);
    std::vector<Term*> reason;
    bool first_negated;
    // This overload first shortens the trail to the given length, so anything pushed later is
    // undone. x = y goes, and the last check sees x and y apart again.
    s.get_implied_reason(ac, length, false, reason, first_negated);
    EXPECT_EQ(s.trail_size(), length);
    EXPECT_EQ(as_set(reason), (std::set<Term*>{ab, bc}));
    EXPECT_NE(s.get_representative(x), s.get_representative(y));
}

TEST_F(Explain, Classes) {
    push(k.eq(a, b), true);
    push(k.eq(x, k.num(4)), true);
    std::vector<Term*> members;
    s.get_congruence_class(b, members);
    EXPECT_EQ(as_set(members), (std::set<Term*>{a, b}));
    EXPECT_EQ(members[0], s.get_representative(a));
    // The number represents its class, whichever side of the equality it stood on.
    EXPECT_EQ(s.get_representative(x), k.num(4));
    EXPECT_EQ(s.get_representative(k.var("never_seen")), nullptr);
    s.get_congruence_class(k.var("never_seen"), members);
    // members still held a and b, so the query empties the vector even for a term without a node.
    EXPECT_TRUE(members.empty());
    std::vector<Term*> reps;
    s.get_all_representatives(&reps);
    // {a, b}, {x, 4}: one term per class.
    EXPECT_EQ(reps.size(), 2u);
    EXPECT_EQ(as_set(reps), (std::set<Term*>{s.get_representative(a), k.num(4)}));
}

TEST_F(Explain, DifferentClassesAreAnInternalError) {
    // The error ends the process, so it runs in a child whose error output is read afterwards.
    // Both nodes are created first, otherwise the failure could be a missing node rather than
    // separate classes.
    auto r = qorv::test::run_in_child([&] {
        s.node_of_term(a, true, false);
        s.node_of_term(b, true, false);
        std::vector<Term*> reason;
        s.get_congruence_reason(a, b, reason);
    });
    EXPECT_FALSE(r.exited);
    EXPECT_NE(r.err.find("different classes"), std::string::npos);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
