// Theory propagation of the graph solver and the read-out of its
// deductions: which candidates are recorded, their explanations and proofs,
// the side rule, equality halves, ties, and the newest-first protocol.
#include <gtest/gtest.h>

#include <algorithm>

#include "theorysolver/dlsolver/dl_test_util.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

template <class T>
class DlPropagation : public ::testing::Test {};
TYPED_TEST_SUITE(DlPropagation, DlNumberTypes);

// Opens the searches to the tests.
template <class T>
struct ExposedDlSolver : DlSolver<T> {
    ExposedDlSolver() : DlSolver<T>(0, false) { this->epsilon = dl_epsilon<T>(); }
    using DlSolver<T>::__SSSP;
    using DlSolver<T>::_theory_propagation;
};

template <class T>
std::vector<int> implied_ids(DlSolver<T>& s) {
    std::vector<int> ids;
    for (const DlDeduction& d : s.get_deductions()) ids.push_back(d.implied);
    std::sort(ids.begin(), ids.end());
    return ids;
}

template <class T>
const DlDeduction* deduction_of(DlSolver<T>& s, int id) {
    for (const DlDeduction& d : s.get_deductions())
        if (d.implied == id) return &d;
    return nullptr;
}

// The chain 0 -> 1 -> 2 -> 3 of weight -1 each (ids 1, 2, 3) pushed with its
// middle edge last, and candidates on 0 -> 3 (path weight -3).
template <class T>
void chain_with_candidates(DlSolver<T>& s) {
    declare(s, 1, 0, 1, DL_LEQ, -1);
    declare(s, 2, 1, 2, DL_LEQ, -1);
    declare(s, 3, 2, 3, DL_LEQ, -1);
    declare(s, 10, 0, 3, DL_LEQ, -3);  // implied
    declare(s, 11, 0, 3, DL_LT, -2);   // implied
    declare(s, 12, 0, 3, DL_LEQ, -4);  // not implied
    declare(s, 13, 0, 3, DL_NEQ, -2);  // implied through x0 - x3 < -2
    declare(s, 14, 3, 0, DL_GEQ, 3);   // the edge 0 -> 3 of weight -3: implied
    declare(s, 15, 0, 3, DL_LT, -3);   // not implied
    declare(s, 16, 0, 3, DL_EQ, -3);   // one half only: no record
    s.push_constraint(1);
    s.push_constraint(3);
    s.push_constraint(2);
}

TYPED_TEST(DlPropagation, ImpliedCandidatesAndTheirExplanations) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    chain_with_candidates(*s);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(implied_ids(*s), (std::vector<int>{10, 11, 13, 14}));
    for (const DlDeduction& d : s->get_deductions()) {
        EXPECT_EQ(d.explanation, (std::vector<int>{2, 1, 3})) << d.implied;
        EXPECT_EQ(d.stack_size, 3);
    }
    EXPECT_TRUE(s->constraints[16]->edge->deduced);  // its half waits
    EXPECT_EQ(s->constraints[16]->edge->eq_explanation, (std::vector<int>{2, 1, 3}));
    EXPECT_FALSE(s->constraints[12]->edge->deduced);
}

TYPED_TEST(DlPropagation, WithProofsOnlyInequalitiesAreDeducedEachWithItsRule) {
    auto s = make_dl_solver<TypeParam>(true);
    s->initialize_deduction(2, false);
    chain_with_candidates(*s);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(implied_ids(*s), (std::vector<int>{10, 11, 14}));
    EXPECT_FALSE(s->constraints[16]->edge->deduced);
    ASSERT_EQ(s->implication_proofs.size(), 3u);
    for (int id : {11, 10, 14}) {
        auto* rule = dynamic_cast<DlCombImpRule*>(s->get_implication_proof(id));
        ASSERT_NE(rule, nullptr) << id;
        std::ostringstream out;
        rule->print(out, 0);
        EXPECT_EQ(out.str(), "(DLCOMBIMP: c1, c2, c3 -> c" + std::to_string(id) + ")");
        EXPECT_EQ(rule->implied.from, 0);
        EXPECT_EQ(rule->implied.to, 3);
        EXPECT_EQ(rule->implicants[1].from, 1);
        EXPECT_EQ(rule->implicants[1].to, 2);
        EXPECT_EQ(s->get_implication_proof(id), nullptr);  // taken
        rule->unref();
    }
    EXPECT_EQ(s->get_implication_proof(12), nullptr);
}

