// The CPU cap on the cases of a random test: a case that runs past it fails
// the test, naming the script written out, and every other case still runs
// once; a case with its own cap may take longer; the test's work for an
// outside program is not the case's; a crash fails the test; a test stops
// at its third capped case.
// Each scenario is a disabled test run in a new supervised process of this
// program with a cap of one second.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_cap.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

volatile unsigned long spin_sink = 0;
[[noreturn]] void spin() {
    for (;;) spin_sink = spin_sink + 1;
}

// Runs the disabled test `name` alone in a supervised process of this
// program (in the scratch directory `dir`) with a one-second cap.
ChildResult run_capped(const std::string& name, const std::string& dir) {
    return run_in_child([&] {
        unsetenv("QORV_TEST_SUPERVISED");
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        setenv("QORV_TEST_CASE_CPU", "1", 1);
        if (chdir(dir.c_str()) != 0) _exit(122);
        const std::string filter = "--gtest_filter=" + name;
        execl("/proc/self/exe", "capped", filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(120);
    });
}

std::string scratch() {
    std::string pattern = ::testing::TempDir() + "qorv_cap_XXXXXX";
    return mkdtemp(&pattern[0]) != nullptr ? pattern : ".";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CaseCapScenario, DISABLED_OneCaseSpins) {
    std::vector<int> ran, skipped;
    for (int k = 0; k < 6; k++) {
        if (!begin_case(k)) {
            skipped.push_back(k);
            continue;
        }
        note_case("(assert (= case " + std::to_string(k) + "))");
        if (k == 3) spin();
        ran.push_back(k);
    }
    end_cases();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(skipped, std::vector<int>{3});
    std::printf("cases ran once each\n");
}

// Case 1 takes about two seconds; its own cap (40 s in the normal build,
// 4 s at this cap) lets it finish.
TEST(CaseCapScenario, DISABLED_ALongCaseWithItsOwnCap) {
    for (int k = 0; k < 3; k++) {
        if (!begin_case(k, k == 1 ? 40 : 0)) continue;
        if (k == 1) {
            const std::clock_t start = std::clock();
            while (std::clock() - start < 2 * CLOCKS_PER_SEC) spin_sink = spin_sink + 1;
        }
    }
    std::printf("the long case finished\n");
}

// Two seconds of the test's own work for an outside program (a z3 check's
// scripts and answers) are not the case's; the cap holds again after.
TEST(CaseCapScenario, DISABLED_WorkForAnOutsideProgramIsNotTheCases) {
    for (int k = 0; k < 2; k++) {
        if (!begin_case(k)) continue;
        {
            const CaseWallPause pause;
            const std::clock_t start = std::clock();
            while (std::clock() - start < 2 * CLOCKS_PER_SEC) spin_sink = spin_sink + 1;
        }
        std::printf("case %d: the work for the program finished\n", k);
        std::fflush(stdout);
        if (k == 1) spin();
    }
}

TEST(CaseCapScenario, DISABLED_ACaseFailsThenSpins) {
    for (int k = 0; k < 3; k++) {
        if (!begin_case(k)) continue;
        if (k == 1) {
            ADD_FAILURE() << "a bad model";
            spin();
        }
    }
}

TEST(CaseCapScenario, DISABLED_ACaseCrashes) {
    for (int k = 0; k < 3; k++) {
        if (!begin_case(k)) continue;
        if (k == 1) raise(SIGSEGV);
    }
}

// Every case spins: the test stops at its third capped case.
TEST(CaseCapScenario, DISABLED_EveryCaseSpins) {
    for (int k = 0; k < 8; k++) {
        if (!begin_case(k)) continue;
        std::printf("case %d begins\n", k);
        std::fflush(stdout);
        spin();
    }
}

// The same with each case in a child process under the cap.
TEST(CaseCapScenario, DISABLED_EveryCaseSpinsInAChild) {
    for (int k = 0; k < 8; k++) {
        if (!begin_case(k)) continue;
        std::printf("case %d begins\n", k);
        const ChildResult r = run_in_child([] { spin(); }, case_cpu_seconds());
        if (r.capped) count_capped_case();
    }
}

TEST(CaseCap, ATestStopsAtItsThirdCappedCase) {
    if (!cases_capped()) GTEST_SKIP() << "not supervised";
    for (const char* name : {"CaseCapScenario.DISABLED_EveryCaseSpins", "CaseCapScenario.DISABLED_EveryCaseSpinsInAChild"}) {
        SCOPED_TRACE(name);
        const std::string dir = scratch();
        const ChildResult r = run_capped(name, dir);
        EXPECT_TRUE(r.exited && r.status == 1) << r.out << r.err;
        EXPECT_NE(r.out.find("case 2 begins"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("case 3 begins"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("stopped after 3 capped cases: case 3 and the cases after it are skipped"),
                  std::string::npos)
            << r.out;
        rmdir(dir.c_str());
    }
}

TEST(CaseCap, ACaseThatRunsPastItsCapFailsAndIsWrittenOut) {
    if (!cases_capped()) GTEST_SKIP() << "not supervised";
    const std::string dir = scratch();
    const ChildResult r = run_capped("CaseCapScenario.DISABLED_OneCaseSpins", dir);
    EXPECT_TRUE(r.exited && r.status == 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[  CAPPED  ] CaseCapScenario.DISABLED_OneCaseSpins: case 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("case 3 ran past its CPU cap of 1 s; its script: " + dir +
                         "/capped/CaseCapScenario.DISABLED_OneCaseSpins.case3.smt2"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[  FAILED  ] CaseCapScenario.DISABLED_OneCaseSpins"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cases ran once each"), std::string::npos) << r.out;
    const std::string note = dir + "/capped/CaseCapScenario.DISABLED_OneCaseSpins.case3.smt2";
    EXPECT_EQ(read_file(note), "(assert (= case 3))");
    std::remove(note.c_str());
    rmdir((dir + "/capped").c_str());
    rmdir(dir.c_str());
}

TEST(CaseCap, ACaseWithItsOwnCapMayTakeLonger) {
    if (!cases_capped()) GTEST_SKIP() << "not supervised";
    const std::string dir = scratch();
    const ChildResult r = run_capped("CaseCapScenario.DISABLED_ALongCaseWithItsOwnCap", dir);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("the long case finished"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("CAPPED"), std::string::npos) << r.out;
    rmdir(dir.c_str());
}

TEST(CaseCap, WorkForAnOutsideProgramIsNotChargedToTheCase) {
    if (!cases_capped()) GTEST_SKIP() << "not supervised";
    const std::string dir = scratch();
    const ChildResult r = run_capped("CaseCapScenario.DISABLED_WorkForAnOutsideProgramIsNotTheCases", dir);
    EXPECT_TRUE(r.exited && r.status == 1) << r.out << r.err;
    EXPECT_NE(r.out.find("case 0: the work for the program finished"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("case 1: the work for the program finished"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("case 0 ran past"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("case 1 ran past its CPU cap of 1 s"), std::string::npos) << r.out;
    rmdir(dir.c_str());
}

TEST(CaseCap, AFailureBeforeTheCapStillFails) {
    if (!cases_capped()) GTEST_SKIP() << "not supervised";
    const std::string dir = scratch();
    const ChildResult r = run_capped("CaseCapScenario.DISABLED_ACaseFailsThenSpins", dir);
    EXPECT_FALSE(r.exited && r.status == 0) << r.out;
    EXPECT_NE(r.out.find("case 1 ran past its CPU cap of 1 s; it wrote no script (note_case) (it failed before"),
              std::string::npos)
        << r.out;
    rmdir(dir.c_str());
}

TEST(CaseCap, ACrashFailsTheTest) {
    if (!cases_capped()) GTEST_SKIP() << "not supervised";
    const std::string dir = scratch();
    const ChildResult r = run_capped("CaseCapScenario.DISABLED_ACaseCrashes", dir);
    EXPECT_FALSE(r.exited && r.status == 0) << r.out;
    EXPECT_EQ(r.out.find("CAPPED"), std::string::npos) << r.out;
    rmdir(dir.c_str());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
