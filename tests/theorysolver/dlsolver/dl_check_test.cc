// Incremental negative-cycle detection: conflicts, potentials, ties, the
// disequality test, the early check's propagation limit, and the two mended
// faults (64-bit `long` values, disequalities tested again after new edges).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>

#include "theorysolver/dlsolver/dl_test_util.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

template <class T>
class DlCheck : public ::testing::Test {};
TYPED_TEST_SUITE(DlCheck, DlNumberTypes);

TYPED_TEST(DlCheck, NegativeCycleOfTwoEdgesLeavesThePotentials) {
    auto s = make_dl_solver<TypeParam>(true);
    declare(*s, 1, 0, 1, DL_LEQ, 1);   // x - y <= 1
    declare(*s, 2, 1, 0, DL_LEQ, -2);  // y - x <= -2
    s->push_constraint(1);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    const auto after_first = potentials(*s);
    s->push_constraint(2);
    EXPECT_FALSE(s->is_maybe_satisfiable());
    std::vector<int> ids;
    EXPECT_EQ(s->get_conflict(&ids), 2);
    EXPECT_EQ(ids, (std::vector<int>{2, 1}));
    EXPECT_EQ(potentials(*s), after_first);
    auto* rule = dynamic_cast<DlCombRule*>(s->get_conflict_proof());
    ASSERT_NE(rule, nullptr);
    ASSERT_EQ(rule->constraints.size(), 2u);
    EXPECT_EQ(rule->constraints[0].id, 2);
    EXPECT_EQ(rule->constraints[0].from, 1);
    EXPECT_EQ(rule->constraints[0].to, 0);
    EXPECT_EQ(rule->constraints[1].id, 1);
    EXPECT_EQ(rule->constraints[1].from, 0);
    EXPECT_EQ(rule->constraints[1].to, 1);
}

TYPED_TEST(DlCheck, FittingEdgeChangesNothingAndIsMarkedAtLevel1) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(1, false);
    declare(*s, 1, 0, 1, DL_LEQ, 3);
    s->push_constraint(1);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(potentials(*s), (std::vector<std::string>{"0", "0"}));
    auto* e = s->constraints[1]->edge;
    EXPECT_TRUE(e->deduced);
    EXPECT_EQ(as_delta(e->slack), as_delta(e->weight));
    EXPECT_EQ(s->stats.settled_nodes, 0u);
    // At level 0 the mark is not set.
    auto t = make_dl_solver<TypeParam>();
    declare(*t, 1, 0, 1, DL_LEQ, 3);
    t->push_constraint(1);
    ASSERT_TRUE(t->is_maybe_satisfiable());
    EXPECT_FALSE(t->constraints[1]->edge->deduced);
}

TYPED_TEST(DlCheck, NegativeSelfLoopFailsAlone) {
    auto s = make_dl_solver<TypeParam>(true);
    declare(*s, 1, 0, 1, DL_LEQ, -1);
    declare(*s, 2, 1, 1, DL_LEQ, -1);  // x - x <= -1
    s->push_constraint(1);
    s->push_constraint(2);
    EXPECT_FALSE(s->is_maybe_satisfiable());
    EXPECT_EQ(conflict_of(*s), (std::vector<int>{2}));
    for (auto* v : s->variables)
        if (v != nullptr) {
            EXPECT_EQ(dl_sign(v->node->gamma), 0);
            EXPECT_EQ(v->node->heap_index, -1);
            EXPECT_FALSE(v->node->settled);
        }
    std::ostringstream out;
    s->get_conflict_proof()->print(out, 0);
    EXPECT_EQ(out.str(), "(DLCOMB: c2)");
}

// Nodes a (index 5) and b (index 2) get the same decrease; b is settled
// first, so c keeps b's edge as its pred and the cycle runs through b.
TYPED_TEST(DlCheck, EqualDecreasesAreSettledByIncreasingIndex) {
    enum { S = 0, T0 = 1, B = 2, C = 3, A = 5 };
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 10, T0, A, DL_LEQ, 0);
    declare(*s, 11, A, C, DL_LEQ, 0);
    declare(*s, 12, T0, B, DL_LEQ, 0);
    declare(*s, 13, B, C, DL_LEQ, 0);
    declare(*s, 14, C, S, DL_LEQ, 0);
    declare(*s, 15, S, T0, DL_LEQ, -1);
    for (int id = 10; id <= 15; id++) s->push_constraint(id);
    EXPECT_FALSE(s->is_maybe_satisfiable());
    EXPECT_EQ(conflict_of(*s), (std::vector<int>{15, 14, 13, 12}));
}