TYPED_TEST(DlPropagation, LazyDeductionsHaveNoExplanationAndNoProof) {
    auto s = make_dl_solver<TypeParam>(true);
    s->initialize_deduction(2, true);
    chain_with_candidates(*s);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(implied_ids(*s), (std::vector<int>{10, 11, 14}));
    EXPECT_TRUE(s->implication_proofs.empty());
    std::vector<int> out{7, 7};
    ASSERT_NE(s->get_next_implied(), 0);
    EXPECT_EQ(s->get_explanation(&out), 0);
    EXPECT_TRUE(out.empty());
}

// The new edge u -> v (id 1, weight -1) with candidates next to it.
template <class T>
void new_edge_with_neighbours(DlSolver<T>& s, bool scan_forward) {
    enum { U = 0, V = 1, X = 2, Y = 3 };
    declare(s, 1, U, V, DL_LEQ, -1);
    declare(s, 2, V, Y, DL_LEQ, 0);
    declare(s, 3, X, U, DL_LEQ, 0);
    declare(s, 10, U, V, DL_LEQ, -1);  // parallel, equal weight
    declare(s, 11, U, V, DL_LEQ, 0);   // parallel, larger weight
    declare(s, 12, U, Y, DL_LEQ, -1);  // leaves u
    declare(s, 13, X, V, DL_LEQ, -1);  // enters v
    declare(s, 14, X, Y, DL_LEQ, -1);  // both walks add edges
    // Unpushed edges lengthen one side's lists and so choose the side.
    for (int i = 0; i < 5; i++) {
        if (scan_forward)
            declare(s, 20 + i, Y, 10 + i, DL_LEQ, 5);
        else
            declare(s, 20 + i, 10 + i, X, DL_LEQ, 5);
    }
    s.push_constraint(2);
    s.push_constraint(3);
    ASSERT_TRUE(s.is_maybe_satisfiable());
    s.push_constraint(1);
}

TYPED_TEST(DlPropagation, CandidatesNextToTheNewEdgeDependOnTheScannedSide) {
    struct Case {
        bool scan_forward;
        bool lazy;
        std::vector<int> implied;
    };
    const Case cases[] = {
        {true, false, {13, 14}},  // 12 leaves u: dropped
        {false, false, {12, 14}},  // 13 enters v: dropped
        {true, true, {10, 11, 12, 13, 14}},
        {false, true, {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scan_forward << c.lazy);
        auto s = make_dl_solver<TypeParam>();
        s->initialize_deduction(2, c.lazy);
        new_edge_with_neighbours(*s, c.scan_forward);
        ASSERT_TRUE(s->is_maybe_satisfiable());
        EXPECT_EQ(implied_ids(*s), c.implied);
        for (const DlDeduction& d : s->get_deductions()) {
            if (c.lazy) {
                EXPECT_TRUE(d.explanation.empty());
            } else if (d.implied == 14) {
                const std::vector<int> side1{1, 3, 2}, side0{1, 2, 3};
                EXPECT_EQ(d.explanation, c.scan_forward ? side1 : side0);
            }
        }
    }
}

TYPED_TEST(DlPropagation, ActiveDeducedOrUnbuiltCandidatesAreNotRecorded) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    // A second path 0 -> 5 -> 6 -> 3 of weight -4, its middle edge 33 last.
    declare(*s, 30, 0, 5, DL_LEQ, -1);
    declare(*s, 33, 5, 6, DL_LEQ, -2);
    declare(*s, 31, 6, 3, DL_LEQ, -1);
    declare(*s, 32, 3, 5, DL_LEQ, 0);  // violated once the path is in
    chain_with_candidates(*s);
    declare(*s, 20, 0, 3, DL_LEQ, -3);  // declared late: no edge yet
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(deduction_of(*s, 20), nullptr);
    s->push_constraint(10);  // implied, now active
    s->push_constraint(30);
    s->push_constraint(31);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    s->push_constraint(33);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    // 10 is active; 11, 13, 14 and 16's half are deduced already; 12
    // (x0 - x3 <= -4) and 15 (x0 - x3 < -3) are new.
    EXPECT_EQ(implied_ids(*s), (std::vector<int>{12, 15}));
    EXPECT_FALSE(s->constraints[32]->edge->deduced);
    for (const DlDeduction& d : s->get_deductions()) EXPECT_EQ(d.explanation, (std::vector<int>{33, 30, 31}));
}

