// The theory solver "dl" inside the engine against z3 on random QF_IDL and
// QF_RDL problems: clauses over difference atoms (all relations, bounds,
// integer, decimal and fractional constants) and Boolean variables, added in
// steps with push and pop (a guard variable per open frame, assumed true;
// popping asserts its negation). Every answer is compared with z3; every
// model is evaluated exactly on the active clauses; every refutation in
// proof mode goes through the proof checker. The engine options vary over
// the cases: deduction level, lazy explanation threshold, split_eq,
// incremental or not (which picks long, mpz_class, scaled long or DNumber).
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {

enum Rel { R_LT, R_LE, R_EQ, R_NE, R_GE, R_GT };
const char* const smt_rel[] = {"<", "<=", "=", "=", ">=", ">"};

// lhs rel rhs with lhs, rhs one of: x - y, x, y + c, c (shape).
struct Atom {
    int x = -1, y = -1;
    Rel rel = R_LE;
    mpq_class c;
    int shape = 0;  // 0: x - y rel c; 1: x rel c; 2: y + c rel x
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
    bool split_eq;
    bool incremental;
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
    Problem(uint32_t seed, const Config& cfg) : rng(seed), config(cfg) {
        integer = chance(50);
        nvars = 3 + (chance(80) ? below(6) : below(28));
        nbools = below(3);
        big = integer && chance(10);
        options.tsolver = {"dl"};
        options.incr_tsolvers = config.incremental;
        options.deduction = config.deduction;
        options.impl_expl_threshold = config.threshold;
        options.split_eq = config.split_eq;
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

    mpq_class constant() {
        if (big && chance(30)) return mpq_class(long(rng() % 4000000000u) - 2000000000L) * 3;
        mpq_class c(below(21) - 10);
        const int kind = below(10);
        if (kind == 7) c = mpq_class(below(2001) - 1000, 100);  // decimal
        if (kind == 8) c = mpq_class(below(41) - 20, 3);        // fractional
        if (kind == 9) c = mpq_class(below(41) - 20, 7);
        c.canonicalize();
        return c;
    }

    Term* make_atom(Atom& a) {
        Term* x = vars[size_t(a.x)];
        Term* lhs;
        Term* rhs;
        if (a.shape == 0) {
            lhs = f.make_minus(x, vars[size_t(a.y)]);
            rhs = f.make_number(a.c);
        } else if (a.shape == 1) {
            lhs = x;
            rhs = f.make_number(a.c);
        } else {
            lhs = f.make_plus(vars[size_t(a.y)], f.make_number(a.c));
            rhs = x;
        }
        switch (a.rel) {
            case R_LT: return f.make_lt(lhs, rhs);
            case R_LE: return f.make_leq(lhs, rhs);
            case R_EQ:
            case R_NE: return f.make_equal(lhs, rhs);
            case R_GE: return f.make_geq(lhs, rhs);
            case R_GT: return f.make_gt(lhs, rhs);
        }
        return nullptr;
    }

    int new_atom() {
        Atom a;
        a.x = below(nvars);
        a.y = below(nvars - 1);
        if (a.y >= a.x) a.y++;
        a.rel = Rel(below(6));
        a.shape = chance(20) ? 1 : chance(15) ? 2 : 0;
        a.c = constant();
        // The sum y + c stays integral over the integers.
        if (a.shape == 2 && integer && a.c.get_den() != 1) a.shape = 0;
        a.term = make_atom(a);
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
            }
            l.negated = chance(35);
            c.push_back(l);
        }
        return c;
    }

    Term* literal_term(const Literal& l) {
        Term* t = l.atom < 0 ? bools[size_t(l.boolean)] : atoms[size_t(l.atom)].term;
        const bool neg = l.negated != (l.atom >= 0 && atoms[size_t(l.atom)].rel == R_NE);
        return neg ? f.make_not(t) : t;
    }

    std::string side_text(const Atom& a, bool left) {
        auto v = [&](int i) {
            const std::string n = "x" + std::to_string(i);
            return integer ? "(to_real " + n + ")" : n;
        };
        if (a.shape == 0) return left ? "(- " + v(a.x) + " " + v(a.y) + ")" : number_text(a.c);
        if (a.shape == 1) return left ? v(a.x) : number_text(a.c);
        return left ? "(+ " + v(a.y) + " " + number_text(a.c) + ")" : v(a.x);
    }

    std::string literal_text(const Literal& l) {
        std::string t;
        if (l.atom < 0) {
            t = "p" + std::to_string(l.boolean);
        } else {
            const Atom& a = atoms[size_t(l.atom)];
            t = std::string("(") + smt_rel[a.rel] + " " + side_text(a, true) + " " + side_text(a, false) + ")";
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
        const mpq_class& x = values[size_t(a.x)];
        if (a.shape == 0) return holds(x - values[size_t(a.y)], a.rel, a.c);
        if (a.shape == 1) return holds(x, a.rel, a.c);
        return holds(values[size_t(a.y)] + a.c, a.rel, x);
    }

    // Every active clause holds under the model read back from the engine. A
    // variable without a value occurs in no constraint the solver keeps
    // (only in atoms whose truth is fixed by rounding): any value, 0 here.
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

    std::mt19937 rng;
    Config config;
    bool integer = true;
    bool big = false;
    int nvars = 0;
    int nbools = 0;
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::vector<Term*> vars, bools;
    std::vector<Atom> atoms;
};

// One recorded query: the clauses active at it, the engine's answer.
struct Query {
    int problem;
    int step;
    std::string script;
    bool answer;
};

void run_oracle(const std::vector<Config>& configs, int cases, uint32_t seed0) {
    std::vector<Query> queries;
    for (int k = 0; k < cases; k++) {
        const Config& cfg = configs[size_t(k) % configs.size()];
        Problem p(seed0 + uint32_t(k), cfg);
        SmtSolver& e = *p.engine;
        // Frames: the clauses of each open push, the guard of each.
        std::vector<std::vector<Clause>> frames(1);
        std::vector<Term*> guards;
        const int steps = 2 + p.below(4);
        // Proofs come from refutations without assumptions: no push then.
        const bool frames_on = !cfg.proof;
        for (int s = 0; s < steps; s++) {
            const int op = p.below(10);
            if (frames_on && op < 3) {
                const std::string g = "g" + std::to_string(k) + "_" + std::to_string(s);
                DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
                p.f.declare_variable(g, t);
                guards.push_back(p.f.make_variable(g));
                frames.emplace_back();
            } else if (frames_on && op < 5 && guards.size() > 0) {
                e.add_clause({p.f.make_not(guards.back())}, false, true);
                guards.pop_back();
                frames.pop_back();
            }
            const int add = 1 + p.below(2 + p.nvars);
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
                }
                break;  // stays unsat
            } else if (guards.empty()) {
                break;
            }
        }
    }
    std::vector<std::string> scripts;
    for (const Query& q : queries) scripts.push_back(q.script);
    const std::vector<std::string> expected = z3_check(scripts, "ALL", 2000);
    ASSERT_EQ(expected.size(), scripts.size());
    int disagreements = 0, unknown = 0;
    for (size_t i = 0; i < queries.size(); i++) {
        const Query& q = queries[i];
        if (expected[i] == "unknown") {
            unknown++;
            continue;
        }
        if ((expected[i] == "sat") != q.answer) {
            disagreements++;
            ADD_FAILURE() << "case " << q.problem << " step " << q.step << ": dl " << (q.answer ? "sat" : "unsat")
                          << ", z3 " << expected[i] << "\n"
                          << q.script;
        }
    }
    EXPECT_EQ(disagreements, 0);
    int sat = 0;
    for (const Query& q : queries) sat += q.answer ? 1 : 0;
    ::testing::Test::RecordProperty("queries", int(queries.size()));
    ::testing::Test::RecordProperty("sat", sat);
    ::testing::Test::RecordProperty("z3_unknown", unknown);
}

std::vector<Config> all_configs(bool incremental, bool proof) {
    std::vector<Config> out;
    for (int d = 0; d <= 3; d++)
        for (int t : {0, 1, 3})
            for (bool split : {false, true}) out.push_back({d, t, split, incremental, proof});
    return out;
}

TEST(DlEngineOracle, IncrementalAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(all_configs(true, false), scaled(600), 1000);
}

TEST(DlEngineOracle, NonIncrementalAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(all_configs(false, false), scaled(300), 500000);
}

TEST(DlEngineOracle, ProofModeRefutationsCheck) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(all_configs(true, true), scaled(300), 900000);
}

// With incr_tsolvers off the engine replaces the solver when atoms arrive;
// the proof still needs the reasons of what the old one implied lazily.
TEST(DlEngineOracle, NonIncrementalProofModeRefutationsCheck) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(all_configs(false, true), scaled(300), 1300000);
}

}  // namespace
}  // namespace qorv::test