TYPED_TEST(DlCheck, NewConflictProofReplacesAndReleasesTheOld) {
    auto s = make_dl_solver<TypeParam>(true);
    declare(*s, 1, 0, 1, DL_LEQ, -1);
    declare(*s, 2, 1, 0, DL_LEQ, 0);
    declare(*s, 3, 1, 2, DL_LEQ, -1);
    declare(*s, 4, 2, 0, DL_LEQ, 1);
    s->push_constraint(1);
    s->push_constraint(2);
    ASSERT_FALSE(s->is_maybe_satisfiable());
    proof::InferenceRule* first = s->get_conflict_proof()->ref();
    s->pop_constraint();
    s->push_constraint(3);
    s->push_constraint(4);
    ASSERT_FALSE(s->is_maybe_satisfiable());
    EXPECT_EQ(first->refcount, 1);  // the solver let go of it
    first->unref();
    auto* rule = dynamic_cast<DlCombRule*>(s->get_conflict_proof());
    const auto ids = conflict_of(*s);
    ASSERT_EQ(rule->constraints.size(), ids.size());
    for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(rule->constraints[i].id, ids[i]);
    EXPECT_EQ(ids, (std::vector<int>{4, 3, 1}));
}

TYPED_TEST(DlCheck, FailedEarlyCheckRetriesTheSameEdge) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_LEQ, -1);
    declare(*s, 2, 1, 0, DL_LEQ, 0);
    declare(*s, 3, 2, 3, DL_LEQ, -1);
    s->push_constraint(1);
    s->push_constraint(2);
    ASSERT_FALSE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->num_checked_edges, 1u);
    s->push_constraint(3);
    ASSERT_FALSE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->num_checked_edges, 1u);
    EXPECT_EQ(conflict_of(*s), (std::vector<int>{2, 1}));
    s->pop_constraint();
    s->pop_constraint();
    EXPECT_TRUE(s->is_maybe_satisfiable());
}

TYPED_TEST(DlCheck, EarlyCheckWithNothingNewKeepsTheDeductions) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    declare(*s, 1, 0, 1, DL_LEQ, -1);
    declare(*s, 2, 1, 2, DL_LEQ, -1);
    declare(*s, 3, 2, 3, DL_LEQ, -1);
    declare(*s, 4, 0, 3, DL_LEQ, -2);
    s->push_constraint(1);
    s->push_constraint(3);
    s->push_constraint(2);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    ASSERT_EQ(s->get_deductions().size(), 1u);
    const auto settled = s->stats.settled_nodes;
    const auto popped = s->stats.tp_popped_nodes;
    EXPECT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->get_deductions().size(), 1u);
    EXPECT_EQ(s->stats.settled_nodes, settled);
    EXPECT_EQ(s->stats.tp_popped_nodes, popped);
}

// x - y <= 0 (A), y - x <= 0 (B), x - y != 0 (C).
TYPED_TEST(DlCheck, DisequalityConflictListsBothCycles) {
    enum { A = 1, B = 2, C = 3 };
    auto s = make_dl_solver<TypeParam>(true);
    declare(*s, A, 0, 1, DL_LEQ, 0);
    declare(*s, B, 1, 0, DL_LEQ, 0);
    declare(*s, C, 0, 1, DL_NEQ, 0);
    s->push_constraint(A);
    s->push_constraint(B);
    s->push_constraint(C);
    EXPECT_TRUE(s->is_maybe_satisfiable());
    EXPECT_FALSE(s->is_satisfiable());
    EXPECT_EQ(conflict_of(*s), (std::vector<int>{C, A, C, B}));
    EXPECT_EQ(s->first_unchecked_neq, 2);
    auto* rule = dynamic_cast<DlCombRule*>(s->get_conflict_proof());
    ASSERT_EQ(rule->constraints.size(), 2u);  // the right side's cycle
    EXPECT_EQ(rule->constraints[0].id, C);
    EXPECT_EQ(rule->constraints[1].id, A);
    // The two strict sides left the graph again.
    EXPECT_FALSE(s->constraints[C]->edge->active);
    EXPECT_FALSE(s->constraints[C]->edge2->active);
    s->pop_constraint();
    EXPECT_TRUE(s->is_satisfiable());
}

TYPED_TEST(DlCheck, IntegerProblemLeavesDisequalitiesToTheCaller) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_LEQ, 0, true);
    declare(*s, 2, 1, 0, DL_LEQ, 0, true);
    declare(*s, 3, 0, 1, DL_NEQ, 0, true);
    s->push_constraint(1);
    s->push_constraint(2);
    testing::internal::CaptureStdout();
    s->push_constraint(3);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PROBLEM: "), std::string::npos);
    EXPECT_TRUE(s->is_satisfiable());
}

