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

#include "support/arith_engine_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// sx*x + sy*y rel c; y = -1 for a unary atom.
struct Atom {
    int x = 0, y = -1;
    int sx = 1, sy = 1;
    Rel rel = R_LE;
    mpq_class c;
    Term* term = nullptr;
};

struct Config {
    int deduction;
    int threshold;
    bool split_eq;
    bool proof;
};

class Problem : public ArithProblem<Atom> {
public:
    Problem(uint32_t seed, const Config& cfg, bool planted_family) : ArithProblem(seed), planted(planted_family) {
        integer = planted || chance(55);
        nvars = 3 + (chance(75) ? below(6) : below(28));
        nbools = below(3);
        options.tsolver = {"utvpi"};
        options.incr_tsolvers = true;
        options.deduction = cfg.deduction;
        options.impl_expl_threshold = cfg.threshold;
        options.split_eq = cfg.split_eq;
        options.use_proof_logging = cfg.proof ? 1 : 0;
        options.print_model = true;
        make_engine();
    }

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
        return make_relation(f, lhs, a.rel, f.make_number(a.c));
    }

    int add_atom(Atom a) {
        a.term = make_atom(a);
        return ArithProblem::add_atom(a);
    }

    int new_atom() override {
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

    std::string signed_var_text(int i, int s) {
        const std::string v = var_text(i);
        return s > 0 ? v : "(- " + v + ")";
    }

    std::string atom_text(const Atom& a) override {
        std::string lhs = signed_var_text(a.x, a.sx);
        if (a.y >= 0) lhs = "(+ " + lhs + " " + signed_var_text(a.y, a.sy) + ")";
        return std::string("(") + smt_rel[a.rel] + " " + lhs + " " + number_text(a.c) + ")";
    }

    std::vector<Clause> step_clauses(int step, int steps) override {
        std::vector<Clause> added;
        if (planted && step == steps - 1) added = planted_core();
        const int add = 1 + below(2 + nvars);
        for (int i = 0; i < add; i++) added.push_back(random_clause());
        return added;
    }

    bool atom_value(const Atom& a, const std::vector<mpq_class>& values) override {
        mpq_class lhs = a.sx * values[size_t(a.x)];
        if (a.y >= 0) lhs += a.sy * values[size_t(a.y)];
        return holds(lhs, a.rel, a.c);
    }

    bool planted = false;
};

// z3 decides all of these scripts today but for 2 of 1421 (99.9%).
const OracleBounds kBounds = OracleBounds::decided(0.95);

void run_oracle(const std::vector<Config>& configs, int cases, uint32_t seed0, bool planted) {
    std::vector<OracleQuery> queries;
    OurAnswers ours(kBounds, "utvpi");
    for (int k = 0; k < cases; k++) {
        const Config& cfg = configs[size_t(k) % configs.size()];
        Problem p(seed0 + uint32_t(k), cfg, planted);
        run_oracle_steps(p, k, cfg.proof, {}, queries, ours);
    }
    compare_with_z3(queries, "utvpi", kBounds, 2000);
    ours.check();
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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
