// The oracle tests fail, with a message that names the cause, when the
// oracle or the library goes wrong: a z3 that reads nothing and says
// nothing, one that gives up on everything, one that swaps sat and unsat, a
// solve that spins on one call in 50, sat answers that turn into unknown,
// and interpolants missing by a documented gap in every case. Each fault runs the real test programs' oracle tests (a selection
// from each program, at a small scale) under the watchdog and reads their
// output test by test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_programs.h"
#include "support/case_cap.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "support/watched_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// The oracle tests of each program the faults run.
struct Program {
    const char* name;
    const char* filter;
};
const std::vector<Program> kPrograms = {
    {"test_api",
     "CombinationOracle.IntegerDifferenceLogicInEveryMode:CombinationOracle.LinearIntegerArithmeticInEveryMode:"
     "SearchOptionsOracle.EveryLogicUnderEveryDualRailAndDeductionAgainstZ3:"
     "LinearArithmeticApi.RandomRealFormulasAgainstZ3:IntegerOracle.*:UtvpiApi.RandomProblemsAgainstZ3:"
     "InterpolationOracle.*:ArithInterpolationOracle.RealDifferenceLogic:LaInterpolationOracle.Reals:"
     "UfLraInterpolationOracle.*:UnboundedInteger.RandomUnboundedFamiliesAgainstZ3:ModelOracle.*:"
     "InterpolationSequenceOracle.Lra:Logics/TccOracle.*:Logics/AllSatOracle.*:Logics/AllSatCombinationOracle.*"},
    {"test_theorysolver",
     "EufOracle.AgreesWithZ3:EqRandom.ExplainedSetsAreUnsatisfiableForZ3:LaSolverOracle.RandomSystemsAgreeWithZ3:"
     "LaEngineOracle.RealProblemsAgainstZ3:LazoldEngineOracle.*:IhSolverOracle.*:IhSolverLAOracle.*:"
     "IhSolverCWOracle.*:AdapterInEngine.RandomEqualityProblemsAgainstZ3:ClSimplexOracle.RandomSequences*:"
     "BvOracle.*:BvEngineOracle.RandomProblemsWithLevelsAgainstZ3:BvNormOracle.*:DlEngineOracle.*:"
     "UtvpiEngineOracle.*"},
};

// One test's output (all of it, should a checkpoint have run it again) and
// how it ended.
struct TestRun {
    std::string text;
    bool failed = false;
    bool ended = false;
};

// The tests of a run of a program, from gtest's output.
std::map<std::string, TestRun> tests_of(const std::string& out) {
    std::map<std::string, TestRun> tests;
    std::istringstream lines(out);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (line.rfind("[ RUN      ] ", 0) == 0) {
            current = line.substr(13);
            continue;
        }
        const bool ok = line.rfind("[       OK ] ", 0) == 0, failed = line.rfind("[  FAILED  ] ", 0) == 0;
        // "[  FAILED  ] Name (5 ms)", or "Name, where GetParam() = ..." of a
        // parameterised test.
        const char after = line.size() > 13 + current.size() ? line[13 + current.size()] : '\0';
        if ((ok || failed) && !current.empty() && line.compare(13, current.size(), current) == 0 &&
            (after == ' ' || after == ',')) {
            tests[current].failed = failed;
            tests[current].ended = true;
            current.clear();
            continue;
        }
        if (!current.empty()) tests[current].text += line + "\n";
        else if (line.rfind("[  CAPPED  ] ", 0) == 0) {
            const std::string name = line.substr(13, line.find(':') - 13);
            tests[name].text += line + "\n";
        }
    }
    return tests;
}

