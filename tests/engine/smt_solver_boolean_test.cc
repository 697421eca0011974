// Pure Boolean problems through the engine give the answers of the bare core
// on the standard CNF families and the data files; models satisfy every
// clause and, in proof modes, refutations pass the proof checker with only
// input-clause leaves.
#include <gtest/gtest.h>

#include <string>

#include "engine_kit.h"
#include "engine_oracle.h"
#include "support/cnf_support.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Loads a CNF into the engine through clauses of terms v1, v2, ...; the
// Problem holds the same clauses for the checks.
Problem load_terms(EngineKit& kit, const Cnf& cnf) {
    Problem p;
    for (int v = 0; v < cnf.num_vars; v++) p.atoms.push_back(kit.boolv("v" + std::to_string(v + 1)));
    for (Term* a : p.atoms) kit.var_of(a);
    for (const auto& c : cnf.clauses) {
        TermClause tc;
        for (Lit l : c) tc.push_back(sign(l) ? kit.neg(p.atoms[var(l)]) : p.atoms[var(l)]);
        p.clauses.push_back(tc);
        kit.engine->add_clause(tc, false, true);
    }
    return p;
}

// The engine's answer, checked; the Problem's atoms may be too many for
// brute force, so the model and the proof are checked instead.
bool engine_answer(const Cnf& cnf, int proof_mode, bool ghosts = false) {
    EngineKit kit;
    kit.options.use_proof_logging = proof_mode;
    kit.options.ghost_filter = ghosts;
    SmtSolver& e = kit.make_engine();
    Problem p = load_terms(kit, cnf);
    const bool sat = e.solve();
    EXPECT_EQ(e.decisionLevel(), 0);
    if (sat) {
        for (const auto& c : cnf.clauses) EXPECT_TRUE(satisfies(e.model, c));
    } else if (proof_mode != 0) {
        bool has_empty = false;
        for (const auto& c : cnf.clauses) has_empty = has_empty || c.empty();
        if (!has_empty) {
            EXPECT_NE(e.unsat_proof, nullptr);
            if (e.unsat_proof != nullptr) {
                EXPECT_TRUE(proof::check(e.unsat_proof, nullptr, &e));
                check_leaves(e, e.unsat_proof, p, {});
            }
        }
    }
    return sat;
}

bool core_answer(const Cnf& cnf) {
    Solver s;
    return load(s, cnf) && s.solve();
}

class BooleanFamilies : public ::testing::TestWithParam<int> {};

TEST_P(BooleanFamilies, SameAnswersAsTheCore) {
    const int mode = GetParam();
    std::vector<std::pair<std::string, Cnf>> cases = {
        {"pigeonhole 6", pigeonhole(6)},
        {"parity 14", parity_chains(14, 3)},
        {"colouring sat", colouring(40, 3.0, 4, 5)},
        {"colouring unsat", colouring(30, 6.0, 3, 7)},
    };
    for (uint32_t seed = 1; seed <= 6; seed++)
        cases.push_back({"3sat " + std::to_string(seed), random_3sat(80, 4.26, seed)});
    for (const char* f : {"uf250-01.cnf", "uuf50-01.cnf", "r3-250-3.cnf"})
        cases.push_back({f, read_dimacs(std::string(QORV_TEST_DATA_DIR) + "/engine/" + f)});
    for (const auto& [name, cnf] : cases) {
        // Mode 3: no proofs, ghost variables are not decided on.
        EXPECT_EQ(engine_answer(cnf, mode % 3, mode == 3), core_answer(cnf)) << name;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(ProofModes, BooleanFamilies, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 3 ? std::string("ghosts") : "proof" + std::to_string(i.param);
                         });

TEST(BooleanEngine, AssumptionsAndIncrementalSolves) {
    // (a | b), (~a | c), (~b | c): c follows; assuming ~c fails on ~c alone.
    EngineKit kit;
    kit.options.use_proof_logging = 1;
    SmtSolver& e = kit.make_engine();
    Term* a = kit.boolv("a");
    Term* b = kit.boolv("b");
    Term* c = kit.boolv("c");
    Problem p;
    p.atoms = {a, b, c};
    p.clauses = {{a, b}, {kit.neg(a), c}, {kit.neg(b), c}};
    for (const auto& cl : p.clauses) e.add_clause(cl, false, true);
    EXPECT_TRUE(checked_solve(e, p, {}));
    EXPECT_FALSE(checked_solve(e, p, {kit.neg(c)}));
    ASSERT_EQ(e.conflict.size(), 1);
    EXPECT_TRUE(checked_solve(e, p, {a, c}));
    // A unit over two NOTs is the positive literal.
    p.clauses.push_back({kit.neg(kit.neg(kit.neg(c)))});
    e.add_clause(p.clauses.back(), false, true);
    EXPECT_FALSE(checked_solve(e, p, {}));
    EXPECT_FALSE(e.consistent);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
