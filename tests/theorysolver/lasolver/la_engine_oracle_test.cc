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

#include <cstdlib>
#include <random>
#include <sstream>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "la_solver_kit.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "support/proof_leaves.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/lasolver/la_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {

enum Rel { R_LT, R_LE, R_EQ, R_NE, R_GE, R_GT };
const char* const smt_rel[] = {"<", "<=", "=", "=", ">=", ">"};

struct Atom {
    std::vector<std::pair<mpq_class, int>> terms;  // coefficient, variable
    Rel rel = R_LE;
    mpq_class c;
    Term* term = nullptr;
};

struct Literal {
    int atom = -1;    // index into the atoms, or -1 for a Boolean variable
    int boolean = 0;  // the Boolean variable when atom is -1
    bool negated = false;
};
using Clause = std::vector<Literal>;

struct Config {
    int deduction;
    int threshold;
    int dual_rail;
    bool split_eq;
    bool conservative;
    bool proof;
};

std::string number_text(const mpq_class& v) {
    mpz_class n = abs(v.get_num());
    std::string s = "(/ " + n.get_str() + ".0 " + v.get_den().get_str() + ".0)";
    return sgn(v) < 0 ? "(- " + s + ")" : s;
}

bool holds(const mpq_class& a, Rel r, const mpq_class& b) {
    switch (r) {
        case R_LT: return a < b;
        case R_LE: return a <= b;
        case R_EQ: return a == b;
        case R_NE: return a != b;
        case R_GE: return a >= b;
        case R_GT: return a > b;
    }
    return false;
}

class Problem {
public:
    Problem(uint32_t seed, const Config& cfg, bool integer) : rng(seed), config(cfg), integer(integer) {
        nvars = 2 + (chance(70) ? below(5) : below(29));
        nbools = below(3);
        options.tsolver = {integer ? "laz" : "la"};
        options.deduction = config.deduction;
        options.impl_expl_threshold = config.threshold;
        options.dual_rail = config.dual_rail;
        options.split_eq = config.split_eq;
        options.conservative_memory_usage = config.conservative ? 1 : 0;
        options.use_proof_logging = config.proof ? 1 : 0;
        options.print_model = true;
        for (int i = 0; i < nvars; i++) {
            const std::string name = "x" + std::to_string(i);
            DataType t(integer ? SimpleDataType::TYPE_INTEGER : SimpleDataType::TYPE_REAL, 0);
            f.declare_variable(name, t);
            vars.push_back(f.make_variable(name));
        }
        for (int i = 0; i < nbools; i++) {
            const std::string name = "p" + std::to_string(i);
            DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
            f.declare_variable(name, t);
            bools.push_back(f.make_variable(name));
        }
        engine.reset(new SmtSolver(options, &f));
    }

