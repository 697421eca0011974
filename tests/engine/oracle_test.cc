// Answers of the SAT core against brute force on thousands of small random
// CNFs with assumptions, and on the structured families; in proof modes 1 and
// 2 every refutation is checked by the proof checker.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/cnf_support.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

class Oracle : public ::testing::TestWithParam<int> {};

// A random CNF of 3 to 20 variables with clauses of 1 to 4 literals, around
// the satisfiability threshold so both answers are common.
Cnf small_random(std::mt19937& rng, int vars) {
    Cnf f;
    f.num_vars = vars;
    const int m = (int)(vars * (3.0 + (rng() % 200) / 100.0));
    for (int i = 0; i < m; i++) {
        const int len = 1 + (int)(rng() % 100 < 5 ? 0 : 1 + rng() % 3);
        std::vector<Lit> c;
        for (int k = 0; k < len; k++) {
            const bool negated = rng() & 1;
            c.push_back(Lit((int)(rng() % vars), negated));
        }
        f.clauses.push_back(c);
    }
    return f;
}

TEST_P(Oracle, SmallRandomCnfsAgreeWithBruteForce) {
    std::mt19937 rng(12345);
    int sat = 0, unsat = 0, assumption_conflicts = 0;
    for (int round = 0; round < 3000; round++) {
        // Mostly small instances; every 40th one up to 20 variables.
        const int vars = round % 40 == 0 ? 15 + (int)(rng() % 6) : 3 + (int)(rng() % 11);
        const Cnf f = small_random(rng, vars);
        Solver s;
        s.set_proof_logging(GetParam());
        s.random_decision_freq = (round % 3 == 0) ? 0.2 : 0.02;
        s.polarity_mode = round % 4;
        s.expensive_ccmin = round % 2 == 0;
        const bool loaded = load(s, f);
        if (!loaded && GetParam() != 0) {
            bool has_empty = false;
            for (const auto& c : f.clauses) has_empty = has_empty || c.empty();
            if (!has_empty) {
                ASSERT_NE(s.unsat_proof, nullptr);
                EXPECT_TRUE(s.check_unsat_proof(s.unsat_proof, nullptr));
            }
        }
        // Several solves on the same solver with fresh assumptions.
        for (int k = 0; k < 3; k++) {
            std::vector<Lit> assumps;
            const int n = (int)(rng() % 4);
            for (int i = 0; i < n; i++) {
                const bool negated = rng() & 1;
                assumps.push_back(Lit((int)(rng() % vars), negated));
            }
            const bool expected = brute_force_sat(f, assumps);
            const bool got = checked_solve(s, f, assumps);
            ASSERT_EQ(got, expected) << "round " << round << " solve " << k;
            got ? sat++ : unsat++;
            if (!got && s.conflict.size() > 0) assumption_conflicts++;
        }
    }
    EXPECT_GT(sat, 1000);
    EXPECT_GT(unsat, 1000);
    EXPECT_GT(assumption_conflicts, 200);
}

TEST_P(Oracle, PigeonholeIsUnsat) {
    for (int holes : {7, 8}) {
        Solver s;
        s.set_proof_logging(GetParam());
        const Cnf f = pigeonhole(holes);
        ASSERT_TRUE(load(s, f));
        EXPECT_FALSE(checked_solve(s, f, {}));
        EXPECT_GT(s.num_restarts, 1u);
    }
}

TEST_P(Oracle, ParityChainsAreUnsat) {
    for (int inputs : {12, 20}) {
        Solver s;
        s.set_proof_logging(GetParam());
        const Cnf f = parity_chains(inputs, 3);
        ASSERT_TRUE(load(s, f));
        EXPECT_FALSE(checked_solve(s, f, {}));
    }
}

TEST_P(Oracle, GraphColouringBothWays) {
    int sat = 0, unsat = 0;
    for (uint32_t seed = 1; seed <= 6; seed++) {
        Solver s;
        s.set_proof_logging(GetParam());
        const Cnf f = colouring(120, 4.6, 3, seed);
        if (!load(s, f)) continue;
        checked_solve(s, f, {}) ? sat++ : unsat++;
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
}

// Uniform random 3-SAT at ratio 4.26 with 250 to 350 variables, from files;
// a satisfiable one is solved again under assumptions that agree with its
// model.
TEST_P(Oracle, Random3SatAtTheThreshold) {
    const struct {
        const char* file;
        bool sat;
    } cases[] = {
        {"uf250-01.cnf", true},   {"r3-250-3.cnf", true}, {"r3-350-0.cnf", true},
        {"uuf250-016.cnf", false}, {"uuf50-01.cnf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Proof logging changes the search; only refutations need its check.
        if (c.sat && GetParam() != 0) continue;
        // Under the sanitizers the small refutation checks the proof modes.
        if (sanitized() && GetParam() != 0 && std::string(c.file) == "uuf250-016.cnf") continue;
        const Cnf f = read_dimacs(std::string(QORV_TEST_DATA_DIR) + "/engine/" + c.file);
        Solver s;
        s.set_proof_logging(GetParam());
        ASSERT_TRUE(load(s, f));
        ASSERT_EQ(checked_solve(s, f, {}), c.sat);
        if (!c.sat) continue;
        std::vector<Lit> assumps;
        for (int v = 0; v < 3; v++) assumps.push_back(Lit(v, s.model[v] == l_False));
        EXPECT_TRUE(checked_solve(s, f, assumps));
    }
}

INSTANTIATE_TEST_SUITE_P(ProofModes, Oracle, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "mode" + std::to_string(i.param);
                         });

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
