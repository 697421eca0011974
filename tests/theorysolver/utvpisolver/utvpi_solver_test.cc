// The UTVPI graph solver on its own: the doubled encoding, pushes in pairs,
// ids mapped back, the integer parity check and its conflicts and proofs,
// models checked against the constraints, and a long tight chain refuted without
// deep recursion.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "core/logger.h"
#include "support/test_scale.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

using utvpi::UtvpiSolver;

// Wraps one solver so that tests can state constraints with signed variable indices and decimal or
// fractional constants. The number type picks the epsilon and, by default, whether the problem is
// integral; passing false with QNumber gives the rational answer over the same arithmetic.
template <class T>
struct Graph {
    UtvpiSolver<T> s{0, false};
    bool integer;
    explicit Graph(bool int_problem = std::is_same<T, QNumber>::value) : integer(int_problem) {
        // Epsilon is the step a strict bound is tightened by. Over the integers it is 1, so x < 0
        // becomes x <= -1; over the rationals it is the infinitesimal part of a DNumber, which
        // gets a real value once a model is read.
        if constexpr (std::is_same<T, QNumber>::value)
            s.epsilon = QNumber(1);
        else
            s.epsilon = DNumber(0, 1);
    }
    // Declares id as sx*x + sy*y kind k (signed indices, y = 0 unary).
    void add(int id, int x, int y, int kind, const char* k) {
        mpq_class c(k);
        c.canonicalize();
        // The solver takes the constant on the left side of the comparison, so x + y <= 5 is
        // passed as x + y - 5 <= 0. Canonicalizing first matters because GMP does not reduce a
        // fraction read from a string.
        c = -c;
        s.add_constraint(id, integer, x, y, kind, c.get_mpq_t());
    }
    // A multiset keeps repeated ids: a constraint stands for two edges, and a cycle through both
    // reports it twice.
    std::multiset<int> conflict() {
        std::vector<int> out;
        s.get_conflict(&out);
        return std::multiset<int>(out.begin(), out.end());
    }
    // The text stays empty when the solver has no value for the variable, either because no
    // constraint mentions it or because no model is current.
    std::string value(int var) {
        std::string text;
        s.get_value(var, text);
        return text;
    }
};

