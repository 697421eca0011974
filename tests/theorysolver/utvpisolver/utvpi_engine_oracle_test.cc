// The theory solver "utvpi" inside the engine against z3 on random UTVPI
// problems: clauses over atoms ±x ± y rel c and ±x rel c (all six
// relations; integers, with fractional constants too, or reals) and Boolean
// variables, added in steps with push and pop (a guard variable per open
// frame, assumed true; popping asserts its negation). Every answer is
// compared with z3; every model is evaluated exactly on the active clauses;
// every refutation in proof mode goes through the proof checker. The engine
// options vary over the cases: deduction level, explanation threshold,
// split_eq. A second family plants integer-infeasible cores whose rational
// relaxation is feasible (odd cycles of sums and differences, k < x < k + 1)
// in random noise.
#include <gtest/gtest.h>

#include <algorithm>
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

// sx*x + sy*y rel c; y = -1 for a unary atom.
struct Atom {
    int x = 0, y = -1;
    int sx = 1, sy = 1;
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
    bool split_eq;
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
    Problem(uint32_t seed, const Config& cfg, bool planted_family) : rng(seed), config(cfg), planted(planted_family) {
        integer = planted || chance(55);
        nvars = 3 + (chance(75) ? below(6) : below(28));
        nbools = below(3);
        options.tsolver = {"utvpi"};
        options.incr_tsolvers = true;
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
        mpq_class c(below(21) - 10);
        const int kind = below(10);
        if (kind == 8) c = mpq_class(below(41) - 20, 3);  // fractional
        if (kind == 9) c = mpq_class(below(41) - 20, 4);
        c.canonicalize();
        return c;
    }

    Term* side(int v, int s) { return s > 0 ? vars[size_t(v)] : f.make_negate(vars[size_t(v)]); }

