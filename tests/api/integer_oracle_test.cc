// Random QF_LIA through the C API (QORV_LIA) against z3: boxed problems with
// Boolean structure, problems whose rational relaxation is feasible but that
// have no integer solution (parity sums, strips, pairs the elimination must
// combine), equality-heavy systems (boxed and unbounded) and push/pop
// sequences. Every SAT model is integral and satisfies the active formulas
// by exact evaluation; every conflict the integer solver hands to the engine
// is unsatisfiable for z3; undecided answers are counted.
#include <gmpxx.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

#include "api_kit.h"
#include "drawn_cases.h"
#include "linear_formula_tree.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"
#include "support/test_scale.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/eulersolver/euler_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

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
        const long c = between(-max_const, max_const);
        return atom(terms, Rel(below(6)), c);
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
            for (int v : distinct_vars(2 + below(std::min(3, nvars - 1)))) {
                const long sign = chance(50) ? 2 : -2;
                terms.push_back({sign * between(1, 3), v});
            }
            const long even = 2 * between(-5, 5);
            roots.push_back(atom(terms, R_EQ, even + (chance(85) ? 1 : 0)));
        } else if (kind == 1) {  // 1 <= m (x - y) <= m - 1
            const long m = between(2, 4);
            const std::vector<int> v = distinct_vars(2);
            std::vector<std::pair<long, int>> terms{{m, v[0]}, {-m, v[1]}};
            if (chance(40)) {
                const long c = m * between(1, 2);
                terms.push_back({c, (v[1] + 1 + below(nvars - 1)) % nvars});
            }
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
    // 3 to 8 equalities, coefficients up to 30, 4 to 12 variables; boxed
    // at 50 or unbounded.
    void equality_heavy(bool boxed) {
        nvars = 4 + below(9);
        if (boxed) box(50);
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

// The formulas of a few cases of every family, for the draws' fingerprint.
std::string drawn_integer_cases() {
    std::string t;
    for (int k = 0; k < 40; k++) {
        IntGen g(uint32_t(731000 + k));
        if (k % 4 == 0) g.bounded();
        if (k % 4 == 1) g.relaxation_feasible();
        if (k % 4 == 2) g.equality_heavy(true);
        if (k % 4 == 3) g.equality_heavy(false);
        for (int r : g.roots) t += g.text(r) + "\n";
    }
    return t;
}
const RegisterDrawnCases kDrawnIntegerCases("integer oracle (IntGen)", 0x8f084b85e275bc5full, drawn_integer_cases);

// Stands between "laz" and its integer solver and writes down, as an
// SMT-LIB 2 conjunction, every conflict the integer solver hands over.
class ConflictRecorder : public TheorySolver {
public:
    ConflictRecorder(std::unique_ptr<TheorySolver> inner, SmtSolver& engine, std::vector<std::string>* out)
        : inner(std::move(inner)), engine(engine), out(out) {}
    std::string get_name() const override { return inner->get_name(); }
    void tell_atoms(const std::vector<Term*>& atoms) override { inner->tell_atoms(atoms); }
    void tell_interface_equalities(const std::vector<Term*>& atoms) override {
        inner->tell_interface_equalities(atoms);
    }
    void push_backtrack_point() override { inner->push_backtrack_point(); }
    void goto_backtrack_point(int level) override { inner->goto_backtrack_point(level); }
    int push_constraints(const std::vector<Lit>& lits) override { return inner->push_constraints(lits); }
    bool check(bool approx) override { return inner->check(approx); }
    Term* get_model_value(Term* t) override { return inner->get_model_value(t); }
    bool is_fully_incremental() const override { return inner->is_fully_incremental(); }
    void get_conflict_set(std::vector<Lit>* lits) override {
        inner->get_conflict_set(lits);
        std::string text = "(and true";
        for (Lit l : *lits) {
            const std::string atom = smt2_term(engine.var_to_atom[size_t(var(l))]);
            text += sign(l) ? " (not " + atom + ")" : " " + atom;
        }
        out->push_back(text + ")");
    }

private:
    std::unique_ptr<TheorySolver> inner;
    SmtSolver& engine;
    std::vector<std::string>* out;
};

// Builds "laz" with a ConflictRecorder in front of its integer solver.
class RecordingFactory : public TheorySolverFactory {
public:
    explicit RecordingFactory(std::vector<std::string>* out) : out(out) {}
    TheorySolver* operator()(SmtSolver& engine) override {
        auto* laz = new LaZSolver2Interface(engine);
        laz->euler = std::make_unique<ConflictRecorder>(std::move(laz->euler), engine, out);
        return laz;
    }

private:
    std::vector<std::string>* out;
};

// Stands the recording factory in for "laz" while it lives.
class RecordingLaz {
public:
    explicit RecordingLaz(std::vector<std::string>* out)
        : kept(the_theory_solver_manager().replace_factory("laz", new RecordingFactory(out))) {}
    ~RecordingLaz() { delete the_theory_solver_manager().replace_factory("laz", kept); }
    RecordingLaz(const RecordingLaz&) = delete;
    RecordingLaz& operator=(const RecordingLaz&) = delete;

private:
    TheorySolverFactory* kept;
};

// The "laz" solver of the environment's engine.
LaZSolverBase* laz_of(ApiEnv& a) {
    for (TheorySolver* t : a.env().solver->theory_solvers)
        if (auto* laz = dynamic_cast<LaZSolverBase*>(t)) return laz;
    return nullptr;
}

// The conflicts the integer solver behind "laz" found so far.
int integer_conflicts(ApiEnv& a) {
    if (LaZSolverBase* laz = laz_of(a))
        if (auto* euler = dynamic_cast<LaZSolver2Interface*>(laz))
            if (euler->integer_solver != nullptr) return euler->integer_solver->front_end().unsat_count;
    return 0;
}

// z3 decides all of these scripts today; "laz" leaves none undecided.
const OracleBounds kBounds = OracleBounds::decided(0.95).allow(Unknown::integer_budget, 0.02);

// One random case: a family's formulas asserted through the C API (the
// push/pop family asserts them a few at a time between pushes and pops);
// every solve becomes one z3 script of the formulas active at that point.
struct OracleRun {
    std::vector<std::string> scripts, conflicts;
    std::vector<int> answers, families;
    int sat[5] = {0, 0, 0, 0, 0}, undecided[5] = {0, 0, 0, 0, 0}, integer[5] = {0, 0, 0, 0, 0};
    OurAnswers ours{kBounds, "QF_LIA laz"};

    void run_case(int k) {
        const int family = k % 5;
        IntGen g(uint32_t(731000 + k));
        if (family == 0) g.bounded();
        if (family == 1) g.relaxation_feasible();
        if (family == 2) g.equality_heavy(true);
        if (family == 3) g.equality_heavy(false);
        if (family == 4) g.bounded();
        ApiEnv a;
        ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
        std::vector<qorv_term> vars;
        std::string declarations;
        for (int i = 0; i < g.nvars; i++) {
            const std::string name = "x" + std::to_string(i);
            vars.push_back(a.var(name.c_str(), QORV_INT));
            declarations += "(declare-fun " + name + " () Int)\n";
        }
        // Frames of active roots; push/pop only in the last family.
        std::vector<std::vector<int>> frames(1);
        auto solve_and_check = [&]() {
            std::string script = declarations;
            for (const auto& frame : frames)
                for (int root : frame) script += "(assert " + g.text(root) + ")\n";
            note_case(script);
            const int r = a.solve();
            scripts.push_back(script);
            answers.push_back(r);
            families.push_back(family);
            ours.count(r, Unknown::integer_budget);
            if (r == -1) undecided[family]++;
            if (r != QORV_SAT) return;
            sat[family]++;
            std::vector<mpz_class> values;
            for (qorv_term v : vars) {
                const qorv_term t = qorv_get_model_value(a.e, v);
                mpq_class q = t.repr == nullptr ? mpq_class(0) : mpq_class(repr(t));
                q.canonicalize();
                ASSERT_EQ(q.get_den(), 1) << "case " << k << "\n" << script;
                values.push_back(q.get_num());
            }
            for (const auto& frame : frames)
                for (int root : frame) EXPECT_TRUE(g.eval(root, values)) << "case " << k << "\n" << script;
        };
        if (family != 4) {
            for (int root : g.roots) {
                ASSERT_EQ(a.assert_(g.term(a, vars, root)), 0);
                frames.back().push_back(root);
            }
            solve_and_check();
        } else {
            for (size_t i = 0; i < g.roots.size(); i++) {
                if (frames.size() > 1 && g.chance(30)) {
                    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                    frames.pop_back();
                }
                if (g.chance(60)) {
                    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                    frames.emplace_back();
                }
                ASSERT_EQ(a.assert_(g.term(a, vars, g.roots[i])), 0);
                frames.back().push_back(g.roots[i]);
                if (g.chance(50)) solve_and_check();
            }
            solve_and_check();
            while (frames.size() > 1) {
                ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                frames.pop_back();
                solve_and_check();
            }
        }
        integer[family] += integer_conflicts(a);
    }
};

TEST(IntegerOracle, RandomIntegerFormulasAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    const char* const family_names[] = {"bounded", "relaxation-feasible", "equality-heavy", "equality-heavy unbounded",
                                        "push/pop"};
    const int cases = scaled(150);
    OracleRun run;
    RecordingLaz recording(&run.conflicts);
    for (int k = 0; k < cases; k++) {
        // Case 207 (reached from scale 3) is a bounded system of five
        // equalities over ten variables: about 20 s of branch and bound
        // under the search's restart schedule (82,000 decisions).
        if (!begin_case(k, k == 207 ? 60 : 0)) continue;
        run.run_case(k);
        if (HasFatalFailure()) return;
    }
    const std::vector<std::string> expected = z3_check(run.scripts, kBounds, "QF_LIA", 3000);
    ASSERT_EQ(expected.size(), run.scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < run.scripts.size(); i++) {
        if (run.answers[i] == -1 || expected[i] == "unknown") continue;
        if ((expected[i] == "sat") == (run.answers[i] == QORV_SAT)) continue;
        disagreements++;
        ADD_FAILURE() << "solve " << i << ": " << run.answers[i] << ", z3 " << expected[i] << "\n" << run.scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    // Each conflict is a conjunction over the formula's variables, which
    // every script declares alike (x0 .. x11 at most).
    std::string all_vars;
    for (int i = 0; i < 12; i++) all_vars += "(declare-fun x" + std::to_string(i) + " () Int)\n";
    std::vector<std::string> conflict_scripts;
    for (const std::string& c : run.conflicts) conflict_scripts.push_back(all_vars + "(assert " + c + ")\n");
    const std::vector<std::string> refuted = z3_check(conflict_scripts, kBounds, "ALL", 3000);
    ASSERT_EQ(refuted.size(), conflict_scripts.size());
    for (size_t i = 0; i < refuted.size(); i++)
        EXPECT_NE(refuted[i], "sat") << "integer conflict " << i << " is satisfiable:\n" << run.conflicts[i];
    for (int f = 0; f < 5; f++)
        std::printf("%s: %d sat, %d undecided, %d integer-solver conflicts\n", family_names[f], run.sat[f],
                    run.undecided[f], run.integer[f]);
    std::printf("%d formulas, %zu solves, %d disagreements, %zu integer conflicts re-solved\n", cases,
                run.scripts.size(), disagreements, run.conflicts.size());
    run.ours.check();
    // The integer solver, not only branch and bound, refutes the problems
    // whose relaxation is feasible.
    if (cases >= 30) {
        EXPECT_GT(run.integer[1], 0);
        EXPECT_GT(run.integer[2], 0);
        EXPECT_GT(run.integer[3], 0);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
