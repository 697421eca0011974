// The theory solvers "la" and "laz" inside the engine against z3 on random
// problems: clauses over atoms sum a_i x_i rel c (one to three terms, small
// rational coefficients, all relations) and Boolean variables, added in
// steps with push and pop (a guard variable per open frame, assumed true;
// popping asserts its negation). Real problems go to "la"; integer problems
// (every variable boxed) to "laz" with the cut ratio unset, 2 or -1. Every
// answer is compared with z3; every model is evaluated exactly on the active
// clauses (integral for integer problems); in proof mode every refutation
// goes through the proof checker and every linear-arithmetic leaf of it is
// replayed as a sum of bound distances. The engine options vary over the
// cases: deduction level, lazy explanation threshold, dual rail, split_eq,
// conservative memory usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "la_solver_kit.h"
#include "support/arith_engine_oracle.h"
#include "support/proof_leaves.h"
#include "support/test_scale.h"
#include "theorysolver/lasolver/la_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Atom {
    std::vector<std::pair<mpq_class, int>> terms;  // coefficient, variable
    Rel rel = R_LE;
    mpq_class c;
    Term* term = nullptr;
};

struct Config {
    int deduction;
    int threshold;
    int dual_rail;
    bool split_eq;
    bool conservative;
    bool proof;
};

class Problem : public ArithProblem<Atom> {
public:
    Problem(uint32_t seed, const Config& cfg, bool integer_problem) : ArithProblem(seed) {
        integer = integer_problem;
        nvars = 2 + (chance(70) ? below(5) : below(29));
        nbools = below(3);
        options.tsolver = {integer ? "laz" : "la"};
        options.deduction = cfg.deduction;
        options.impl_expl_threshold = cfg.threshold;
        options.dual_rail = cfg.dual_rail;
        options.split_eq = cfg.split_eq;
        options.conservative_memory_usage = cfg.conservative ? 1 : 0;
        options.use_proof_logging = cfg.proof ? 1 : 0;
        options.print_model = true;
        make_engine();
    }

    mpq_class coefficient() {
        static const int nums[] = {1, -1, 2, -2, 3, -3, 1, -1, 1, 2};
        mpq_class a(nums[below(10)]);
        if (!integer && chance(25)) a /= 2 + below(2);
        return a;
    }

    mpq_class constant() {
        mpq_class c(below(21) - 10);
        if (chance(integer ? 10 : 30)) c /= 2 + below(3);
        c.canonicalize();
        return c;
    }

    Term* make_atom(const Atom& a) {
        Term* sum = nullptr;
        for (const auto& [coeff, v] : a.terms) {
            Term* x = vars[size_t(v)];
            Term* t = coeff == 1 ? x : f.make_times(f.make_number(coeff), x);
            sum = sum == nullptr ? t : f.make_plus(sum, t);
        }
        return make_relation(f, sum, a.rel, f.make_number(a.c));
    }

    int new_atom() override {
        Atom a;
        const int n = 1 + below(std::min(3, nvars));
        std::vector<int> used;
        while (int(used.size()) < n) {
            const int v = below(nvars);
            if (std::find(used.begin(), used.end(), v) == used.end()) used.push_back(v);
        }
        for (int v : used) a.terms.push_back({coefficient(), v});
        a.rel = Rel(below(6));
        a.c = constant();
        a.term = make_atom(a);
        if (a.term->is_boolean_constant()) return -1;
        return add_atom(a);
    }

    // -box <= x <= box for every variable of an integer problem.
    std::vector<Clause> box_clauses() {
        std::vector<Clause> out;
        const int box = 3 + below(8);
        for (int v = 0; v < nvars; v++)
            for (Rel r : {R_GE, R_LE}) {
                Atom a;
                a.terms = {{mpq_class(1), v}};
                a.rel = r;
                a.c = r == R_GE ? -box : box;
                a.term = make_atom(a);
                atoms.push_back(a);
                out.push_back({Literal{int(atoms.size()) - 1, 0, false}});
            }
        return out;
    }

    std::string atom_text(const Atom& a) override {
        std::string sum = "(+ 0.0";
        for (const auto& [coeff, v] : a.terms) sum += " (* " + number_text(coeff) + " " + var_text(v) + ")";
        sum += ")";
        return std::string("(") + smt_rel[a.rel] + " " + sum + " " + number_text(a.c) + ")";
    }

    std::vector<Clause> step_clauses(int, int) override {
        std::vector<Clause> out;
        const int add = 1 + below(2 + std::min(nvars, 12));
        for (int i = 0; i < add; i++) out.push_back(random_clause());
        return out;
    }

    void check_refutation(proof::InferenceRule* root, const std::string& where) override {
        check_la_leaves(root, where);
    }

