// The UTVPI graph solver on its own: the doubled encoding, pushes in pairs,
// ids mapped back, the integer parity check and its conflicts and proofs,
// models from the tight closure, and a long tight chain refuted without
// deep recursion.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "core/logger.h"
#include "support/test_scale.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"

namespace qorv::test {
namespace {

using utvpi::UtvpiSolver;

template <class T>
struct Graph {
    UtvpiSolver<T> s{0, false};
    bool integer;
    explicit Graph(bool int_problem = std::is_same<T, QNumber>::value) : integer(int_problem) {
        if constexpr (std::is_same<T, QNumber>::value)
            s.epsilon = QNumber(1);
        else
            s.epsilon = DNumber(0, 1);
    }
    // Declares id as sx*x + sy*y kind k (signed indices, y = 0 unary).
    void add(int id, int x, int y, int kind, const char* k) {
        mpq_class c(k);
        c.canonicalize();
        c = -c;
        s.add_constraint(id, integer, x, y, kind, c.get_mpq_t());
    }
    std::multiset<int> conflict() {
        std::vector<int> out;
        s.get_conflict(&out);
        return std::multiset<int>(out.begin(), out.end());
    }
    std::string value(int var) {
        std::string text;
        s.get_value(var, text);
        return text;
    }
};

TEST(UtvpiEncoding, DoubledEdgesByTable) {
    Graph<QNumber> g;
    g.add(1, 1, 2, DL_LEQ, "5");    // x1 + x2 <= 5
    g.add(2, 3, 0, DL_LEQ, "4");    // x3 <= 4
    g.add(3, -3, 0, DL_LEQ, "4");   // -x3 <= 4
    g.add(4, 1, -2, DL_LEQ, "1");   // x1 - x2 <= 1
    g.add(5, -1, -2, DL_LEQ, "1");  // -x1 - x2 <= 1
    g.add(6, -1, 2, DL_LEQ, "1");   // -x1 + x2 <= 1
    struct Row {
        int dl, u, v;
        const char* bound;
    };
    const Row rows[] = {{2, 2, 5, "5"}, {3, 4, 3, "5"}, {4, 6, 7, "8"},  {5, 6, 7, "8"},
                        {6, 7, 6, "8"}, {7, 7, 6, "8"}, {8, 2, 4, "1"},  {9, 5, 3, "1"},
                        {10, 3, 4, "1"}, {11, 5, 2, "1"}, {12, 4, 2, "1"}, {13, 3, 5, "1"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dl);
        ASSERT_TRUE(g.s.Base::has_constraint(r.dl));
        const auto* c = g.s.constraints[size_t(r.dl)];
        EXPECT_EQ(c->x->index, r.u);
        EXPECT_EQ(c->y->index, r.v);
        EXPECT_EQ(qnumber_to_str(c->bound), r.bound);
    }
    EXPECT_TRUE(g.s.has_constraint(4));
    EXPECT_FALSE(g.s.has_constraint(7));
    EXPECT_FALSE(g.s.has_constraint(5000));
}

TEST(UtvpiEncoding, PushAndPopInPairs) {
    Graph<QNumber> g;
    g.add(1, 1, -2, DL_LEQ, "3");
    g.s.push_constraint(1);
    EXPECT_EQ(g.s.get_num_constraints_on_stack(), 2);
    EXPECT_TRUE(g.s.constraint_is_pushed(1));
    g.s.pop_constraint();
    EXPECT_EQ(g.s.get_num_constraints_on_stack(), 0);
    EXPECT_FALSE(g.s.constraint_is_pushed(1));
    EXPECT_TRUE(g.s.has_constraint(1));
}

TEST(UtvpiChecks, BothMirroredEdgesInOneCycle) {
    Graph<QNumber> g;
    g.add(1, 1, 2, DL_LEQ, "-1");  // x + y <= -1
    g.add(2, -1, 0, DL_LEQ, "0");  // x >= 0
    g.add(3, -2, 0, DL_LEQ, "0");  // y >= 0
    for (int id : {1, 2, 3}) g.s.push_constraint(id);
    EXPECT_FALSE(g.s.is_maybe_satisfiable());
    EXPECT_EQ(g.conflict().count(1), 2u);
}

TEST(UtvpiChecks, ImpliedIdsAreHalved) {
    Graph<QNumber> g;
    EXPECT_EQ(g.s.get_next_implied(), 0);
    g.s.deductions.push_back(DlDeduction{6, 2, {2, 3}});
    g.s.deductions.push_back(DlDeduction{7, 2, {2, 4, 5}});
    std::vector<int> why;
    EXPECT_EQ(g.s.get_next_implied(), 3);
    EXPECT_EQ(g.s.get_explanation(&why), 3);
    EXPECT_EQ(why, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(g.s.get_next_implied(), 3);
    EXPECT_EQ(g.s.get_explanation(&why), 2);
    EXPECT_EQ(why, (std::vector<int>{1, 1}));
    EXPECT_EQ(g.s.get_next_implied(), 0);
}

// x - y <= 0, y - x <= 0, x + y <= 1, -x - y <= -1: x = y = 1/2 only.
void add_half_square(Graph<QNumber>& g, int first) {
    g.add(first, 1, -2, DL_LEQ, "0");
    g.add(first + 1, -1, 2, DL_LEQ, "0");
    g.add(first + 2, 1, 2, DL_LEQ, "1");
    g.add(first + 3, -1, -2, DL_LEQ, "-1");
}

TEST(UtvpiParity, OddDifferenceRefutesWithTheFourConstraints) {
    for (bool logging : {false, true}) {
        Graph<QNumber> g;
        g.s.set_proof_logging(logging);
        add_half_square(g, 1);
        for (int id = 1; id <= 4; id++) g.s.push_constraint(id);
        ASSERT_TRUE(g.s.is_maybe_satisfiable());
        Logger& log = the_logger();
        const int verbosity = log.verbosity;
        log.verbosity = 4;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(g.s.is_satisfiable());
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        log.verbosity = verbosity;
        const std::multiset<int> c = g.conflict();
        EXPECT_EQ(std::set<int>(c.begin(), c.end()), (std::set<int>{1, 2, 3, 4}));
        auto* rule = dynamic_cast<utvpi::UtvpiZeroLengthCycleRule*>(g.s.get_conflict_proof());
        EXPECT_EQ(rule != nullptr, logging);
        EXPECT_EQ(printed.find("UTVPI(Z) CONFLICT: ") != std::string::npos, logging) << printed;
        if (rule != nullptr) {
            EXPECT_EQ(rule->plus_node, 2);
            EXPECT_EQ(rule->minus_node, 3);
            // Two walks: +x to -x, then back; each edge's end is the next's start.
            const auto& e = rule->constraints;
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e.front().from, 2);
            EXPECT_EQ(e.back().to, 2);
            int turn = 0;
            for (size_t i = 0; i + 1 < e.size(); i++) {
                if (e[i].to == 3) turn++;
                EXPECT_EQ(e[i].to, e[i + 1].from);
            }
            EXPECT_EQ(turn, 1);
        }
        EXPECT_TRUE(g.s.visited_ids.empty());
        EXPECT_TRUE(g.s.tight_ids.empty());
        EXPECT_TRUE(g.s.labelled_ids.empty());
    }
}

TEST(UtvpiParity, EvenOrSplitComponentsPass) {
    {
        Graph<QNumber> g(false);  // integer flag off: the rational answer
        add_half_square(g, 1);
        for (int id = 1; id <= 4; id++) g.s.push_constraint(id);
        EXPECT_TRUE(g.s.is_satisfiable());
    }
    {
        Graph<QNumber> g;  // x <= 0, -x <= 0
        g.add(1, 1, 0, DL_LEQ, "0");
        g.add(2, -1, 0, DL_LEQ, "0");
        g.s.push_constraint(1);
        g.s.push_constraint(2);
        EXPECT_TRUE(g.s.is_satisfiable());
    }
    {
        Graph<QNumber> g;  // x = y: +x with +y, -x with -y
        g.add(1, 1, -2, DL_LEQ, "0");
        g.add(2, -1, 2, DL_LEQ, "0");
        g.s.push_constraint(1);
        g.s.push_constraint(2);
        EXPECT_TRUE(g.s.is_satisfiable());
    }
}

// A slack constraint declared first must not enter the conflict: x = 3,
// y = -2 satisfies x - y <= 5.
TEST(UtvpiParity, ConflictFollowsTightEdgesOnly) {
    Graph<QNumber> g;
    g.add(1, 1, -2, DL_LEQ, "5");
    add_half_square(g, 2);
    for (int id = 1; id <= 5; id++) g.s.push_constraint(id);
    ASSERT_FALSE(g.s.is_satisfiable());
    EXPECT_EQ(g.conflict().count(1), 0u);
}

TEST(UtvpiProofs, ConflictWrappedOnceAndImplicationsWrapped) {
    Graph<QNumber> g;
    g.s.set_proof_logging(true);
    EXPECT_EQ(g.s.get_conflict_proof(), nullptr);
    g.add(1, 1, -2, DL_LEQ, "-1");
    g.add(2, -1, 2, DL_LEQ, "0");
    g.s.push_constraint(1);
    g.s.push_constraint(2);
    ASSERT_FALSE(g.s.is_maybe_satisfiable());
    proof::InferenceRule* first = g.s.get_conflict_proof();
    EXPECT_NE(dynamic_cast<utvpi::UtvpiDlConflictRule*>(first), nullptr);
    EXPECT_EQ(g.s.get_conflict_proof(), first);
    std::ostringstream text;
    first->print(text, 0);
    EXPECT_EQ(text.str().rfind("(UTVPIDLCONFL\n (DLCOMB: c", 0), 0u) << text.str();

    // Proofs pending for both halves: one wrapper around each, DL id 6 first.
    Graph<QNumber> h;
    h.s.set_proof_logging(true);
    h.s.implication_proofs.emplace_back(6, new DlCombImpRule(6, 2, 7));
    h.s.implication_proofs.emplace_back(7, new DlCombImpRule(7, 6, 3));
    for (int dl : {6, 7}) {
        proof::InferenceRule* r = h.s.get_implication_proof(3);
        auto* w = dynamic_cast<utvpi::UtvpiDlImplicationRule*>(r);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(static_cast<DlCombImpRule*>(w->dl_rule)->implied.id, dl);
        r->unref();
    }
    EXPECT_EQ(h.s.get_implication_proof(3), nullptr);
}

TEST(UtvpiModel, IntegerValuesFromTheClosure) {
    {
        Graph<QNumber> g;  // x - y <= 3, y <= 5, x >= 0
        g.add(1, 1, -2, DL_LEQ, "3");
        g.add(2, 2, 0, DL_LEQ, "5");
        g.add(3, 1, 0, DL_GEQ, "0");
        for (int id = 1; id <= 3; id++) g.s.push_constraint(id);
        ASSERT_TRUE(g.s.is_satisfiable());
        g.s.build_model();
        EXPECT_EQ(g.value(1), "0");
        EXPECT_EQ(g.value(2), "-3");
        EXPECT_EQ(g.value(3), "");  // never mentioned
        g.s.push_constraint(1);    // a push drops the model
        EXPECT_EQ(g.value(1), "");
    }
    {
        Graph<QNumber> g;  // x <= 7/2, doubled to 2x <= 7, tightened to 6
        g.add(1, 1, 0, DL_LEQ, "7/2");
        g.s.push_constraint(1);
        ASSERT_TRUE(g.s.is_satisfiable());
        g.s.build_model();
        EXPECT_EQ(g.value(1), "3");
    }
}

TEST(UtvpiModel, StrictRationalBoundTakesEpsilon) {
    Graph<DNumber> g;  // x - y < 0
    g.add(1, 1, -2, DL_LT, "0");
    g.s.push_constraint(1);
    ASSERT_TRUE(g.s.is_satisfiable());
    g.s.set_true_epsilon(mpq_class(1, 32));
    g.s.build_model();
    EXPECT_EQ(g.value(1), "0");
    EXPECT_EQ(g.value(2), "1/32");
}

// An odd cycle of sums closing a tight chain of 10^5 variables: the parity
// search and the path walks are iterative.
TEST(UtvpiParity, LongTightChainRefuted) {
    Graph<QNumber> g;
    const int n = scaled(100000);
    int id = 1;
    for (int i = 1; i < n; i++) {  // x_i - x_{i+1} = 0 as two bounds
        g.add(id++, i, -(i + 1), DL_LEQ, "0");
        g.add(id++, -i, i + 1, DL_LEQ, "0");
    }
    g.add(id++, 1, n, DL_LEQ, "1");     // x_1 + x_n <= 1
    g.add(id++, -1, -n, DL_LEQ, "-1");  // x_1 + x_n >= 1
    for (int i = 1; i < id; i++) g.s.push_constraint(i);
    ASSERT_TRUE(g.s.is_maybe_satisfiable());
    EXPECT_FALSE(g.s.is_satisfiable());
    EXPECT_EQ(g.s.utvpi_stats.parity_edges_read, uint64_t(2 * (id - 1)));
    EXPECT_EQ(g.s.utvpi_stats.closures, 0u);
    std::vector<int> out;
    g.s.get_conflict(&out);
    EXPECT_GE(out.size(), size_t(2 * (n - 1)));
}

}  // namespace
}  // namespace qorv::test
