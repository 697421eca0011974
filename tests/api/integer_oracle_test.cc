// Random QF_LIA through the C API (QORV_LIA) against z3: boxed problems with
// Boolean structure, problems whose rational relaxation is feasible but that
// have no integer solution (parity sums, strips, pairs the elimination must
// combine), and equality-heavy systems. Every SAT model is integral and
// satisfies the formula by exact evaluation; undecided answers are counted.
#include <gmpxx.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "api_kit.h"
#include "linear_formula_tree.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/eulersolver/euler_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {

using Node = LinearNode<long>;

// A random formula kept as a tree: built as C API terms, printed as SMT-LIB 2,
// evaluated on a model.
class IntGen : public LinearFormulaTree<long> {
public:
    IntGen(uint32_t seed) : rng(seed) {}
    int below(int n) { return int(rng() % uint32_t(n)); }
    long between(long lo, long hi) { return lo + long(rng() % uint32_t(hi - lo + 1)); }
    bool chance(int p) { return below(100) < p; }

    int atom(std::vector<std::pair<long, int>> terms, Rel rel, long c) {
        Node n;
        n.terms = std::move(terms);
        n.rel = rel;
        n.c = c;
        return add(n);
    }
    std::vector<int> distinct_vars(int k) {
        std::vector<int> used;
        while (int(used.size()) < k) {
            const int v = below(nvars);
            if (std::find(used.begin(), used.end(), v) == used.end()) used.push_back(v);
        }
        return used;
    }
    int random_atom(long max_coeff, long max_const) {
        std::vector<std::pair<long, int>> terms;
        for (int v : distinct_vars(1 + below(std::min(3, nvars)))) {
            long a = between(1, max_coeff);
            terms.push_back({chance(50) ? a : -a, v});
        }
        return atom(terms, Rel(below(6)), between(-max_const, max_const));
    }
    int formula(int depth) {
        if (depth == 0 || chance(35)) return random_atom(3, 10);
        Node n;
        n.kind = chance(15) ? Node::NOT : chance(50) ? Node::AND : Node::OR;
        const int kids = n.kind == Node::NOT ? 1 : 2 + below(2);
        for (int i = 0; i < kids; i++) n.kids.push_back(formula(depth - 1));
        return add(n);
    }
    void box(long bound) {
        for (int v = 0; v < nvars; v++) {
            roots.push_back(atom({{1, v}}, R_GE, -bound));
            roots.push_back(atom({{1, v}}, R_LE, bound));
        }
    }

    // Boxed variables, Boolean structure.
    void bounded() {
        nvars = 2 + below(5);
        box(between(3, 10));
        for (int i = 1 + below(5); i > 0; i--) roots.push_back(formula(2));
    }
    // Feasible relaxation, usually no integer solution.
    void relaxation_feasible() {
        nvars = 3 + below(4);
        box(20);
        const int kind = below(3);
        if (kind == 0) {  // even coefficients, odd constant
            std::vector<std::pair<long, int>> terms;
            for (int v : distinct_vars(2 + below(std::min(3, nvars - 1))))
                terms.push_back({(chance(50) ? 2 : -2) * between(1, 3), v});
            roots.push_back(atom(terms, R_EQ, 2 * between(-5, 5) + (chance(85) ? 1 : 0)));
        } else if (kind == 1) {  // 1 <= m (x - y) <= m - 1
            const long m = between(2, 4);
            const std::vector<int> v = distinct_vars(2);
            std::vector<std::pair<long, int>> terms{{m, v[0]}, {-m, v[1]}};
            if (chance(40)) terms.push_back({m * between(1, 2), (v[1] + 1 + below(nvars - 1)) % nvars});
            if (terms.size() == 3 && terms[2].second == v[0]) terms.pop_back();
            roots.push_back(atom(terms, R_GE, 1));
            roots.push_back(atom(terms, R_LE, chance(85) ? m - 1 : m));
        } else {  // x <= k y, x >= k z + 1, k y - k z <= 1
            const long k = between(2, 3);
            const std::vector<int> v = distinct_vars(3);
            roots.push_back(atom({{1, v[0]}, {-k, v[1]}}, R_LE, 0));
            roots.push_back(atom({{-1, v[0]}, {k, v[2]}}, R_LE, -1));
            roots.push_back(atom({{k, v[1]}, {-k, v[2]}}, R_LE, chance(85) ? 1 : k));
        }
        for (int i = below(3); i > 0; i--) roots.push_back(formula(1));
    }
    // 3 to 8 equalities, coefficients up to 30, 4 to 12 variables.
    void equality_heavy() {
        nvars = 4 + below(9);
        box(50);
        for (int i = 3 + below(6); i > 0; i--) {
            std::vector<std::pair<long, int>> terms;
            for (int v : distinct_vars(2 + below(3))) {
                long a = between(1, 30);
                terms.push_back({chance(50) ? a : -a, v});
            }
            roots.push_back(atom(terms, R_EQ, between(-30, 30)));
        }
        for (int i = below(3); i > 0; i--) roots.push_back(random_atom(5, 20));
    }