    int below(int n) { return int(rng() % uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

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
        Term* rhs = f.make_number(a.c);
        switch (a.rel) {
            case R_LT: return f.make_lt(sum, rhs);
            case R_LE: return f.make_leq(sum, rhs);
            case R_EQ:
            case R_NE: return f.make_equal(sum, rhs);
            case R_GE: return f.make_geq(sum, rhs);
            case R_GT: return f.make_gt(sum, rhs);
        }
        return nullptr;
    }

    int new_atom() {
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
        atoms.push_back(a);
        return int(atoms.size()) - 1;
    }

    Clause random_clause() {
        Clause c;
        const int len = 1 + below(3);
        for (int i = 0; i < len; i++) {
            Literal l;
            if (nbools > 0 && chance(15)) {
                l.boolean = below(nbools);
            } else {
                l.atom = atoms.empty() || chance(40) ? new_atom() : below(int(atoms.size()));
                if (l.atom < 0) continue;
            }
            l.negated = chance(35);
            c.push_back(l);
        }
        if (c.empty()) return random_clause();
        return c;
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

    Term* literal_term(const Literal& l) {
        Term* t = l.atom < 0 ? bools[size_t(l.boolean)] : atoms[size_t(l.atom)].term;
        const bool neg = l.negated != (l.atom >= 0 && atoms[size_t(l.atom)].rel == R_NE);
        return neg ? f.make_not(t) : t;
    }

    std::string literal_text(const Literal& l) {
        std::string t;
        if (l.atom < 0) {
            t = "p" + std::to_string(l.boolean);
        } else {
            const Atom& a = atoms[size_t(l.atom)];
            std::string sum = "(+ 0.0";
            for (const auto& [coeff, v] : a.terms) {
                const std::string x = "x" + std::to_string(v);
                sum += " (* " + number_text(coeff) + " " + (integer ? "(to_real " + x + ")" : x) + ")";
            }
            sum += ")";
            t = std::string("(") + smt_rel[a.rel] + " " + sum + " " + number_text(a.c) + ")";
            if (a.rel == R_NE) t = "(not " + t + ")";
        }
        return l.negated ? "(not " + t + ")" : t;
    }

    std::string script(const std::vector<const Clause*>& active) {
        std::ostringstream s;
        for (int i = 0; i < nvars; i++) s << "(declare-fun x" << i << " () " << (integer ? "Int" : "Real") << ")\n";
        for (int i = 0; i < nbools; i++) s << "(declare-fun p" << i << " () Bool)\n";
        for (const Clause* c : active) {
            s << "(assert (or";
            for (const Literal& l : *c) s << " " << literal_text(l);
            s << "))\n";
        }
        return s.str();
    }

    bool atom_value(const Atom& a, const std::vector<mpq_class>& values) {
        mpq_class sum = 0;
        for (const auto& [coeff, v] : a.terms) sum += coeff * values[size_t(v)];
        return holds(sum, a.rel, a.c);
    }

    // Every active clause holds under the model read back from the engine
    // (a variable without a value is in no constraint: any value, 0 here).
    void check_model(const std::vector<const Clause*>& active, const std::string& where) {
        SmtSolver& e = *engine;
        std::vector<mpq_class> values(static_cast<size_t>(nvars));
        for (int i = 0; i < nvars; i++) {
            Term* v = e.get_model_value(vars[size_t(i)]);
            if (v == nullptr) continue;
            ASSERT_EQ(v->get_kind(), Term::TERM_NUMBER) << where;
            values[size_t(i)] = *v->to_number();
            if (integer) {
                EXPECT_EQ(values[size_t(i)].get_den(), 1) << where << " x" << i;
            }
        }
        for (const Clause* c : active) {
            bool sat = false;
            for (const Literal& l : *c) {
                bool truth = false;
                if (l.atom < 0) {
                    Term* b = e.get_model_value(bools[size_t(l.boolean)]);
                    truth = b != nullptr && b->get_kind() == Term::TERM_TRUE;
                } else {
                    truth = atom_value(atoms[size_t(l.atom)], values);
                }
                sat = sat || truth != l.negated;
            }
            EXPECT_TRUE(sat) << where << ": clause " << script({c}) << " false in the model";
        }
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

    std::mt19937 rng;
    Config config;
    bool integer;
    int nvars = 0;
    int nbools = 0;
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::vector<Term*> vars, bools;
    std::vector<Atom> atoms;
    int leaves_replayed = 0;
};

struct Query {
    int problem;
    int step;
    std::string script;
    bool answer;
};

void run_oracle(const std::vector<Config>& configs, int cases, uint32_t seed0, bool integer) {
    std::vector<Query> queries;
    int replayed = 0;
    for (int k = 0; k < cases; k++) {
        const Config& cfg = configs[size_t(k) % configs.size()];
        Problem p(seed0 + uint32_t(k), cfg, integer);
        SmtSolver& e = *p.engine;
        std::vector<std::vector<Clause>> frames(1);
        if (integer) {
            for (Clause& c : p.box_clauses()) {
                e.add_clause({p.literal_term(c[0])}, false, true);
                frames[0].push_back(c);
            }
        }
        std::vector<Term*> guards;
        const int steps = 2 + p.below(4);
        const bool frames_on = !cfg.proof;
        for (int s = 0; s < steps; s++) {
            const int op = p.below(10);
            if (frames_on && op < 3) {
                const std::string g = "g" + std::to_string(k) + "_" + std::to_string(s);
                DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
                p.f.declare_variable(g, t);
                guards.push_back(p.f.make_variable(g));
                frames.emplace_back();
            } else if (frames_on && op < 5 && !guards.empty()) {
                e.add_clause({p.f.make_not(guards.back())}, false, true);
                guards.pop_back();
                frames.pop_back();
            }
            const int add = 1 + p.below(2 + std::min(p.nvars, 12));
            for (int i = 0; i < add; i++) {
                Clause c = p.random_clause();
                std::vector<Term*> terms;
                for (const Literal& l : c) terms.push_back(p.literal_term(l));
                if (!guards.empty()) terms.push_back(p.f.make_not(guards.back()));
                e.add_clause(terms, false, true);
                frames.back().push_back(c);
            }
            std::vector<const Clause*> active;
            for (const auto& frame : frames)
                for (const Clause& c : frame) active.push_back(&c);
            const std::string where = "case " + std::to_string(k) + " step " + std::to_string(s);
            bool answer = false;
            try {
                answer = e.solve(guards);
            } catch (TheorySolver::ExceptionIncomplete&) {
                ADD_FAILURE() << where << ": incomplete";
                break;
            }
            queries.push_back({k, s, p.script(active), answer});
            if (answer) {
                p.check_model(active, where);
            } else if (cfg.proof) {
                EXPECT_NE(e.unsat_proof, nullptr) << where;
                if (e.unsat_proof != nullptr) {
                    EXPECT_TRUE(proof::check(e.unsat_proof, nullptr, &e)) << where;
                    p.check_la_leaves(e.unsat_proof, where);
                }
                break;
            } else if (guards.empty()) {
                break;
            }
        }
        replayed += p.leaves_replayed;
    }
    std::vector<std::string> scripts;
    for (const Query& q : queries) scripts.push_back(q.script);
    const std::vector<std::string> expected = z3_check(scripts, "ALL", 5000);
    ASSERT_EQ(expected.size(), scripts.size());
    int disagreements = 0, unknown = 0, sat = 0;
    for (size_t i = 0; i < queries.size(); i++) {
        const Query& q = queries[i];
        sat += q.answer ? 1 : 0;
        if (expected[i] == "unknown") {
            unknown++;
            continue;
        }
        if ((expected[i] == "sat") != q.answer) {
            disagreements++;
            ADD_FAILURE() << "case " << q.problem << " step " << q.step << ": " << (q.answer ? "sat" : "unsat")
                          << ", z3 " << expected[i] << "\n"
                          << q.script;
        }
    }
    EXPECT_EQ(disagreements, 0);
    std::printf("%zu queries (%d sat), %d z3 unknown, %d arithmetic proof leaves replayed\n", queries.size(), sat,
                unknown, replayed);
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

}  // namespace
}  // namespace qorv::test
