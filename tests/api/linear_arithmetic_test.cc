// Linear arithmetic through the C API: QORV_LRA ("la") and QORV_LIA ("laz")
// on fixed cases, random QF_LRA formulas with Boolean structure against z3
// (every model evaluated exactly on the formula), over the options that
// change the adapter's road, and random push/assert/pop/solve sequences
// against a fresh environment that asserts only what is active.
#include <gmpxx.h>

#include <random>
#include <sstream>

#include "api_kit.h"
#include "linear_formula_tree.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Drives the two linear solvers with fixed problems whose answers follow by hand, then with random
// ones judged by z3 or by a fresh environment. A random formula is a tree of node indexes, and the
// same root becomes API terms, SMT-LIB text for z3 and a truth value under the model, so a wrong
// answer and a wrong model show up separately. Models are read as exact rationals, so strict
// bounds are compared without rounding. Theory and options are set before the first variable is
// made, and a model is read only after a solve that answered QORV_SAT.
struct LaEnv : ApiEnv {
    qorv_type type;
    LaEnv(qorv_theory theory, qorv_type var_type) : type(var_type) { EXPECT_EQ(qorv_add_theory(e, theory), 0); }
    qorv_term v(const char* name) { return var(name, type); }
    qorv_term times(const char* k, qorv_term t) { return qorv_make_times(e, num(k), t); }
    // 0 for a variable without a value (it is in no constraint).
    mpq_class value(qorv_term t) {
        qorv_term v = qorv_get_model_value(e, t);
        if (v.repr == nullptr) return 0;
        mpq_class q(repr(v));
        // GMP does not reduce a fraction read from text, yet its comparisons and the denominator
        // test below need canonical form.
        q.canonicalize();
        return q;
    }
};

