// Progress letters at verbosity 1: one line of letters per solve, after the
// level-1 "Searching..." message.
#include <gtest/gtest.h>

#include <regex>

#include "core/logger.h"
#include "engine_kit.h"
#include "support/child_process.h"
#include "support/cnf_support.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

void load(EngineKit& kit, const Cnf& cnf) {
    std::vector<Term*> atoms;
    for (int v = 0; v < cnf.num_vars; v++) {
        atoms.push_back(kit.boolv("v" + std::to_string(v)));
        kit.var_of(atoms.back());
    }
    for (const auto& c : cnf.clauses) {
        std::vector<Term*> tc;
        for (Lit l : c) tc.push_back(sign(l) ? kit.neg(atoms[var(l)]) : atoms[var(l)]);
        kit.engine->add_clause(tc, false, true);
    }
}

TEST(ProgressLetters, AdaptiveRestartsReductionsDecisionsSimplification) {
    auto r = run_in_child([] {
        the_logger().verbosity = 1;
        EngineKit kit;
        kit.options.restarts = 2;
        SmtSolver& e = kit.make_engine();
        load(kit, pigeonhole(7));
        // A fixed agility between the two switch points makes the adaptive
        // policy switch after every run: quick, "n", normal, "q", ...
        e.agility = 0.17;
        e.agility_decay = 1.0;
        if (e.solve()) std::abort();
    });
    ASSERT_EQ(r.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, std::regex("Searching\\.\\.\\.\n([rcqns.]+)\n"))) << r.out;
    const std::string letters = m[1];
    for (char c : std::string("rcqns."))
        EXPECT_NE(letters.find(c), std::string::npos) << c << " in " << letters;
    EXPECT_NE(letters[0], 'r');  // the first run of an engine writes none
    EXPECT_EQ(letters.substr(0, 3), "snr");
}

TEST(ProgressLetters, WrappedEarlyPruningIntervalAtACompleteCheck) {
    auto r = run_in_child([] {
        EngineKit kit;
        SmtSolver& e = kit.make_engine();
        load(kit, random_3sat(20, 3.0, 5));
        e.simplify();
        e.var_activity[0] = 5;
        the_logger().verbosity = 1;
        e.ep_interval = 0;
        if (e.search(-1, -1) != l_True) std::abort();
        // The activities were cleared and the interval set back to 1.
        if (e.ep_interval != 1 || e.var_activity[0] != 0) std::abort();
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "t");
}

TEST(ProgressLetters, NothingAtVerbosityZero) {
    auto r = run_in_child([] {
        EngineKit kit;
        kit.make_engine();
        load(kit, pigeonhole(5));
        kit.engine->solve();
    });
    EXPECT_EQ(r.out, "");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