// Runs the programs' selections with the environment `env` (NAME=VALUE) in
// `dir`, each under the watchdog; the tests of all of them, by name.
std::map<std::string, TestRun> run_programs(const std::vector<Program>& programs,
                                            const std::vector<std::string>& env, const std::string& dir) {
    std::map<std::string, std::string> saved;
    std::vector<std::string> names = {"QORV_TEST_SUPERVISED", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
    for (const std::string& e : env) names.push_back(e.substr(0, e.find('=')));
    for (const std::string& n : names) {
        const char* v = std::getenv(n.c_str());
        saved[n] = v ? std::string("=") + v : "";
        unsetenv(n.c_str());
    }
    for (const std::string& e : env)
        setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    char cwd[4096];
    const bool moved = getcwd(cwd, sizeof cwd) != nullptr && chdir(dir.c_str()) == 0;
    std::map<std::string, TestRun> all;
    for (const Program& p : programs) {
        WatchLimits limits;
        limits.wall_seconds = 1200;
        const ProgramRun run = run_watched(
            {std::string(QORV_TEST_PROGRAM_DIR) + "/" + p.name, std::string("--gtest_filter=") + p.filter}, limits);
        EXPECT_TRUE(run.started) << p.name;
        EXPECT_FALSE(run.killed) << p.name << ": " << run.why;
        EXPECT_FALSE(run.ok()) << p.name << " passed:\n" << run.out;
        const std::map<std::string, TestRun> tests = tests_of(run.out);
        all.insert(tests.begin(), tests.end());
    }
    if (moved) {
        EXPECT_EQ(chdir(cwd), 0);
    }
    for (const auto& [n, v] : saved) {
        if (v.empty()) unsetenv(n.c_str());
        else setenv(n.c_str(), v.c_str() + 1, 1);
    }
    return all;
}

// Every test that ran the oracle ended failed, and says `cause`; at least
// `at_least` of them did.
void expect_oracle_tests_fail(const std::map<std::string, TestRun>& tests, const std::string& cause,
                              size_t at_least) {
    size_t oracle_tests = 0;
    for (const auto& [name, t] : tests) {
        if (t.text.find("[ z3 oracle ]") == std::string::npos && !t.failed) continue;
        oracle_tests++;
        EXPECT_TRUE(t.ended && t.failed) << name << " passed:\n" << t.text;
        EXPECT_NE(t.text.find(cause), std::string::npos) << name << " does not say \"" << cause << "\":\n" << t.text;
    }
    EXPECT_GE(oracle_tests, at_least);
}

// The failures a test's output reports (each failure line and the lines of
// its message up to the next gtest line).
std::string failures_of(const std::string& text) {
    std::istringstream lines(text);
    std::string out;
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
        const bool failure = line.size() >= 9 && line.compare(line.size() - 9, 9, ": Failure") == 0;
        if (failure) in = true;
        else if (line.rfind("[", 0) == 0) in = false;
        if (in) out += line + "\n";
    }
    return out;
}

// The selected tests that ask z3 at this scale (UnboundedInteger asks it
// nothing there).
constexpr size_t kOracleTests = 53;
// The selected tests of test_api whose own sat answers (and enumerations)
// at this scale turn unknown under QORV_TEST_SAT_AS_UNKNOWN.
constexpr size_t kOurAnswerTests = 32;

class OracleFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // The oracle code is the same in every build, and its own tests run
        // here too; the test programs it would run take thirty times longer.
        if (sanitized()) GTEST_SKIP() << "the runs of the oracle programs belong to the normal build";
        if (!cases_capped()) GTEST_SKIP() << "not supervised";
        if (!have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    }
    FakePrograms fakes;
};

TEST_F(OracleFaults, AZ3ThatSaysNothingFailsEveryOracleTest) {
    const std::string z3 = fakes.make("silent", "exit 0");
    const auto tests = run_programs(kPrograms, {"QORV_TEST_Z3=" + z3, "QORV_TEST_SCALE=0.05"}, fakes.dir());
    expect_oracle_tests_fail(tests, "z3 oracle fault: " + z3 + " ended with status 0 without answering", kOracleTests);
}

TEST_F(OracleFaults, AZ3ThatGivesUpOnEverythingFailsEveryOracleTest) {
    const std::string z3 = fakes.make(
        "gives_up", "sed -n 's/^(echo \"\\(.*\\)\")$/\\1/p' \"$2\" | while read -r m; do "
                    "echo '(error \"line 1 column 1: canceled\")'; echo \"$m\"; done");
    const auto tests = run_programs(kPrograms, {"QORV_TEST_Z3=" + z3, "QORV_TEST_SCALE=0.05"}, fakes.dir());
    expect_oracle_tests_fail(tests, "gave up on each of the", kOracleTests);
}

TEST_F(OracleFaults, AZ3ThatSwapsItsAnswersFailsEveryOracleTest) {
    const std::string z3 =
        fakes.make("swaps", "z3 \"$@\" | sed 's/^sat$/x-unsat/; s/^unsat$/sat/; s/^x-unsat$/unsat/'");
    const auto tests = run_programs(kPrograms, {"QORV_TEST_Z3=" + z3, "QORV_TEST_SCALE=0.05"}, fakes.dir());
    // Each fails on an answer that differs from ours, not on the oracle.
    expect_oracle_tests_fail(tests, "sat", kOracleTests);
    for (const auto& [name, t] : tests) {
        if (!t.failed) continue;  // counted above
        const std::string failures = failures_of(t.text);
        EXPECT_NE(failures.find("sat"), std::string::npos) << name << " fails on no answer:\n" << t.text;
        EXPECT_EQ(failures.find("z3 oracle fault"), std::string::npos) << name << ":\n" << failures;
        EXPECT_EQ(failures.find("below this test's floor"), std::string::npos) << name << ":\n" << failures;
    }
}