TYPED_TEST(DlPropagation, EqualityIsRecordedOnceBothHalvesFollow) {
    enum { A = 0, B, C, D, E, F, G, H };
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    declare(*s, 50, A, D, DL_EQ, -3);
    // a -> b -> c -> d weighs -3 (first half, middle edge 2 last).
    declare(*s, 1, A, B, DL_LEQ, -1);
    declare(*s, 2, B, C, DL_LEQ, -1);
    declare(*s, 3, C, D, DL_LEQ, -1);
    // d -> e -> f -> a weighs 3 (second half, middle edge 5 last).
    declare(*s, 4, D, E, DL_LEQ, 2);
    declare(*s, 5, E, F, DL_LEQ, -1);
    declare(*s, 6, F, A, DL_LEQ, 2);
    // a -> g -> h -> d weighs -3 (the first half again, middle edge 8 last).
    declare(*s, 7, A, G, DL_LEQ, 0);
    declare(*s, 8, G, H, DL_LEQ, -3);
    declare(*s, 9, H, D, DL_LEQ, 0);
    s->push_constraint(1);
    auto* ad = s->constraints[50]->edge;
    s->push_constraint(3);
    s->push_constraint(2);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_TRUE(s->get_deductions().empty());  // the first half is stored only
    EXPECT_TRUE(ad->deduced);
    EXPECT_EQ(ad->eq_explanation, (std::vector<int>{2, 1, 3}));

    // Edge 2 leaves: the stored half is stale when the second half arrives.
    s->pop_constraint();
    s->pop_constraint();
    s->push_constraint(4);
    s->push_constraint(6);
    s->push_constraint(5);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_TRUE(s->get_deductions().empty());
    EXPECT_FALSE(ad->deduced);
    EXPECT_TRUE(ad->eq_explanation.empty());
    EXPECT_TRUE(ad->twin->deduced);

    s->push_constraint(7);
    s->push_constraint(9);
    s->push_constraint(8);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    ASSERT_EQ(implied_ids(*s), (std::vector<int>{50}));
    const DlDeduction* d = deduction_of(*s, 50);
    EXPECT_EQ(d->explanation, (std::vector<int>{8, 7, 9, 5, 4, 6}));
    // Only popping the equality itself clears its marks.
    s->pop_constraint();
    EXPECT_TRUE(ad->deduced);
}

// Forward from u: v (0, through the new edge u -> v), then y at distance 1
// through v, then a (1) reaches y at the same distance avoiding the new
// edge: y stops being relevant, so its candidate p -> y is not recorded.
TYPED_TEST(DlPropagation, TieAtEqualDistanceFavoursThePathAvoidingTheNewEdge) {
    enum { U = 0, V = 1, A = 2, Y = 3, P = 4 };
    ExposedDlSolver<TypeParam> s;
    s.initialize_deduction(2, false);
    declare(s, 1, U, A, DL_LEQ, 1);
    declare(s, 2, A, Y, DL_LEQ, 0);
    declare(s, 3, V, Y, DL_LEQ, 2);
    declare(s, 4, P, U, DL_LEQ, 0);
    declare(s, 5, U, V, DL_LEQ, -1);  // the new edge
    declare(s, 10, P, Y, DL_LEQ, 1);  // implied before and after it
    for (int id : {1, 2, 3, 4}) s.push_constraint(id);
    ASSERT_TRUE(s.is_maybe_satisfiable());
    s.push_constraint(5);
    ASSERT_TRUE(s.is_maybe_satisfiable());
    EXPECT_TRUE(s.get_deductions().empty());
    EXPECT_FALSE(s.constraints[10]->edge->deduced);

    std::vector<DlNode<TypeParam>*> touched, relevant;
    s.__SSSP(s.constraints[5]->edge, 1, touched, relevant);
    ASSERT_EQ(relevant.size(), 1u);
    EXPECT_EQ(relevant[0]->index, V);
    for (auto* n : touched) n->tp_reached[1] = n->tp_via_new_edge[1] = false;
}

