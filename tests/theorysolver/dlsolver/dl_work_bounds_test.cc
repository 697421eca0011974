// Work of the graph solver on a large graph: a new edge settles exactly the
// nodes whose potential falls, and its propagation expands only the nodes
// whose shortest path runs through it, whatever the size of the graph.
#include <gtest/gtest.h>

#include "theorysolver/dlsolver/dl_test_util.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

template <class T>
class DlWorkBounds : public ::testing::Test {};
TYPED_TEST_SUITE(DlWorkBounds, DlNumberTypes);

// Nodes: u, v, the forward region v -> r1 -> ... -> rk, the backward region
// p1 -> ... -> pk -> u (weights 0), and a background chain of 10^5 nodes
// with loose edges (weight 1000) from u and into v. The new edge u -> v of
// weight -1 lowers v and the r's by 1 and makes the p's and r's relevant.
TYPED_TEST(DlWorkBounds, NewEdgeTouchesOnlyTheNodesItAffects) {
    const int k = 50, background = 100000;
    const int U = 0, V = 1, R = 2, P = R + k, B = P + k;
    auto s = make_dl_solver<TypeParam>();
    s->initialize_deduction(2, false);
    int id = 1;
    std::vector<int> pushed;
    auto edge = [&](int x, int y, long w) {
        declare(*s, id, x, y, DL_LEQ, w);
        pushed.push_back(id++);
    };
    edge(V, R, 0);
    for (int i = 0; i + 1 < k; i++) edge(R + i, R + i + 1, 0);
    for (int i = 0; i + 1 < k; i++) edge(P + i, P + i + 1, 0);
    edge(P + k - 1, U, 0);
    edge(U, B, 1000);
    for (int i = 0; i + 1 < background; i++) {
        edge(B + i, B + i + 1, 1000);
        if (i % 100 == 0) edge(B + i, V, 1000);
    }
    const int new_edge = id++;
    declare(*s, new_edge, U, V, DL_LEQ, -1);
    // Candidates: p_i -> r_j follow through the new edge; background ones do not.
    std::vector<int> implied;
    for (int i = 0; i < k; i += 7) {
        declare(*s, id, P + i, R + k - 1 - i, DL_LEQ, 0);
        implied.push_back(id++);
        declare(*s, id++, B + 10 * i, R + i, DL_LEQ, 0);
    }
    for (int c : pushed) s->push_constraint(c);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->stats.settled_nodes, 0u);  // every edge fitted
    EXPECT_EQ(s->stats.tp_popped_nodes, 0u);

    s->push_constraint(new_edge);
    ASSERT_TRUE(s->is_maybe_satisfiable());
    EXPECT_EQ(s->stats.settled_nodes, uint64_t(k + 1));  // v and the r's
    // Forward: u, v, r1..rk; backward: v, u, pk..p1.
    EXPECT_EQ(s->stats.tp_popped_nodes, uint64_t(2 * k + 4));
    uint64_t incident = 0;
    for (int n : {U, V})
        incident += s->variables[n]->node->in_edges.size() + s->variables[n]->node->out_edges.size();
    for (int i = 0; i < 2 * k; i++)
        incident += s->variables[R + i]->node->in_edges.size() + s->variables[R + i]->node->out_edges.size();
    EXPECT_LE(s->stats.tp_scanned_edges, 2 * incident);
    // Values that fit stay in the small form of a QNumber: no allocation.
    if constexpr (std::is_same<TypeParam, QNumber>::value) {
        for (auto* v : s->variables) {
            if (v != nullptr) {
                EXPECT_FALSE(v->node->pi->is_big());
            }
        }
    }
    std::vector<int> found;
    for (const DlDeduction& d : s->get_deductions()) found.push_back(d.implied);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, implied);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