// One constraint sx*x_a + sy*x_b kind k as the tests declare it (b = 0 for
// a unary bound), evaluated exactly over given values.
struct Atom {
    int x, y, kind;
    mpq_class k;
    // val is indexed by variable number, so entry 0 is unused and the vector needs one more
    // element than there are variables.
    bool holds(const std::vector<mpq_class>& val) const {
        auto term = [&](int v) { return v == 0 ? mpq_class(0) : v > 0 ? val[size_t(v)] : -val[size_t(-v)]; };
        // The explicit type forces evaluation here. With auto, GMP's expression template would
        // keep references to the two temporaries after they are gone.
        const mpq_class lhs = term(x) + term(y);
        switch (kind) {
            case DL_LT: return lhs < k;
            case DL_LEQ: return lhs <= k;
            case DL_EQ: return lhs == k;
            case DL_GEQ: return lhs >= k;
            case DL_GT: return lhs > k;
        }
        return false;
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
    // Variable v has node 2v for +v and 2v+1 for -v, and constraint id i owns edges 2i and 2i+1.
    // So x1 + x2 <= 5 becomes +x1 - (-x2) <= 5, nodes 2 and 5, and its mirror +x2 - (-x1) <= 5,
    // nodes 4 and 3. The unary x3 <= 4 becomes +x3 - (-x3) <= 8, with the bound doubled and both
    // edges alike.
    const Row rows[] = {{2, 2, 5, "5"}, {3, 4, 3, "5"}, {4, 6, 7, "8"},  {5, 6, 7, "8"},
                        {6, 7, 6, "8"}, {7, 7, 6, "8"}, {8, 2, 4, "1"},  {9, 5, 3, "1"},
                        {10, 3, 4, "1"}, {11, 5, 2, "1"}, {12, 4, 2, "1"}, {13, 3, 5, "1"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dl);
        // The Base call takes an edge id, whereas the solver's own has_constraint below takes a
        // constraint id.
        ASSERT_TRUE(g.s.Base::has_constraint(r.dl));
        const auto* c = g.s.constraints[size_t(r.dl)];
        EXPECT_EQ(c->x->index, r.u);
        EXPECT_EQ(c->y->index, r.v);
        EXPECT_EQ(qnumber_to_str(c->bound), r.bound);
    }
    EXPECT_TRUE(g.s.has_constraint(4));
    EXPECT_FALSE(g.s.has_constraint(7));
    // An id far beyond the declared ones must be answered with false, not read out of range.
    EXPECT_FALSE(g.s.has_constraint(5000));
}

TEST(UtvpiEncoding, PushAndPopInPairs) {
    Graph<QNumber> g;
    g.add(1, 1, -2, DL_LEQ, "3");
    g.s.push_constraint(1);
    // One push puts both edges on the stack and one pop removes both, so the two halves can't get
    // out of step. The declaration survives the pop.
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
    // The cycle runs through nodes 2, 5, 4, 3 and back to 2 with weights -1, 0, -1, 0. It needs
    // both edges of constraint 1, for a total of -2, so the plain negative-cycle check finds it
    // without the parity step.
    EXPECT_EQ(g.conflict().count(1), 2u);
}

TEST(UtvpiChecks, ImpliedIdsAreHalved) {
    Graph<QNumber> g;
    EXPECT_EQ(g.s.get_next_implied(), 0);
    // Edges 6 and 7 are the two halves of constraint 3, so it is reported twice, each time with
    // its own reasons.
    g.s.deductions.push_back(DlDeduction{6, 2, {2, 3}});
    g.s.deductions.push_back(DlDeduction{7, 2, {2, 4, 5}});
    std::vector<int> why;
    // The deduction added last is read first. Its reasons 2, 4, 5 halve to 1, 2, 2, and the
    // repeated 2 is kept, so the returned count matches the list.
    EXPECT_EQ(g.s.get_next_implied(), 3);
    EXPECT_EQ(g.s.get_explanation(&why), 3);
    EXPECT_EQ(why, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(g.s.get_next_implied(), 3);
    EXPECT_EQ(g.s.get_explanation(&why), 2);
    EXPECT_EQ(why, (std::vector<int>{1, 1}));
    // 0 means nothing is left, which is why constraint ids start at 1.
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
        // The rational relaxation has the solution x = y = 1/2, so the graph has no negative cycle
        // and the refutation must come from the parity check in is_satisfiable.
        ASSERT_TRUE(g.s.is_maybe_satisfiable());
        Logger& log = the_logger();
        // The logger is shared, so its verbosity is saved here and put back after the capture.
        const int verbosity = log.verbosity;
        log.verbosity = 4;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(g.s.is_satisfiable());
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        log.verbosity = verbosity;
        const std::multiset<int> c = g.conflict();
        // All four are needed: x + y <= 1 with x - y <= 0 gives 2x <= 1, and the other two give 2x
        // >= 1. So 2x = 1, which is odd. Comparing as sets ignores repeats and order.
        EXPECT_EQ(std::set<int>(c.begin(), c.end()), (std::set<int>{1, 2, 3, 4}));
        auto* rule = dynamic_cast<utvpi::UtvpiZeroLengthCycleRule*>(g.s.get_conflict_proof());
        EXPECT_EQ(rule != nullptr, logging);
        EXPECT_EQ(printed.find("UTVPI(Z) CONFLICT: ") != std::string::npos, logging) << printed;
        if (rule != nullptr) {
            // Nodes 2 and 3 are +x1 and -x1, the pair whose odd difference refutes the system.
            EXPECT_EQ(rule->plus_node, 2);
            EXPECT_EQ(rule->minus_node, 3);
            // Two walks: +x to -x, then back; each edge's end is the next's start.
            const auto& e = rule->constraints;
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e.front().from, 2);
            EXPECT_EQ(e.back().to, 2);
            // The loop leaves out the last edge, whose end was checked above to be node 2. Exactly
            // one arrival at node 3 then marks the place where the first walk ends and the second
            // begins.
            int turn = 0;
            for (size_t i = 0; i + 1 < e.size(); i++) {
                if (e[i].to == 3) turn++;
                EXPECT_EQ(e[i].to, e[i + 1].from);
            }
            EXPECT_EQ(turn, 1);
        }
        // The scratch lists must be empty even after a conflict, or the next check would start
        // with leftovers from this one.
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
        // +x and -x lie on one tight cycle here, but their difference 2x is 0, which is even, so x
        // = 0 is an integer solution.
        Graph<QNumber> g;  // x <= 0, -x <= 0
        g.add(1, 1, 0, DL_LEQ, "0");
        g.add(2, -1, 0, DL_LEQ, "0");
        g.s.push_constraint(1);
        g.s.push_constraint(2);
        EXPECT_TRUE(g.s.is_satisfiable());
    }
    {
        // The tight edges join +x with +y and -x with -y. No variable has both its nodes in one
        // component, so parity restricts nothing.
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
    // The half square takes ids 2 to 5. Its sole solution has x - y = 0, which leaves constraint 1
    // with a slack of 5.
    add_half_square(g, 2);
    for (int id = 1; id <= 5; id++) g.s.push_constraint(id);
    ASSERT_FALSE(g.s.is_satisfiable());
    EXPECT_EQ(g.conflict().count(1), 0u);
}

TEST(UtvpiProofs, ConflictWrappedOnceAndImplicationsWrapped) {
    Graph<QNumber> g;
    g.s.set_proof_logging(true);
    // With no conflict yet, the proof is null even though logging is on.
    EXPECT_EQ(g.s.get_conflict_proof(), nullptr);
    g.add(1, 1, -2, DL_LEQ, "-1");
    g.add(2, -1, 2, DL_LEQ, "0");
    g.s.push_constraint(1);
    g.s.push_constraint(2);
    ASSERT_FALSE(g.s.is_maybe_satisfiable());
    proof::InferenceRule* first = g.s.get_conflict_proof();
    EXPECT_NE(dynamic_cast<utvpi::UtvpiDlConflictRule*>(first), nullptr);
    // A second call returns the same wrapper. The test does not release it, unlike the implication
    // proofs below, for which it gives up a reference each.
    EXPECT_EQ(g.s.get_conflict_proof(), first);
    std::ostringstream text;
    first->print(text, 0);
    // Searching backwards from position 0 is a prefix test. It stops at the first c, so it does
    // not depend on which edge id is printed first.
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
    // Each call hands out one proof, and null tells that both halves are used up.
    EXPECT_EQ(h.s.get_implication_proof(3), nullptr);

    // Once the explanation of DL id 7 is read, its proof comes first.
    h.s.deductions.push_back(DlDeduction{6, 2, {2}});
    h.s.deductions.push_back(DlDeduction{7, 2, {4}});
    h.s.implication_proofs.emplace_back(6, new DlCombImpRule(6, 2, 7));
    h.s.implication_proofs.emplace_back(7, new DlCombImpRule(7, 6, 3));
    std::vector<int> why;
    // The implied id must be fetched before its explanation. Edge 7 was added last and is read
    // first, so its proof has to be the next one returned for constraint 3.
    ASSERT_EQ(h.s.get_next_implied(), 3);
    h.s.get_explanation(&why);
    for (int dl : {7, 6}) {
        proof::InferenceRule* r = h.s.get_implication_proof(3);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(static_cast<DlCombImpRule*>(static_cast<utvpi::UtvpiDlImplicationRule*>(r)->dl_rule)->implied.id,
                  dl);
        r->unref();
    }
}

// The solver's model as rationals (δ replaced as the adapter does).
template <class T>
std::vector<mpq_class> model_of(Graph<T>& g, int num_vars) {
    // The build needs some value for epsilon. For DNumber the usable delta depends on the finished
    // model, so it is asked for after build_model and set before any value is read. Callers must
    // have had a satisfiable answer first.
    g.s.set_true_epsilon(mpq_class(1, 64));
    g.s.build_model();
    if constexpr (std::is_same<T, DNumber>::value) g.s.set_true_epsilon(g.s.model_safe_delta(mpq_class(1, 64)));
    std::vector<mpq_class> val(size_t(num_vars) + 1);
    for (int v = 1; v <= num_vars; v++) {
        const std::string text = g.value(v);
        // A variable without a value keeps 0, so callers may ask for more variables than the
        // constraints mention.
        if (!text.empty()) val[size_t(v)] = mpq_class(text);
        val[size_t(v)].canonicalize();
    }
    return val;
}

template <class T>
void declare_and_push(Graph<T>& g, const std::vector<Atom>& atoms) {
    for (size_t i = 0; i < atoms.size(); i++) {
        const Atom& a = atoms[i];
        // Ids are position plus one because 0 is reserved. Everything is declared before the first
        // push.
        g.add(int(i) + 1, a.x, a.y, a.kind, a.k.get_str().c_str());
    }
    for (size_t i = 0; i < atoms.size(); i++) g.s.push_constraint(int(i) + 1);
}

TEST(UtvpiModel, ValuesByTable) {
    struct Case {
        const char* name;
        std::vector<Atom> atoms;
        const char* fixed;  // a value the constraints force on x_1, or ""
    };
    // Worked by hand: x + y = 5 and x - y = 1 give 2x = 6, so x = 3. In the last case x > -2
    // tightens to x >= -1 and -x > 0 to x <= -1, which leaves -1.
    const Case cases[] = {
        {"difference and bounds", {{1, -2, DL_LEQ, 3}, {2, 0, DL_LEQ, 5}, {1, 0, DL_GEQ, 0}}, ""},
        {"x <= 7/2 over the integers means x <= 3", {{1, 0, DL_LEQ, mpq_class(7, 2)}, {1, 0, DL_GEQ, 3}}, "3"},
        {"sum fixed, difference odd", {{1, 2, DL_EQ, 5}, {1, -2, DL_EQ, 1}}, "3"},
        {"half-integral relaxation rounded along a tight cycle",
         {{1, 2, DL_LEQ, 1}, {-1, -2, DL_LEQ, 0}, {1, -3, DL_LEQ, 0}, {3, -2, DL_LEQ, 0}, {2, 0, DL_GEQ, 0}},
         ""},
        {"unary from both sides", {{1, 0, DL_GT, -2}, {-1, 0, DL_GT, 0}}, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph<QNumber> g;
        declare_and_push(g, c.atoms);
        ASSERT_TRUE(g.s.is_satisfiable());
        const std::vector<mpq_class> val = model_of(g, 3);
        for (const Atom& a : c.atoms) EXPECT_TRUE(a.holds(val)) << a.x << " " << a.y << " " << a.kind << " " << a.k;
        for (const mpq_class& v : val) EXPECT_EQ(v.get_den(), 1);
        if (*c.fixed != 0) {
            EXPECT_EQ(g.value(1), c.fixed);
        }
    }
    Graph<QNumber> g;  // x - y <= 3: nothing else mentioned, a push drops the model
    declare_and_push(g, {{1, -2, DL_LEQ, 3}});
    ASSERT_TRUE(g.s.is_satisfiable());
    g.s.build_model();
    EXPECT_NE(g.value(1), "");
    EXPECT_EQ(g.value(3), "");  // never mentioned
    // Pushing a constraint that is already there is enough to drop the model.
    g.s.push_constraint(1);
    EXPECT_EQ(g.value(1), "");
}

TEST(UtvpiModel, StrictRationalBoundTakesEpsilon) {
    Graph<DNumber> g;  // x - y < 0, y - x <= 1/100
    // The requested delta 1/64 is larger than 1/100. A gap of one such delta between x and y would
    // break the second bound, so the test passes just if the delta is reduced to fit the model.
    declare_and_push(g, {{1, -2, DL_LT, 0}, {-1, 2, DL_LEQ, mpq_class(1, 100)}});
    ASSERT_TRUE(g.s.is_satisfiable());
    const std::vector<mpq_class> val = model_of(g, 2);
    EXPECT_LT(val[1], val[2]);
    EXPECT_LE(val[2] - val[1], mpq_class(1, 100));
}

// Random conjunctions over four variables boxed in [-4, 4]: the integer
// answer agrees with enumeration, and every model satisfies every
// constraint exactly (integral over the integers).
TEST(UtvpiModel, RandomSystemsAgainstEnumeration) {
    std::mt19937 rng(17);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int kinds[] = {DL_LT, DL_LEQ, DL_EQ, DL_GEQ, DL_GT};
    const int n = 4, box = 4;
    int sat = 0;
    for (int round = 0; round < scaled(400); round++) {
        if (!begin_case(round)) continue;
        // Reseeding by round makes each case independent of the ones before it, so a single round
        // can be run alone with the same atoms.
        rng.seed(17u + uint32_t(round));
        std::vector<Atom> atoms;
        for (int v = 1; v <= n; v++) {
            // The box makes the enumeration below complete: an integer solution outside [-4, 4]
            // can't exist, so finding none proves there is none.
            atoms.push_back({v, 0, DL_LEQ, box});
            atoms.push_back({v, 0, DL_GEQ, -box});
        }
        const int m = pick(2, 9);
        for (int i = 0; i < m; i++) {
            const int magnitude = pick(1, n);  // one draw per statement
            const int a = magnitude * (pick(0, 1) ? 1 : -1);
            int b = pick(0, n);
            // Using the same variable twice is avoided by turning the atom into a unary bound.
            if (b == std::abs(a)) b = 0;
            if (pick(0, 1)) b = -b;
            const bool real_constant = round % 2 == 1;
            const auto kind = kinds[pick(0, 4)];
            const int den = real_constant ? pick(1, 3) : 1;
            atoms.push_back({a, b, kind, mpq_class(pick(-9, 9), den)});
            // A drawn constant such as 6/3 is not reduced by the constructor, and GMP comparisons
            // expect canonical fractions.
            atoms.back().k.canonicalize();
        }
        if (round % 2 == 0) {
            std::vector<mpq_class> val(size_t(n) + 1);
            bool feasible = false;
            for (int code = 0; code < 9 * 9 * 9 * 9 && !feasible; code++) {
                // The code is read as four base-9 digits, each shifted by -4. Code 40 has digits
                // 4, 4, 0, 0 and gives the values 0, 0, -4, -4; the 6561 codes cover the whole
                // box.
                for (int v = 1, c = code; v <= n; v++, c /= 9) val[size_t(v)] = c % 9 - box;
                feasible = std::all_of(atoms.begin(), atoms.end(), [&](const Atom& a) { return a.holds(val); });
            }
            Graph<QNumber> g;
            declare_and_push(g, atoms);
            ASSERT_EQ(g.s.is_satisfiable(), feasible) << "round " << round;
            if (!feasible) continue;
            sat++;
            const std::vector<mpq_class> model = model_of(g, n);
            for (const Atom& a : atoms) ASSERT_TRUE(a.holds(model)) << "round " << round;
            for (int v = 1; v <= n; v++) ASSERT_EQ(model[size_t(v)].get_den(), 1) << "round " << round;
        } else {
            Graph<DNumber> g;
            declare_and_push(g, atoms);
            // The rational answer has nothing to be compared with, so an unsatisfiable round is
            // skipped and just the models are checked.
            if (!g.s.is_satisfiable()) continue;
            sat++;
            const std::vector<mpq_class> model = model_of(g, n);
            for (const Atom& a : atoms) ASSERT_TRUE(a.holds(model)) << "round " << round;
        }
    }
    // Guards against a run in which no model was checked at all.
    EXPECT_GT(sat, 0);
}

// The parity family of the benchmarks: cycles of equalities between sums
// and differences (an odd number of sums each) true under an integer
// witness, and slack inequalities. The integer models satisfy everything;
// raising one constant by 1 leaves a rational model with halves only.
TEST(UtvpiModel, ParityFamilies) {
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // n is 465: 310 variables lie on the cycles, and the other 155 can occur in the slack
    // inequalities alone.
    const int cycles = 10, length = 31, n = cycles * length + cycles * length / 2;
    std::vector<mpq_class> witness(size_t(n) + 1);
    for (int v = 1; v <= n; v++) witness[size_t(v)] = pick(-20, 20);
    // The constraint on sx*x + sy*y with the witness's value plus `slack`.
    auto atom = [&](int x, int y, int kind, int slack) {
        Atom a{x, y, kind, slack};
        a.k += (x > 0 ? 1 : -1) * witness[size_t(std::abs(x))] + (y > 0 ? 1 : -1) * witness[size_t(std::abs(y))];
        return a;
    };
    std::vector<Atom> atoms;
    for (int c = 0; c < cycles; c++) {
        int sums = 0;
        for (int i = 0; i < length; i++) {
            const int x = c * length + i + 1, y = c * length + (i + 1) % length + 1;
            // The last edge is a sum exactly when the count so far is even, so each cycle ends
            // with an odd number of sums. Going once round then maps x to a constant minus x,
            // which fixes 2x.
            const bool sum = i + 1 == length ? sums % 2 == 0 : pick(0, 3) == 0;
            sums += sum;
            atoms.push_back(atom(x, sum ? y : -y, DL_EQ, 0));
        }
    }
    for (int i = 0; i < 2 * n; i++) {
        const int x = pick(1, n);
        int y = pick(1, n - 1);
        // Skipping over x picks a partner among the other variables, so the two indices always
        // differ.
        if (y >= x) y++;
        const int sx = pick(0, 1) ? 1 : -1, sy = pick(0, 1) ? 1 : -1;
        // Each inequality leaves the witness a slack of at least 1, on whichever side it bounds.
        atoms.push_back(pick(0, 1) ? atom(sx * x, sy * y, DL_LEQ, pick(1, 4)) : atom(sx * x, sy * y, DL_GEQ, -pick(1, 4)));
    }
    {
        Graph<QNumber> g;
        declare_and_push(g, atoms);
        ASSERT_TRUE(g.s.is_satisfiable());
        const std::vector<mpq_class> model = model_of(g, n);
        for (const Atom& a : atoms) ASSERT_TRUE(a.holds(model));
        for (int v = 1; v <= n; v++) ASSERT_EQ(model[size_t(v)].get_den(), 1);
    }
    // 2x on the first cycle becomes odd, so its variables move by 1/2 each. An inequality over two
    // of them shifts by at most 1, which the smallest slack still covers, so the rational system
    // stays satisfiable.
    atoms[0].k += 1;
    {
        Graph<QNumber> g;
        declare_and_push(g, atoms);
        EXPECT_FALSE(g.s.is_satisfiable());
    }
    Graph<DNumber> g;
    declare_and_push(g, atoms);
    ASSERT_TRUE(g.s.is_satisfiable());
    const std::vector<mpq_class> model = model_of(g, n);
    for (const Atom& a : atoms) ASSERT_TRUE(a.holds(model));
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
    // There are id - 1 constraints with two edges each, and the count shows each edge being read
    // once, so the search stays linear in the chain.
    EXPECT_EQ(g.s.utvpi_stats.parity_edges_read, uint64_t(2 * (id - 1)));
    EXPECT_EQ(g.s.utvpi_stats.models, 0u);
    std::vector<int> out;
    g.s.get_conflict(&out);
    // A walk from +x to -x crosses the n - 1 links of the chain and one closing edge. The two
    // walks together therefore name at least 2(n - 1) constraints.
    EXPECT_GE(out.size(), size_t(2 * (n - 1)));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