// With an active path u ... v no heavier than the new edge, no node's
// shortest path needs the new edge.
TYPED_TEST(DlPropagation, NoNodeIsRelevantWhenAPathAlreadyBoundsTheNewEdge) {
    ExposedDlSolver<TypeParam> s;
    declare(s, 1, 0, 2, DL_LEQ, -2);
    declare(s, 2, 2, 1, DL_LEQ, 0);
    declare(s, 3, 1, 3, DL_LEQ, 0);
    declare(s, 4, 0, 1, DL_LEQ, -2);
    declare(s, 5, 0, 3, DL_LEQ, -1);
    for (int id : {1, 2, 3, 4}) s.push_constraint(id);
    ASSERT_TRUE(s.is_maybe_satisfiable());
    for (auto* e : s.edge_queue) e->visible = true;
    EXPECT_EQ(s._theory_propagation(s.constraints[4]->edge), 0);
    std::vector<DlNode<TypeParam>*> touched, relevant;
    for (int dir = 0; dir < 2; dir++) {
        EXPECT_EQ(s.__SSSP(s.constraints[4]->edge, dir, touched, relevant), 0);
        EXPECT_TRUE(relevant.empty());
        for (auto* n : touched) n->tp_reached[dir] = n->tp_via_new_edge[dir] = false;
        touched.clear();
    }
}

TYPED_TEST(DlPropagation, ReadOutIsNewestFirst) {
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    chain_with_candidates(*s);
    testing::internal::CaptureStdout();
    s->verbose = 1;
    ASSERT_TRUE(s->is_maybe_satisfiable());
    const std::vector<DlDeduction> recorded = s->get_deductions();
    ASSERT_EQ(recorded.size(), 4u);
    const int newest = s->get_next_implied();
    EXPECT_EQ(s->get_next_implied(), newest);
    std::vector<int> order, out;
    for (int id; (id = s->get_next_implied()) != 0;) {
        order.push_back(id);
        EXPECT_EQ(s->get_explanation(&out), 3);
    }
    s->verbose = 0;
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_EQ(order.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(order[i], recorded[3 - i].implied);
    EXPECT_TRUE(s->get_deductions().empty());
    // One trace line per call that found a record, none for the empty list.
    size_t lines = 0;
    for (size_t at = 0; (at = trace.find("Implied literal : ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 6u);
    EXPECT_NE(trace.find("Implied literal : " + std::to_string(newest) + "\n"), std::string::npos);
}

TYPED_TEST(DlPropagation, TakingAProofFromTheMiddleKeepsTheOthersFindable) {
    auto s = make_dl_solver<TypeParam>(true);
    s->initialize_deduction(2, false);
    chain_with_candidates(*s);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    ASSERT_EQ(s->implication_proofs.size(), 3u);
    const int first = s->implication_proofs[0].first;
    const int middle = s->implication_proofs[1].first;
    const int last = s->implication_proofs[2].first;
    proof::InferenceRule* rule = s->get_implication_proof(middle);
    ASSERT_NE(rule, nullptr);
    rule->unref();
    EXPECT_EQ(s->implication_proofs[1].first, last);
    for (int id : {first, last}) {
        rule = s->get_implication_proof(id);
        ASSERT_NE(rule, nullptr);
        rule->unref();
    }
    EXPECT_TRUE(s->implication_proofs.empty());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