    Term* make_atom(const Atom& a) {
        Term* lhs = side(a.x, a.sx);
        if (a.y >= 0) lhs = a.sy > 0 ? f.make_plus(lhs, vars[size_t(a.y)]) : f.make_minus(lhs, vars[size_t(a.y)]);
        Term* rhs = f.make_number(a.c);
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

    int add_atom(Atom a) {
        a.term = make_atom(a);
        atoms.push_back(a);
        return int(atoms.size()) - 1;
    }

    int new_atom() {
        Atom a;
        a.x = below(nvars);
        if (!chance(20)) {
            a.y = below(nvars - 1);
            if (a.y >= a.x) a.y++;
        }
        a.sx = chance(50) ? 1 : -1;
        a.sy = chance(50) ? 1 : -1;
        a.rel = Rel(below(6));
        a.c = constant();
        return add_atom(a);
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

    // Unit clauses refuted over the integers, feasible over the reals: an
    // odd cycle x0 ± x1, ..., closed so that 2*x0 is odd, or k < x < k + 1.
    std::vector<Clause> planted_core() {
        std::vector<Clause> out;
        auto unit = [&](Atom a) { out.push_back({Literal{add_atom(a), 0, false}}); };
        if (chance(30)) {
            Atom lo, hi;
            lo.x = hi.x = below(nvars);
            lo.rel = R_GT;
            hi.rel = R_LT;
            lo.c = below(11) - 5;
            hi.c = lo.c + 1;
            unit(lo);
            unit(hi);
            return out;
        }
        // A chain x_a + s*x_b = c over distinct variables; x_i stays
        // sigma*x0 + o. The closing link back to x0 makes 2*x0 odd.
        const int len = 2 + below(std::min(nvars - 1, 5));
        std::vector<int> chain;
        for (int i = 0; i < nvars; i++) chain.push_back(i);
        std::shuffle(chain.begin(), chain.end(), rng);
        int sigma = 1;
        mpq_class o = 0;
        for (int i = 0; i < len; i++) {
            Atom eq;
            eq.x = chain[size_t(i)];
            const bool closing = i + 1 == len;
            eq.y = closing ? chain[0] : chain[size_t(i + 1)];
            if (closing) {
                // sigma 1: x + x0 = 2x0 + o; sigma -1: x - x0 = o - 2x0.
                eq.sy = sigma;
                eq.c = o + 2 * (below(7) - 3) + 1;
            } else {
                eq.sy = chance(50) ? 1 : -1;
                eq.c = below(11) - 5;
                o = eq.sy * (eq.c - o);
                sigma = -eq.sy * sigma;
            }
            if (chance(50)) {
                eq.rel = R_EQ;
                unit(eq);
            } else {
                Atom le = eq, ge = eq;
                le.rel = R_LE;
                ge.rel = R_GE;
                unit(le);
                unit(ge);
            }
        }
        return out;
    }

    Term* literal_term(const Literal& l) {
        Term* t = l.atom < 0 ? bools[size_t(l.boolean)] : atoms[size_t(l.atom)].term;
        const bool neg = l.negated != (l.atom >= 0 && atoms[size_t(l.atom)].rel == R_NE);
        return neg ? f.make_not(t) : t;
    }

    std::string var_text(int i, int s) {
        const std::string n = "x" + std::to_string(i);
        const std::string v = integer ? "(to_real " + n + ")" : n;
        return s > 0 ? v : "(- " + v + ")";
    }

    std::string literal_text(const Literal& l) {
        std::string t;
        if (l.atom < 0) {
            t = "p" + std::to_string(l.boolean);
        } else {
            const Atom& a = atoms[size_t(l.atom)];
            std::string lhs = var_text(a.x, a.sx);
            if (a.y >= 0) lhs = "(+ " + lhs + " " + var_text(a.y, a.sy) + ")";
            t = std::string("(") + smt_rel[a.rel] + " " + lhs + " " + number_text(a.c) + ")";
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
        mpq_class lhs = a.sx * values[size_t(a.x)];
        if (a.y >= 0) lhs += a.sy * values[size_t(a.y)];
        return holds(lhs, a.rel, a.c);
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
    bool planted = false;
    bool integer = true;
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

struct Totals {
    int queries = 0, sat = 0, disagreements = 0;
};

Totals run_oracle(const std::vector<Config>& configs, int cases, uint32_t seed0, bool planted) {
    std::vector<Query> queries;
    for (int k = 0; k < cases; k++) {
        const Config& cfg = configs[size_t(k) % configs.size()];
        Problem p(seed0 + uint32_t(k), cfg, planted);
        SmtSolver& e = *p.engine;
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
            std::vector<Clause> added;
            if (planted && s == steps - 1) added = p.planted_core();
            const int add = 1 + p.below(2 + p.nvars);
            for (int i = 0; i < add; i++) added.push_back(p.random_clause());
            for (const Clause& c : added) {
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
    Totals totals;
    if (expected.size() != scripts.size()) {
        ADD_FAILURE() << "z3 answered " << expected.size() << " of " << scripts.size();
        return totals;
    }
    for (size_t i = 0; i < queries.size(); i++) {
        const Query& q = queries[i];
        totals.queries++;
        totals.sat += q.answer ? 1 : 0;
        if (expected[i] == "unknown") continue;
        if ((expected[i] == "sat") != q.answer) {
            totals.disagreements++;
            ADD_FAILURE() << "case " << q.problem << " step " << q.step << ": utvpi " << (q.answer ? "sat" : "unsat")
                          << ", z3 " << expected[i] << "\n"
                          << q.script;
        }
    }
    EXPECT_EQ(totals.disagreements, 0);
    ::testing::Test::RecordProperty("queries", totals.queries);
    ::testing::Test::RecordProperty("sat", totals.sat);
    return totals;
}

std::vector<Config> all_configs(bool proof) {
    std::vector<Config> out;
    for (int d : {0, 2, 3})
        for (int t : {0, 1, 3})
            for (bool split : {false, true}) out.push_back({d, t, split, proof});
    return out;
}

TEST(UtvpiEngineOracle, RandomProblemsAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(all_configs(false), scaled(500), 1000, false);
}

TEST(UtvpiEngineOracle, ProofModeRefutationsCheck) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    run_oracle(all_configs(true), scaled(250), 700000, false);
}

// Integer-infeasible cores with feasible relaxations, in noise.
TEST(UtvpiEngineOracle, PlantedParityCoresAgainstZ3) {
    if (!have_program("z3")) GTEST_SKIP() << "z3 missing";
    std::vector<Config> configs = all_configs(false);
    for (const Config& c : all_configs(true)) configs.push_back(c);
    run_oracle(configs, scaled(250), 300000, true);
}

}  // namespace
}  // namespace qorv::test
