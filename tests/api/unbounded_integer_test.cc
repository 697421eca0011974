// Integer problems without variable bounds through the C API (QORV_LIA):
// branch and bound along a relaxation that runs on without end and misses
// every integer point splits further and further out, so "laz" gives up
// after a budget of such splits with an undecided answer; random families (equalities with coefficients of many digits,
// thin unbounded tubes, small clause sets over huge coefficients) agree
// with z3 and never hang. Every solve runs under a CPU cap; a solve that
// reaches the cap counts as undecided and is reported.
#include <gmpxx.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api_kit.h"
#include "drawn_cases.h"
#include "linear_formula_tree.h"
#include "support/case_cap.h"
#include "support/child_process.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

using Node = LinearNode<mpz_class>;

class UnboundedGen : public LinearFormulaTree<mpz_class> {
public:
    explicit UnboundedGen(uint32_t seed) : rng(seed) {}
    int below(int n) { return int(rng() % uint32_t(n)); }
    long between(long lo, long hi) { return lo + long(rng() % uint32_t(hi - lo + 1)); }
    // A nonzero integer of 1 to `digits` decimal digits, either sign.
    mpz_class big(int digits) {
        std::string text(1, char('1' + below(9)));
        for (int i = below(digits); i > 0; i--) text += char('0' + below(10));
        const mpz_class v(text);
        return below(2) ? v : mpz_class(-v);
    }
    int atom(const std::vector<mpz_class>& row, Rel rel, const mpz_class& c) {
        Node n;
        for (size_t v = 0; v < row.size(); v++)
            if (row[v] != 0) n.terms.push_back({row[v], int(v)});
        n.rel = rel;
        n.c = c;
        return add(n);
    }
    mpz_class dot(const std::vector<mpz_class>& row, const std::vector<mpz_class>& point) const {
        mpz_class s = 0;
        for (size_t i = 0; i < row.size(); i++) s += row[i] * point[i];
        return s;
    }

    // 1 to 3 equalities over 3 to 6 variables with coefficients of up to
    // 30 digits, true at an integer point, or (unsat) 2 or 3 equalities, the
    // last one the first plus 3 times another row with a constant one off a
    // multiple of 3 (rationally feasible, no integer point). Sometimes a
    // disequality. The answer is known by construction (z3 gives up on
    // many of the satisfiable ones).
    void equalities() {
        nvars = 3 + below(4);
        known = below(2) ? "sat" : "unsat";
        const int m = known == "sat" ? 1 + below(3) : 2 + below(2), digits = 8 + below(23);
        std::vector<mpz_class> point;
        for (int i = 0; i < nvars; i++) point.push_back(between(-50, 50));
        std::vector<std::vector<mpz_class>> rows(static_cast<size_t>(m), std::vector<mpz_class>(static_cast<size_t>(nvars)));
        for (auto& row : rows)
            for (auto& c : row) c = big(digits);
        if (known == "unsat") {
            std::vector<mpz_class> other(static_cast<size_t>(nvars));
            for (auto& c : other) c = big(digits);
            rows.back() = rows[0];
            for (size_t i = 0; i < size_t(nvars); i++) rows.back()[i] += 3 * other[i];
        }
        for (size_t i = 0; i < rows.size(); i++) {
            const bool off = known == "unsat" && i + 1 == rows.size();
            roots.push_back(atom(rows[i], R_EQ, dot(rows[i], point) + (off ? 1 : 0)));
        }
        if (below(3) == 0) {
            std::vector<mpz_class> row(static_cast<size_t>(nvars));
            row[size_t(below(nvars))] = 1;
            roots.push_back(atom(row, R_NE, dot(row, point) + 1));
        }
    }
    // Two windows l <= a.x <= l + k over three variables (k 0 to 2): the
    // rational solutions form a tube along a x b, open at both ends, that
    // may miss every integer point.
    void tube() {
        nvars = 3;
        for (int w = 0; w < 2; w++) {
            std::vector<mpz_class> row(3);
            for (auto& c : row) c = between(-9, 9);
            if (row[0] == 0 && row[1] == 0 && row[2] == 0) row[0] = 1;
            const mpz_class low = between(-20, 20);
            roots.push_back(atom(row, R_GE, low));
            roots.push_back(atom(row, R_LE, low + between(0, 2)));
        }
    }
    // Five clauses of two or three atoms (=, <=, >=, distinct) over four
    // variables, coefficients and constants of up to 20 or up to 120 digits.
    void clauses() {
        nvars = 4;
        const int digits = below(2) ? 20 : 120;
        const Rel rels[] = {R_EQ, R_LE, R_GE, R_NE};
        for (int c = 0; c < 5; c++) {
            Node clause;
            clause.kind = Node::OR;
            for (int k = 2 + below(2); k > 0; k--) {
                std::vector<mpz_class> row(4);
                for (auto& x : row) x = below(4) ? big(digits) : mpz_class(0);
                if (row[0] == 0 && row[1] == 0 && row[2] == 0 && row[3] == 0) row[0] = big(digits);
                const mpz_class c = big(digits);
                clause.kids.push_back(atom(row, rels[below(4)], c));
            }
            roots.push_back(add(clause));
        }
    }

