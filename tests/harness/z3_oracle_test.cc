// The z3 oracle cannot hang a test or fail it by itself: a program that
// hangs, gives up or dies leaves its scripts unknown within the watchdog's
// bound; what it answered before stands; a script z3 rejects is a failure;
// answers line up with their scripts across processes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/smt2_oracle.h"
#include "support/watched_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A directory of stand-in programs for z3 (shell scripts), removed after.
struct FakePrograms {
    std::string dir;
    FakePrograms() {
        std::string pattern = ::testing::TempDir() + "qorv_fake_z3_XXXXXX";
        dir = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
    }
    ~FakePrograms() {
        for (const std::string& p : made) unlink(p.c_str());
        rmdir(dir.c_str());
    }
    std::string make(const std::string& name, const std::string& body) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        made.push_back(path);
        return path;
    }
    std::vector<std::string> made;
};

// The scripts' (echo ...) lines, in order, each preceded by `answer` (the
// stand-in's own answer), for the first `count` scripts of its input.
std::string answering(const std::string& answer, int count) {
    return "sed -n 's/^(echo \"\\(.*\\)\")$/\\1/p' \"$2\" | head -n " + std::to_string(count) +
           " | while read -r m; do echo '" + answer + "'; echo \"$m\"; done";
}

std::vector<std::string> some_scripts(int n) {
    std::vector<std::string> s;
    for (int i = 0; i < n; i++) s.push_back("(declare-fun x () Int)\n(assert (= x " + std::to_string(i) + "))");
    return s;
}

TEST(Z3OracleWatchdog, AProgramThatHangsLeavesUnknownWithinTheBound) {
    FakePrograms fake;
    Z3Options options;
    options.program = fake.make("hangs", "exec sleep 100000");
    options.stall_seconds = 1;
    Z3Report report;
    options.report = &report;
    const double start = monotonic_seconds();
    const std::vector<std::string> answers = z3_check(some_scripts(3), options);
    const double took = monotonic_seconds() - start;
    EXPECT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(answers, std::vector<std::string>(3, "unknown"));
    EXPECT_EQ(report.watchdog, 3);
    // Two rounds of processes, each ended a stall bound (and a poll tick)
    // after its start.
    EXPECT_LT(took, 60.0);
}

TEST(Z3OracleWatchdog, AGivenUpScriptIsUnknownNotAFailure) {
    FakePrograms fake;
    Z3Options options;
    options.program = fake.make("cancels", answering("(error \"line 5 column 7: push canceled\")", 1000));
    Z3Report report;
    options.report = &report;
    const std::vector<std::string> answers = z3_check(some_scripts(4), options);
    EXPECT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(answers, std::vector<std::string>(4, "unknown"));
    EXPECT_GE(report.gave_up, 1);
    EXPECT_EQ(report.decided, 0);
}

// The incident: a process stops for good after some answers; the answers
// stand and the rest is decided in fresh processes.
TEST(Z3OracleWatchdog, AnswersBeforeAHangStandAndTheRestRunsAgain) {
    FakePrograms fake;
    Z3Options options;
    options.program = fake.make("stops", answering("unsat", 2) + "\nexec sleep 100000");
    options.stall_seconds = 1;
    Z3Report report;
    options.report = &report;
    const std::vector<std::string> answers = z3_check(some_scripts(5), options);
    EXPECT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(answers, std::vector<std::string>(5, "unsat"));
    EXPECT_EQ(report.decided, 5);
}

// Each process answers its first script and crashes: the rest runs again.
TEST(Z3OracleWatchdog, TheScriptsAfterACrashRunAgain) {
    FakePrograms fake;
    Z3Options options;
    options.program = fake.make("dies", answering("sat", 1) + "\nkill -SEGV $$");
    const std::vector<std::string> answers = z3_check(some_scripts(3), options);
    EXPECT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(answers, std::vector<std::string>(3, "sat"));
}

TEST(Z3OracleWatchdog, AMissingProgramFailsTheTest) {
    Z3Options options;
    options.program = "/nonexistent/z3";
    EXPECT_NONFATAL_FAILURE(z3_check(some_scripts(1), options), "not installed");
}

class RealZ3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    }
};

// Answers line up with their scripts across several processes.
TEST_F(RealZ3, AnswersLineUpWithTheirScripts) {
    std::vector<std::string> scripts, expected;
    for (int i = 0; i < 300; i++) {
        const bool sat = (i * 7) % 3 != 0;
        scripts.push_back("(declare-fun x () Int)\n(assert (> x " + std::to_string(i) + "))\n(assert (< x " +
                          std::to_string(sat ? i + 2 : i + 1) + "))");
        expected.push_back(sat ? "sat" : "unsat");
    }
    Z3Report report;
    Z3Options options;
    options.logic = "QF_LIA";
    options.report = &report;
    EXPECT_EQ(z3_check(scripts, options), expected);
    EXPECT_EQ(report.decided, 300);
}

// A malformed script is the writer's fault: a failure, and unknown; the
// scripts after it in the same process are still answered right.
TEST_F(RealZ3, ARejectedScriptFailsAndTheOthersStand) {
    std::vector<std::string> scripts = {"(declare-fun x () Int)\n(assert (> x 1))",
                                        "(assert (> y 1))",
                                        "(declare-fun x () Int)\n(assert (> x x))"};
    std::vector<std::string> answers;
    EXPECT_NONFATAL_FAILURE(answers = z3_check(scripts, "QF_LIA"), "rejects a script");
    EXPECT_EQ(answers, (std::vector<std::string>{"sat", "unknown", "unsat"}));
}

// A check past its budget is unknown, and the budget is z3's work count:
// a hard product runs out of a small one.
TEST_F(RealZ3, ACheckPastItsBudgetIsUnknown) {
    const std::string hard =
        "(declare-fun x () (_ BitVec 64))\n(declare-fun y () (_ BitVec 64))\n"
        "(assert (= (bvmul x y) #x00f0e1d2c3b4a597))\n(assert (bvugt x #x0000000000000001))\n"
        "(assert (bvugt y #x0000000000000001))";
    Z3Options options;
    options.logic = "QF_BV";
    options.rlimit = 1000;
    Z3Report report;
    options.report = &report;
    EXPECT_EQ(z3_check({hard, "(assert false)"}, options), (std::vector<std::string>{"unknown", "unsat"}));
    EXPECT_EQ(report.unknown, 1);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