    bool atom_value(const Atom& a, const std::vector<mpq_class>& values) override {
        mpq_class sum = 0;
        for (const auto& [coeff, v] : a.terms) sum += coeff * values[size_t(v)];
        return holds(sum, a.rel, a.c);
    }

    // The adapter's rows and told atoms as a system of the simplex kit.
    lasolver::kit::System system_of(LaSolverInterface& la) {
        namespace kit = lasolver::kit;
        kit::System sys;
        for (int s : la.constraint_mapper.get_all_equation_vars()) {
            kit::Row r{s, {}};
            for (const auto& e : la.constraint_mapper.get_equation(s)->get_entries())
                if (e.var != s) r.terms.push_back({kit::to_mpq(e.coeff), e.var});
            sys.rows.push_back(r);
        }
        for (const auto& [id, c] : la.solver->constraints) {
            kit::Atom a;
            a.id = id;
            a.var = c.var;
            a.kind = c.kind();
            a.c = kit::to_mpq(c.bound.get_x());
            a.delta = int(kit::to_mpq(c.bound.get_k()).get_num().get_si());
            sys.atoms.push_back(a);
        }
        sys.num_vars = la.term_mapper.next_var_id;
        return sys;
    }

    // Every linear-arithmetic leaf of the refutation replays.
    void check_la_leaves(proof::InferenceRule* root, const std::string& where) {
        if (engine->theory_solvers.empty()) return;  // refuted before any theory solver was made
        auto* la = dynamic_cast<LaSolverInterface*>(engine->theory_solvers[0]);
        if (la == nullptr) return;
        const lasolver::kit::System sys = system_of(*la);
        for_each_proof_leaf(root, [&](proof::InferenceRule* leaf) {
            auto* contra = dynamic_cast<proof::ContraRule*>(leaf);
            if (contra == nullptr || contra->solver != la) return;
            proof::InferenceRule* r = contra->theory_proof;
            EXPECT_NE(r, nullptr) << where << ": an arithmetic leaf without proof";
            if (auto* imp = dynamic_cast<lasolver::LaCombImpRule*>(r)) {
                EXPECT_TRUE(lasolver::kit::implication_proof_holds(sys, imp->constraint_id, r)) << where;
                leaves_replayed++;
            } else if (dynamic_cast<lasolver::LaInferenceRule*>(r) != nullptr) {
                EXPECT_TRUE(lasolver::kit::proof_refutes(sys, r)) << where;
                leaves_replayed++;
            }
        });
    }

    int leaves_replayed = 0;
};

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

void run_oracle(const std::vector<Config>& configs, int cases, uint32_t seed0, bool integer) {
    std::vector<OracleQuery> queries;
    // Boxed integer problems: branch and bound ends within its budget.
    OurAnswers ours(kBounds, integer ? "laz" : "la");
    int replayed = 0;
    for (int k = 0; k < cases; k++) {
        const Config& cfg = configs[size_t(k) % configs.size()];
        Problem p(seed0 + uint32_t(k), cfg, integer);
        const std::vector<Clause> boxes = integer ? p.box_clauses() : std::vector<Clause>{};
        run_oracle_steps(p, k, cfg.proof, boxes, queries, ours);
        replayed += p.leaves_replayed;
    }
    const OracleTotals t = compare_with_z3(queries, integer ? "laz" : "la", kBounds, 5000);
    ours.check();
    std::printf("%d queries (%d sat), %d z3 unknown, %d arithmetic proof leaves replayed\n", t.queries, t.sat,
                t.unknown, replayed);
}

std::vector<Config> configs(bool proof) {
    std::vector<Config> out;
    for (int d : {0, 2, 3})
        for (int t : {0, 1})
            for (int dual : {0, 1, 2})
                for (bool split : {false, true}) out.push_back({d, t, dual, split, !proof && (d + t + dual) % 2 == 1, proof});
    return out;
}

TEST(LaEngineOracle, RealProblemsAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(configs(false), scaled(800), 7000, false);
}

TEST(LaEngineOracle, RealRefutationsCheckAndReplay) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(configs(true), scaled(400), 170000, false);
}

// The cut ratio is read when the solver is made: set around each run.
TEST(LaEngineOracle, BoxedIntegerProblemsAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    struct Ratio {
        const char* value;
        uint32_t seed;
    };
    for (const Ratio& r : {Ratio{nullptr, 300000}, Ratio{"2", 400000}, Ratio{"-1", 500000}}) {
        SCOPED_TRACE(r.value ? r.value : "unset");
        if (r.value)
            setenv("QORV_LA_BRANCH_CUT_RATIO", r.value, 1);
        else
            unsetenv("QORV_LA_BRANCH_CUT_RATIO");
        run_oracle(configs(false), scaled(250), r.seed, true);
    }
    unsetenv("QORV_LA_BRANCH_CUT_RATIO");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