    std::mt19937 rng;
    int nvars = 0;
    std::vector<int> roots;
    std::string known = "unknown";  // the answer by construction
};

// Asserts the generator's roots in a fresh environment and solves: "sat",
// "unsat", "unknown", or "bad model" when a value is not an integer or a
// root is false under the model.
std::string solve_roots(const UnboundedGen& g) {
    ApiEnv a;
    qorv_add_theory(a.e, QORV_LIA);
    std::vector<qorv_term> vars;
    for (int i = 0; i < g.nvars; i++) vars.push_back(a.var(("x" + std::to_string(i)).c_str(), QORV_INT));
    for (int root : g.roots) a.assert_(g.term(a, vars, root));
    const int r = a.solve();
    if (r != QORV_SAT) return r == QORV_UNSAT ? "unsat" : "unknown";
    std::vector<mpz_class> values;
    for (qorv_term v : vars) {
        const qorv_term t = qorv_get_model_value(a.e, v);
        mpq_class q = t.repr == nullptr ? mpq_class(0) : mpq_class(repr(t));
        q.canonicalize();
        if (q.get_den() != 1) return "bad model";
        values.push_back(q.get_num());
    }
    for (int root : g.roots)
        if (!g.eval(root, values)) return "bad model";
    return "sat";
}

std::string script_of(const UnboundedGen& g) {
    std::string s;
    for (int i = 0; i < g.nvars; i++) s += "(declare-fun x" + std::to_string(i) + " () Int)\n";
    for (int root : g.roots) s += "(assert " + g.text(root) + ")\n";
    return s;
}

// The formulas of a few cases of every family, for the draws' fingerprint.
std::string drawn_unbounded_cases() {
    std::string t;
    for (int k = 0; k < 24; k++) {
        UnboundedGen g(uint32_t(59300 + k));
        if (k % 3 == 0) g.equalities();
        if (k % 3 == 1) g.tube();
        if (k % 3 == 2) g.clauses();
        t += script_of(g);
    }
    return t;
}
const RegisterDrawnCases kDrawnUnboundedCases("unbounded integer test (UnboundedGen)", 0x61ac374ac14387e1ull,
                                              drawn_unbounded_cases);

// 8x + 3z = -1 and 2x - 4y - 9z = c, each written as two inequalities: the
// first makes z odd, so with c even there is no integer point, while the
// rational solutions run along a line without end.
void assert_tube(ApiEnv& a, qorv_term x, qorv_term y, qorv_term z, const char* c) {
    auto times = [&](const char* k, qorv_term v) { return qorv_make_times(a.e, a.num(k), v); };
    const qorv_term first = qorv_make_plus(a.e, times("8", x), times("3", z));
    const qorv_term second = qorv_make_plus(a.e, qorv_make_plus(a.e, times("2", x), times("-4", y)), times("-9", z));
    for (auto [sum, k] : {std::pair{first, "-1"}, std::pair{second, c}}) {
        a.assert_(qorv_make_leq(a.e, sum, a.num(k)));
        a.assert_(qorv_make_geq(a.e, sum, a.num(k)));
    }
}