    std::mt19937 rng;
    int nvars = 0;
    std::vector<int> roots;
};

// The conflicts the integer solver behind "laz" found so far.
int integer_conflicts(const ApiEnv& a) {
    for (TheorySolver* t : a.env().solver->theory_solvers)
        if (auto* laz = dynamic_cast<LaZSolverBase*>(t))
            if (auto* euler = dynamic_cast<EulerSolverInterface*>(laz->euler.get()))
                return euler->front_end().unsat_count;
    return 0;
}

TEST(IntegerOracle, RandomIntegerFormulasAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    const char* const family_names[] = {"bounded", "relaxation-feasible", "equality-heavy"};
    const int cases = scaled(150);
    std::vector<std::string> scripts;
    std::vector<int> answers, families;
    int sat[3] = {0, 0, 0}, undecided[3] = {0, 0, 0}, conflicts[3] = {0, 0, 0};
    for (int k = 0; k < cases; k++) {
        const int family = k % 3;
        IntGen g(uint32_t(731000 + k));
        if (family == 0) g.bounded();
        if (family == 1) g.relaxation_feasible();
        if (family == 2) g.equality_heavy();
        ApiEnv a;
        ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
        std::vector<qorv_term> vars;
        std::ostringstream script;
        for (int i = 0; i < g.nvars; i++) {
            const std::string name = "x" + std::to_string(i);
            vars.push_back(a.var(name.c_str(), QORV_INT));
            script << "(declare-fun " << name << " () Int)\n";
        }
        for (int root : g.roots) {
            ASSERT_EQ(a.assert_(g.term(a, vars, root)), 0);
            script << "(assert " << g.text(root) << ")\n";
        }
        const int r = a.solve();
        conflicts[family] += integer_conflicts(a);
        scripts.push_back(script.str());
        answers.push_back(r);
        families.push_back(family);
        if (r == -1) undecided[family]++;
        if (r != QORV_SAT) continue;
        sat[family]++;
        std::vector<mpz_class> values;
        for (qorv_term v : vars) {
            const qorv_term t = qorv_get_model_value(a.e, v);
            mpq_class q = t.repr == nullptr ? mpq_class(0) : mpq_class(repr(t));
            q.canonicalize();
            ASSERT_EQ(q.get_den(), 1) << "case " << k << "\n" << scripts.back();
            values.push_back(q.get_num());
        }
        for (int root : g.roots) EXPECT_TRUE(g.eval(root, values)) << "case " << k << "\n" << scripts.back();
    }
    const std::vector<std::string> expected = z3_check(scripts, "QF_LIA", 3000);
    ASSERT_EQ(expected.size(), scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < scripts.size(); i++) {
        if (answers[i] == -1 || expected[i] == "unknown") continue;
        if ((expected[i] == "sat") == (answers[i] == QORV_SAT)) continue;
        disagreements++;
        ADD_FAILURE() << "case " << i << ": " << answers[i] << ", z3 " << expected[i] << "\n" << scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    for (int f = 0; f < 3; f++)
        std::printf("%s: %d sat, %d undecided, %d integer-solver conflicts\n", family_names[f], sat[f],
                    undecided[f], conflicts[f]);
    std::printf("%d formulas, %d disagreements\n", cases, disagreements);
    // The integer solver, not only branch and bound, refutes the problems
    // whose relaxation is feasible.
    if (cases >= 30) {
        EXPECT_GT(conflicts[1], 0);
        EXPECT_GT(conflicts[2], 0);
    }
}

}  // namespace
}  // namespace qorv::test