// A solve that spins fails each oracle test it meets, naming the capped
// case (its script, or its child's case), and, as it recurs, ends the test
// at its third capped case. The solves are counted across a test's
// processes: the interpolation sequences solve in a child per case, the
// theory-check oracle through the theory-check calls.
TEST_F(OracleFaults, ASolveThatHangsFailsItsTest) {
    const std::string scripted = "ran past its CPU cap of 1 s; its script: " + fakes.dir() + "/capped/";
    const std::string in_child = "the case ran past its CPU cap";
    const struct {
        const char* name;
        std::string cause;
    } hung[] = {
        {"CombinationOracle.IntegerDifferenceLogicInEveryMode", scripted},
        {"SearchOptionsOracle.EveryLogicUnderEveryDualRailAndDeductionAgainstZ3", scripted},
        {"LinearArithmeticApi.RandomRealFormulasAgainstZ3", scripted},
        {"ModelOracle.PushedLevelsAndDualRailInEveryMode", scripted},
        {"InterpolationSequenceOracle.Lra", in_child},
        {"Logics/TccOracle.OperationMixesAgreeWithZ3/LIA_flag0", scripted},
    };
    std::string filter;
    for (const auto& h : hung) filter += std::string(filter.empty() ? "" : ":") + h.name;
    // At this scale each solves far more than three times in 50.
    const auto tests = run_programs({{"test_api", filter.c_str()}},
                                    {"QORV_TEST_HANG_SOLVE=50", "QORV_TEST_CASE_CPU=1", "QORV_TEST_SCALE=0.5"},
                                    fakes.dir());
    for (const auto& h : hung) {
        const auto t = tests.find(h.name);
        ASSERT_NE(t, tests.end()) << h.name;
        EXPECT_TRUE(t->second.failed) << h.name << ":\n" << t->second.text;
        EXPECT_NE(t->second.text.find(h.cause), std::string::npos) << h.name << ":\n" << t->second.text;
        EXPECT_NE(t->second.text.find("stopped after 3 capped cases"), std::string::npos)
            << h.name << ":\n" << t->second.text;
    }
}

// True when a "[ our answers ]" line of `text` counts unknowns.
bool has_our_unknowns(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[ our answers ]", 0) != 0) continue;
        const size_t at = line.find(" answers, ");
        if (at != std::string::npos && std::atoi(line.c_str() + at + 10) > 0) return true;
    }
    return false;
}

// Our sat answers turned into unknown: every test whose own answers were
// unknown fails and names the reason it counted them under.
TEST_F(OracleFaults, SatAnswersTurnedUnknownFailTheirTests) {
    const auto tests = run_programs({kPrograms[0]}, {"QORV_TEST_SAT_AS_UNKNOWN=1", "QORV_TEST_SCALE=0.05"},
                                    fakes.dir());
    size_t counted = 0;
    for (const auto& [name, t] : tests) {
        if (!has_our_unknowns(t.text)) continue;
        counted++;
        EXPECT_TRUE(t.ended && t.failed) << name << " passed:\n" << t.text;
        EXPECT_NE(t.text.find("answers of ours are unknown by"), std::string::npos) << name << ":\n" << t.text;
    }
    EXPECT_GE(counted, kOurAnswerTests);
}

// Interpolants missing by a gap the README names, in every case: the
// oracles that count such gaps bound the cases with one, and fail.
TEST_F(OracleFaults, InterpolantsMissingByADocumentedGapInEveryCaseFail) {
    const struct {
        const char* name;
        const char* cause;
    } oracles[] = {
        {"InterpolationSequenceOracle.UfLraCombined", "with a documented gap"},
        {"Batches/ConfigurationOracle.EverySwitchDrawnPerCase/0", "more than a tenth of the cases missing interpolants"},
    };
    std::string filter;
    for (const auto& o : oracles) filter += std::string(filter.empty() ? "" : ":") + o.name;
    const auto tests =
        run_programs({{"test_api", filter.c_str()}},
                     {"QORV_TEST_GAP_INTERPOLANT=1", "QORV_TEST_SCALE=0.2", "QORV_TEST_SEED=1"}, fakes.dir());
    for (const auto& o : oracles) {
        const auto t = tests.find(o.name);
        ASSERT_NE(t, tests.end()) << o.name;
        EXPECT_TRUE(t->second.failed) << o.name << ":\n" << t->second.text;
        EXPECT_NE(failures_of(t->second.text).find(o.cause), std::string::npos) << o.name << ":\n" << t->second.text;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