TEST(UnboundedInteger, BranchAndBoundWithoutIntegralPointGivesUp) {
    // The cap is far above the time the search needs (about a second, many
    // times that under the sanitizers): before the budget it climbed for ever.
    const ChildResult r = run_in_child([] {
        ApiEnv a;
        qorv_add_theory(a.e, QORV_LIA);
        const qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT), z = a.var("z", QORV_INT);
        auto budget = [&a]() -> std::string {
            for (TheorySolver* t : a.env().solver->theory_solvers)
                if (auto* laz = dynamic_cast<LaZSolver2Interface*>(t))
                    return laz->la.branch_budget_spent() ? " spent" : " open";
            return " no laz";
        };
        std::string out;
        qorv_push_backtrack_point(a.e);
        assert_tube(a, x, y, z, "4");
        out += std::to_string(a.solve());
        out += budget();
        // The budget belongs to one search: the next one starts afresh (here
        // one that ends before any theory check: p or q, not p, not q).
        qorv_pop_backtrack_point(a.e);
        const qorv_term p = a.var("p"), q = a.var("q");
        a.assert_(a.lor(p, q));
        a.assert_(a.lnot(p));
        a.assert_(a.lnot(q));
        out += " " + std::to_string(a.solve());
        out += budget();
        std::fputs(out.c_str(), stdout);
    }, 300);
    EXPECT_FALSE(r.capped) << "the search climbed on past its CPU cap";
    EXPECT_EQ(r.out, "-1 spent 0 open") << r.err;
}

// z3 is asked only about our unsat answers of the many-digit families (one
// script today), and decides it. The families are made for the integer
// search budget: up to one in three may end there (none does today).
const OracleBounds kBounds = OracleBounds::decided(0.5).allow(Unknown::integer_budget, 0.34);

TEST(UnboundedInteger, RandomUnboundedFamiliesAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    OurAnswers ours(kBounds, "unbounded QF_LIA laz");
    const char* const names[] = {"equalities", "tubes", "clauses"};
    const int cases = scaled(24);
    std::vector<std::string> scripts, answers, known;
    std::vector<int> families;
    int undecided[3] = {0, 0, 0};
    for (int k = 0; k < cases; k++) {
        if (!begin_case(k)) continue;
        const int family = k % 3;
        UnboundedGen g(uint32_t(59300 + k));
        if (family == 0) g.equalities();
        if (family == 1) g.tube();
        if (family == 2) g.clauses();
        note_case(script_of(g));
        const std::string answer = solve_roots(g);
        ASSERT_TRUE(answer == "sat" || answer == "unsat" || answer == "unknown")
            << "case " << k << ": " << answer << "\n" << script_of(g);
        ours.count(answer == "unknown" ? -1 : 1, Unknown::integer_budget);
        if (answer == "unknown") undecided[family]++;
        scripts.push_back(script_of(g));
        answers.push_back(answer);
        known.push_back(g.known);
        families.push_back(family);
    }
    // A sat answer was checked on its model. An unsat answer
    // is checked against the answer known by construction, else against z3
    // (which gives up on many of the satisfiable many-digit problems, so it
    // is not asked about those).
    std::vector<std::string> asked;
    for (size_t i = 0; i < scripts.size(); i++)
        if (known[i] == "unknown" && answers[i] == "unsat") asked.push_back(scripts[i]);
    const std::vector<std::string> told = z3_check(asked, kBounds, "QF_LIA", 5000);
    ASSERT_EQ(told.size(), asked.size());
    int compared = 0;
    for (size_t i = 0, j = 0; i < scripts.size(); i++) {
        if (answers[i] != "sat" && answers[i] != "unsat") continue;
        const std::string truth = known[i] != "unknown" ? known[i] : answers[i] == "unsat" ? told[j++] : "sat";
        if (truth == "unknown") continue;
        compared++;
        EXPECT_EQ(answers[i], truth) << names[families[i]] << " case " << i << "\n" << scripts[i];
    }
    for (int f = 0; f < 3; f++)
        std::printf("%s: %d undecided\n", names[f], undecided[f]);
    std::printf("%d problems, %d answers compared\n", cases, compared);
    ours.check();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
