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

#include "support/arith_engine_oracle.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// lhs rel rhs with lhs, rhs one of: x - y, x, y + c, c (shape).
struct Atom {
    int x = -1, y = -1;
    Rel rel = R_LE;
    mpq_class c;
    int shape = 0;  // 0: x - y rel c; 1: x rel c; 2: y + c rel x
    Term* term = nullptr;
};

struct Config {
    int deduction;
    int threshold;
    bool split_eq;
    bool incremental;
    bool proof;
};

class Problem : public ArithProblem<Atom> {
public:
    Problem(uint32_t seed, const Config& cfg) : ArithProblem(seed) {
        integer = chance(50);
        nvars = 3 + (chance(80) ? below(6) : below(28));
        nbools = below(3);
        big = integer && chance(10);
        options.tsolver = {"dl"};
        options.incr_tsolvers = cfg.incremental;
        options.deduction = cfg.deduction;
        options.impl_expl_threshold = cfg.threshold;
        options.split_eq = cfg.split_eq;
        options.use_proof_logging = cfg.proof ? 1 : 0;
        options.print_model = true;
        make_engine();
    }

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

    Term* make_atom(const Atom& a) {
        Term* x = vars[size_t(a.x)];
        if (a.shape == 0) return make_relation(f, f.make_minus(x, vars[size_t(a.y)]), a.rel, f.make_number(a.c));
        if (a.shape == 1) return make_relation(f, x, a.rel, f.make_number(a.c));
        return make_relation(f, f.make_plus(vars[size_t(a.y)], f.make_number(a.c)), a.rel, x);
    }

    int new_atom() override {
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
        return add_atom(a);
    }

    std::string atom_text(const Atom& a) override {
        std::string lhs, rhs;
        if (a.shape == 0) {
            lhs = "(- " + var_text(a.x) + " " + var_text(a.y) + ")";
            rhs = number_text(a.c);
        } else if (a.shape == 1) {
            lhs = var_text(a.x);
            rhs = number_text(a.c);
        } else {
            lhs = "(+ " + var_text(a.y) + " " + number_text(a.c) + ")";
            rhs = var_text(a.x);
        }
        return std::string("(") + smt_rel[a.rel] + " " + lhs + " " + rhs + ")";
    }

    bool atom_value(const Atom& a, const std::vector<mpq_class>& values) override {
        const mpq_class& x = values[size_t(a.x)];
        if (a.shape == 0) return holds(x - values[size_t(a.y)], a.rel, a.c);
        if (a.shape == 1) return holds(x, a.rel, a.c);
        return holds(values[size_t(a.y)] + a.c, a.rel, x);
    }

    bool big = false;
};

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const OracleBounds kBounds = OracleBounds::decided(0.95);

void run_oracle(const std::vector<Config>& configs, int cases, uint32_t seed0) {
    std::vector<OracleQuery> queries;
    OurAnswers ours(kBounds, "dl");
    for (int k = 0; k < cases; k++) {
        const Config& cfg = configs[size_t(k) % configs.size()];
        Problem p(seed0 + uint32_t(k), cfg);
        run_oracle_steps(p, k, cfg.proof, {}, queries, ours);
    }
    compare_with_z3(queries, "dl", kBounds, 2000);
    ours.check();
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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