// Mended: a disequality that passed a complete check is tested again once
// new edges have entered the potentials.
TYPED_TEST(DlCheck, DisequalityIsTestedAgainAfterNewEdges) {
    auto s = make_dl_solver<TypeParam>();
    declare(*s, 1, 0, 1, DL_NEQ, 0);
    declare(*s, 2, 0, 1, DL_LEQ, 0);
    declare(*s, 3, 1, 0, DL_LEQ, 0);
    s->push_constraint(1);
    ASSERT_TRUE(s->is_satisfiable());
    EXPECT_EQ(s->first_unchecked_neq, -1);
    s->push_constraint(2);
    s->push_constraint(3);
    EXPECT_FALSE(s->is_satisfiable());
    EXPECT_EQ(conflict_of(*s), (std::vector<int>{1, 2, 1, 3}));
    // Without new edges a passed disequality is not tested again.
    s->pop_constraint();
    ASSERT_TRUE(s->is_satisfiable());
    declare(*s, 4, 2, 3, DL_NEQ, 0);
    s->push_constraint(4);
    testing::internal::CaptureStdout();
    s->verbose = 1;
    EXPECT_TRUE(s->is_satisfiable());
    s->verbose = 0;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("First to be checked: 2\n"), std::string::npos);
    EXPECT_EQ(out.find("Checking lhs of x0"), std::string::npos);
    EXPECT_NE(out.find("Checking lhs of x2 - x3 != "), std::string::npos);
}

// At level 1 the first new edge records more than 10 deductions; the next
// new edge is made visible but waits for a check that adds an edge.
TYPED_TEST(DlCheck, Level1HoldsBackTheEdgesAfterTenDeductions) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(1, false);
    // e = tail -> hub, pushed after 50 -> tail and hub -> leaf_i: each
    // candidate 50 -> leaf_i follows through e.
    const int hub = 0, tail = 1, other = 30, other2 = 31;
    for (int i = 0; i < 12; i++) {
        declare(*s, 200 + i, hub, 2 + i, DL_LEQ, -1);
        declare(*s, 300 + i, 50, 2 + i, DL_LEQ, -1);
    }
    declare(*s, 1, 50, tail, DL_LEQ, -1);
    declare(*s, 2, tail, hub, DL_LEQ, -1);  // e
    declare(*s, 3, other, other2, DL_LEQ, -1);
    declare(*s, 4, other2, 32, DL_LEQ, -1);
    for (int i = 0; i < 12; i++) s->push_constraint(200 + i);
    s->push_constraint(1);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    s->push_constraint(2);
    s->push_constraint(3);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->get_deductions().size(), 12u);  // one call: not cut at 10
    auto* held = s->constraints[3]->edge;
    EXPECT_TRUE(held->visible);
    EXPECT_EQ(s->next_propagation_edge, s->num_checked_edges - 1);
    // No new edge: nothing happens; a new edge propagates the held one first.
    EXPECT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->next_propagation_edge, s->num_checked_edges - 1);
    s->push_constraint(4);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->next_propagation_edge, s->num_checked_edges);
}

// Mended: `long` values are 64 bits. Two opposite edges pushed in turn under
// a held constraint lower the potentials without bound.
TEST(DlCheckLong, PotentialsPast32BitsStayExact) {
    auto s = make_dl_solver<long>();
    s->initialize_deduction(2, false);
    const long m = 1L << 29;
    declare(*s, 1, 3, 4, DL_LEQ, 0);   // held
    declare(*s, 2, 0, 1, DL_LEQ, -m);  // x - y <= -m
    declare(*s, 3, 1, 0, DL_LEQ, -m);  // y - x <= -m
    declare(*s, 4, 1, 0, DL_LEQ, m - 1);
    declare(*s, 5, 1, 0, DL_LEQ, m);
    declare(*s, 8, 5, 0, DL_LEQ, 1);
    declare(*s, 10, 1, 6, DL_LEQ, 0);  // 1 - 6 <= 0
    declare(*s, 11, 5, 6, DL_LEQ, -m);
    declare(*s, 12, 5, 6, DL_LEQ, 1 - m);
    s->push_constraint(1);
    for (int round = 0; round < 12; round++) {
        s->push_constraint(round % 2 == 0 ? 2 : 3);
        ASSERT_TRUE(s->is_maybe_satisfiable());
        s->pop_constraint();
    }
    EXPECT_LT(*s->variables[0]->node->pi, long(INT_MIN));
    EXPECT_LT(*s->variables[1]->node->pi, long(INT_MIN));
    s->push_constraint(2);
    s->push_constraint(4);
    EXPECT_FALSE(s->is_maybe_satisfiable());  // cycle weight -1
    s->pop_constraint();
    s->push_constraint(5);
    EXPECT_TRUE(s->is_maybe_satisfiable());  // cycle weight 0
    s->pop_constraint();
    s->pop_constraint();
    // Propagation sums potentials too: 5 -> 0 -> 1 -> 6 weighs 1 - m, so
    // x5 - x6 <= 1 - m follows once the middle edge is new, and
    // x5 - x6 <= -m does not.
    s->push_constraint(3);  // so that edge 2 does not fit the potentials below
    ASSERT_TRUE(s->is_maybe_satisfiable());
    s->pop_constraint();
    s->push_constraint(8);
    s->push_constraint(10);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    s->push_constraint(2);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    std::vector<int> implied;
    for (auto& d : s->get_deductions()) implied.push_back(d.implied);

    EXPECT_NE(std::find(implied.begin(), implied.end(), 12), implied.end());
    EXPECT_EQ(std::find(implied.begin(), implied.end(), 11), implied.end());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