TEST(LinearArithmeticApi, LaIsUndecidedOnIntegerProblemsLazDecides) {
    {
        LaEnv a(QORV_LRA, QORV_INT);
        qorv_term x = a.v("x");
        ASSERT_EQ(a.assert_(a.eq(a.times("2", x), a.num("1"))), 0);
        // The rationals allow x = 1/2, which is no integer, so there is neither a refutation nor
        // an integer model to report.
        EXPECT_EQ(a.solve(), -1);
    }
    {
        LaEnv a(QORV_LIA, QORV_INT);
        qorv_term x = a.v("x");
        ASSERT_EQ(a.assert_(a.eq(a.times("2", x), a.num("1"))), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
    }
    {
        // 3x + 2y = 7, 0 <= x, y <= 10: x = 1, y = 2 or x = -1 ... boxed.
        LaEnv a(QORV_LIA, QORV_INT);
        qorv_term x = a.v("x"), y = a.v("y");
        // 2y is even, so x must be odd, and y >= 0 gives 3x <= 7; with x >= 0 that leaves x = 1, y
        // = 2.
        ASSERT_EQ(a.assert_(a.eq(qorv_make_plus(a.e, a.times("3", x), a.times("2", y)), a.num("7"))), 0);
        ASSERT_EQ(a.assert_(a.land(qorv_make_geq(a.e, x, a.num("0")), qorv_make_leq(a.e, y, a.num("10")))), 0);
        ASSERT_EQ(a.assert_(qorv_make_geq(a.e, y, a.num("0"))), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        EXPECT_EQ(3 * a.value(x) + 2 * a.value(y), 7);
        EXPECT_EQ(a.value(x).get_den(), 1);
    }
}

TEST(LinearArithmeticApi, StrictRealBoundsHoldInTheModel) {
    LaEnv a(QORV_LRA, QORV_REAL);
    qorv_term x = a.v("x"), y = a.v("y");
    // x + y < 1, x - y > 1/2, 2y > -1
    ASSERT_EQ(a.assert_(qorv_make_lt(a.e, qorv_make_plus(a.e, x, y), a.num("1"))), 0);
    ASSERT_EQ(a.assert_(qorv_make_gt(a.e, qorv_make_minus(a.e, x, y), a.num("1/2"))), 0);
    ASSERT_EQ(a.assert_(qorv_make_gt(a.e, a.times("2", y), a.num("-1"))), 0);
    // Satisfiable, for example by x = 3/4, y = 0. A model that sits on a bound, such as x + y = 1,
    // fails the strict comparisons below.
    ASSERT_EQ(a.solve(), QORV_SAT);
    const mpq_class vx = a.value(x), vy = a.value(y);
    EXPECT_LT(vx + vy, 1);
    EXPECT_GT(vx - vy, mpq_class(1, 2));
    EXPECT_GT(2 * vy, -1);
    ASSERT_EQ(a.assert_(qorv_make_geq(a.e, x, a.num("3/2"))), 0);  // x < 1 - y < 3/2
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

// Equality splitting puts the halves x <= c and c <= x into clauses with
// both signs; an input that uses one half with a single sign (x < 5 is
// the negation of 5 <= x) must not let the pure-literal filter withhold
// the other sign from the solver, or the equality is lost. Each row is a
// list of assertions over x and a Boolean b, asserted one by one.
TEST(LinearArithmeticApi, SplitEqualityHalvesReachTheSolverWhateverTheirInputSign) {
    struct Row {
        qorv_theory theory;
        std::vector<std::string> assertions;  // "x = 5", "x < 5 | b", ...
        int expected;
    };
    // In the first row, losing the half 5 <= x would leave x = 3 as a solution and turn the answer
    // into QORV_SAT. The third row is satisfiable only with b true, since x = 5 rules out x < 5.
    const Row rows[] = {
        {QORV_LRA, {"x = 5", "x >= 3", "x < 5 | b", "x <= 3"}, QORV_UNSAT},
        {QORV_LRA, {"-1*x = -5", "x = 3", "-1*x != 10/3 | 2*x < 10"}, QORV_UNSAT},
        {QORV_LRA, {"x = 5", "x < 5 | b"}, QORV_SAT},
        {QORV_LIA, {"x = 5", "x >= 3", "x < 5 | b", "x <= 3"}, QORV_UNSAT},
    };
    for (const Row& row : rows) {
        LaEnv a(row.theory, row.theory == QORV_LIA ? QORV_INT : QORV_REAL);
        ASSERT_EQ(qorv_set_option(a.e, "split_eq", "true"), 0);
        qorv_term x = a.v("x"), b = a.var("b");
        // "[k*]x REL c", joined by " | ".
        auto atom = [&](const std::string& text) {
            // Tokens are split at blanks, so the relation needs them on both sides. "-1*x != 10/3"
            // gives the left side -1*x, whose star at index 2 leaves the factor -1, and the
            // constant 10/3.
            std::istringstream in(text);
            std::string lhs, rel, c;
            in >> lhs >> rel >> c;
            const size_t star = lhs.find('*');
            qorv_term t = star == std::string::npos ? x : a.times(lhs.substr(0, star).c_str(), x);
            const qorv_term k = a.num(c.c_str());
            if (rel == "=") return a.eq(t, k);
            if (rel == "!=") return a.lnot(a.eq(t, k));
            if (rel == "<") return qorv_make_lt(a.e, t, k);
            if (rel == "<=") return qorv_make_leq(a.e, t, k);
            // Whatever the tests above did not match is taken as >, so a new relation needs its
            // own case before this line.
            return rel == ">=" ? qorv_make_geq(a.e, t, k) : qorv_make_gt(a.e, t, k);
        };
        std::string trace;
        for (const std::string& text : row.assertions) {
            trace += text + "; ";
            qorv_term f{nullptr};
            // Folds the parts into a disjunction from the left. In "x < 5 | b" the separator is
            // found at 5, so the first part is "x < 5", and from moves past its three characters
            // to 8, where "b" starts.
            size_t from = 0;
            for (;;) {
                const size_t bar = text.find(" | ", from);
                const std::string part = text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
                const qorv_term t = part == "b" ? b : atom(part);
                f = f.repr == nullptr ? t : a.lor(f, t);
                if (bar == std::string::npos) break;
                from = bar + 3;
            }
            ASSERT_EQ(a.assert_(f), 0);
        }
        ASSERT_EQ(a.solve(), row.expected) << trace;
        if (row.expected == QORV_SAT) {
            // With one half of the equality lost the answer could still be QORV_SAT, so the value
            // is checked as well.
            EXPECT_EQ(a.value(x), 5) << trace;
        }
    }
}

// ---- random formulas ----------------------------------------------------------------

using Node = LinearNode<mpq_class>;

// One seeded generator supplies all draws, and the tests take their own choices from below() too.
// Adding or reordering a draw therefore changes everything drawn later in the same case.
class Gen : public LinearFormulaTree<mpq_class> {
public:
    Gen(uint32_t seed, int nvars) : rng(seed), nvars(nvars) {}
    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int p) { return below(100) < p; }

    int atom() {
        Node n;
        // The loop below collects k distinct variables, so k must not exceed nvars or it would
        // never end.
        const int k = 1 + below(std::min(3, nvars));
        std::vector<int> used;
        while (int(used.size()) < k) {
            const int v = below(nvars);
            if (std::find(used.begin(), used.end(), v) == used.end()) used.push_back(v);
        }
        // Zero is not among them, so each drawn variable really occurs. 1 fills three of the eight
        // places and -1 two.
        static const int nums[] = {1, -1, 2, -2, 3, 1, -1, 1};
        for (int v : used) {
            mpq_class a(nums[below(8)]);
            // Divides by 2, 3 or 4; -2 over 4 becomes -1/2, as GMP's division reduces its result.
            if (chance(25)) a /= 2 + below(3);
            n.terms.push_back({a, v});
        }
        // Relies on Rel having six values numbered from 0; one added there is not drawn until this
        // 6 grows.
        n.rel = Rel(below(6));
        n.c = mpq_class(below(21) - 10);
        if (chance(30)) n.c /= 2 + below(3);
        n.c.canonicalize();
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    }

    int formula(int depth) {
        // Depth 0 forces an atom and so ends the recursion; above it, 30 in 100 nodes stop early,
        // which gives branches of uneven height.
        if (depth == 0 || chance(30)) return atom();
        Node n;
        // NOT takes 15 in 100, and AND and OR share the rest evenly.
        n.kind = chance(15) ? Node::NOT : chance(50) ? Node::AND : Node::OR;
        const int kids = n.kind == Node::NOT ? 1 : 2 + below(2);
        // The recursive call appends to nodes and may move them, so n stays a local until its kids
        // are stored. A kid's index is thus always below its parent's.
        for (int i = 0; i < kids; i++) n.kids.push_back(formula(depth - 1));
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    }

    std::mt19937 rng;
    int nvars;
};

struct OptionSet {
    const char* deduction;
    const char* threshold;
    const char* dual_rail;
    const char* split_eq;
    const char* conservative;
};

// Case k uses row k modulo 7, so case 9 runs with row 2. Adding a row changes which options go
// with which formula.
const OptionSet option_sets[] = {
    {"2", "0", "off", "false", "0"},  {"0", "0", "off", "false", "0"},   {"3", "1", "off", "true", "0"},
    {"2", "1", "cnf", "false", "1"},  {"3", "0", "circuit", "false", "0"}, {"2", "0", "circuit", "true", "1"},
    {"0", "1", "cnf", "true", "0"},
};

// Each return value is checked, so a case cannot quietly run without an option it is meant to
// cover.
void set_options(LaEnv& a, const OptionSet& o) {
    EXPECT_EQ(qorv_set_option(a.e, "deduction", o.deduction), 0);
    EXPECT_EQ(qorv_set_option(a.e, "impl_expl_threshold", o.threshold), 0);
    EXPECT_EQ(qorv_set_option(a.e, "dual_rail", o.dual_rail), 0);
    EXPECT_EQ(qorv_set_option(a.e, "split_eq", o.split_eq), 0);
    EXPECT_EQ(qorv_set_option(a.e, "conservative_memory_usage", o.conservative), 0);
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

TEST(LinearArithmeticApi, RandomRealFormulasAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    OurAnswers ours(kBounds, "QF_LRA");
    const int cases = scaled(1500);
    std::vector<std::string> scripts;
    std::vector<int> answers;
    int sat = 0;
    for (int k = 0; k < cases; k++) {
        if (!begin_case(k)) continue;
        const OptionSet& o = option_sets[size_t(k) % (sizeof option_sets / sizeof option_sets[0])];
        // The formula seed and the variable count, 1 to 30, both come from k alone, so a case can
        // be rerun by itself. The count has its own generator and uses up none of g's draws.
        Gen g(uint32_t(42000 + k), 1 + int(std::mt19937(uint32_t(k))() % 30));
        LaEnv a(QORV_LRA, QORV_REAL);
        set_options(a, o);
        std::vector<qorv_term> vars;
        std::ostringstream script;
        for (int i = 0; i < g.nvars; i++) {
            const std::string name = "x" + std::to_string(i);
            vars.push_back(a.v(name.c_str()));
            script << "(declare-fun " << name << " () Real)\n";
        }
        std::vector<int> roots;
        const int n = 1 + g.below(6);
        for (int i = 0; i < n; i++) {
            roots.push_back(g.formula(3));
            // Term and text are made from the same root. They speak of the same variables only
            // because the names declared above are x plus the index, as text() writes them.
            ASSERT_EQ(a.assert_(g.term(a, vars, roots.back())), 0);
            script << "(assert " << g.text(roots.back()) << ")\n";
        }
        note_case(script.str());
        const int r = a.solve();
        ours.count(r);
        EXPECT_NE(r, -1) << "case " << k << "\n" << script.str();
        // Stored before the branch on r, so that answers[i], scripts[i] and z3's expected[i]
        // belong to the same formula.
        scripts.push_back(script.str());
        answers.push_back(r);
        if (r != QORV_SAT) continue;
        sat++;
        std::vector<mpq_class> values;
        // Some variables may occur in no atom; they get 0, which eval() never reads.
        for (qorv_term v : vars) values.push_back(a.value(v));
        for (int root : roots) EXPECT_TRUE(g.eval(root, values)) << "case " << k << "\n" << scripts.back();
    }
    const std::vector<std::string> expected = z3_check(scripts, kBounds, "QF_LRA");
    ASSERT_EQ(expected.size(), scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < scripts.size(); i++) {
        // Only two decided answers can disagree: -1 was already reported in the loop above, and
        // z3's unknown says nothing about ours.
        if (answers[i] == -1 || expected[i] == "unknown" || (expected[i] == "sat") == (answers[i] == QORV_SAT))
            continue;
        disagreements++;
        ADD_FAILURE() << "case " << i << ": " << answers[i] << ", z3 " << expected[i] << "\n" << scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    ours.check();
    std::printf("%d formulas, %d sat, %d disagreements\n", cases, sat, disagreements);
}

// Push, assert, pop and solve at random; each answer equals that of a fresh
// environment given the assertions still active.
TEST(LinearArithmeticApi, BacktrackSequencesMatchAFreshEnvironment) {
    const int cases = scaled(150);
    for (int k = 0; k < cases; k++) {
        if (!begin_case(k)) continue;
        const bool integer = k % 3 == 2;
        const qorv_theory theory = integer ? QORV_LIA : QORV_LRA;
        const qorv_type type = integer ? QORV_INT : QORV_REAL;
        Gen g(uint32_t(880000 + k), 2 + k % 5);
        LaEnv a(theory, type);
        std::vector<qorv_term> vars;
        for (int i = 0; i < g.nvars; i++) vars.push_back(a.v(("x" + std::to_string(i)).c_str()));
        // Mirrors the environment's backtrack stack: levels[0] holds what was asserted outside any
        // push. Only roots are dropped on a pop; the nodes stay in g, so indexes never shift.
        std::vector<std::vector<int>> levels(1);
        if (integer)
            for (int i = 0; i < g.nvars; i++) {
                Node lo, hi;
                // Boxes each integer variable between -6 and 6. The two atoms go into level 0,
                // which is never popped, so each integer solve has finitely many points to
                // consider.
                lo.terms = hi.terms = {{mpq_class(1), i}};
                lo.rel = R_GE;
                lo.c = -6;
                hi.rel = R_LE;
                hi.c = 6;
                for (Node* n : {&lo, &hi}) {
                    // Stored in the tree like generated atoms, so that term() for the fresh
                    // environment and eval() can reach them by index.
                    g.nodes.push_back(*n);
                    levels[0].push_back(int(g.nodes.size()) - 1);
                    ASSERT_EQ(a.assert_(g.term(a, vars, levels[0].back())), 0);
                }
            }
        for (int step = 0; step < 12; step++) {
            // 0 and 1 push, 2 and 3 pop, 4 to 7 assert, 8 and 9 solve. With no level to pop, 2 and
            // 3 fall through to the assertion.
            const int op = g.below(10);
            if (op < 2) {
                ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                levels.emplace_back();
            } else if (op < 4 && levels.size() > 1) {
                ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                levels.pop_back();
            } else if (op < 8) {
                levels.back().push_back(g.formula(2));
                ASSERT_EQ(a.assert_(g.term(a, vars, levels.back().back())), 0);
            } else {
                const int r = a.solve();
                // Gets the same variable names and the roots of all open levels, outermost first,
                // but none of the pushes and pops.
                LaEnv fresh(theory, type);
                std::vector<qorv_term> fvars;
                for (int i = 0; i < g.nvars; i++) fvars.push_back(fresh.v(("x" + std::to_string(i)).c_str()));
                for (const auto& level : levels)
                    for (int root : level) ASSERT_EQ(fresh.assert_(g.term(fresh, fvars, root)), 0);
                // State that outlives its pop would show here as a different answer.
                EXPECT_EQ(r, fresh.solve()) << "case " << k << " step " << step;
                if (r != QORV_SAT) continue;
                std::vector<mpq_class> values;
                // The model is taken from a, the environment with the history, not from the fresh
                // one.
                for (qorv_term v : vars) values.push_back(a.value(v));
                for (const auto& level : levels)
                    for (int root : level) EXPECT_TRUE(g.eval(root, values)) << "case " << k << " step " << step;
            }
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
