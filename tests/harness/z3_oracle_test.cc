// The z3 oracle cannot hang a test: a program that hangs is ended within the
// watchdog's bound, and what it answered before stands. Each verdict has its
// kind; below the test's floor of decided scripts the test fails naming the
// kinds; a program that ends without answering or gives up on everything
// fails the test at once; a script z3 rejects is a failure; answers line up
// with their scripts across processes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fake_programs.h"
#include "support/smt2_oracle.h"
#include "support/watched_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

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

// Each script's verdict as its kind.
std::vector<Z3Verdict> kinds(int n, Z3Verdict v) { return std::vector<Z3Verdict>(size_t(n), v); }

const OracleBounds kAnyShare = OracleBounds::decided(0);

// A program that hangs leaves its scripts to the watchdog within the bound;
// below the test's floor that fails the test and says so.
TEST(Z3OracleWatchdog, AProgramThatHangsIsEndedAndFailsTheFloor) {
    FakePrograms fake;
    Z3Options options;
    options.program = fake.make("hangs", "exec sleep 100000");
    options.stall_seconds = 1;
    Z3Report report;
    options.report = &report;
    const double start = monotonic_seconds();
    std::vector<std::string> answers;
    EXPECT_NONFATAL_FAILURE(answers = z3_check(some_scripts(3), OracleBounds::decided(0.9), options),
                            "0 of 3 scripts, below this test's floor of 90%; the rest: 0 out of budget");
    const double took = monotonic_seconds() - start;
    EXPECT_EQ(answers, std::vector<std::string>(3, "unknown"));
    EXPECT_EQ(report.verdicts, kinds(3, Z3Verdict::watchdog));
    // Two rounds of processes, each ended a stall bound (and a poll tick)
    // after its start.
    EXPECT_LT(took, 60.0);
    // A test that allows it stands.
    z3_check(some_scripts(2), kAnyShare, options);
}

// A program that ends by itself without answering (it read nothing, or it
// crashed) is a fault of the oracle: the test fails at once, no retry.
TEST(Z3OracleWatchdog, AProgramThatEndsWithoutAnsweringFails) {
    FakePrograms fake;
    const struct {
        std::string body;
        const char* says;
    } programs[] = {
        {"exit 0", "ended with status 0 without answering 60 of its 60 scripts and wrote nothing"},
        {"echo 'no memory' >&2; exit 1", "ended with status 1 without answering 60 of its 60 scripts; it wrote: no memory"},
        {answering("sat", 1) + "\nkill -SEGV $$", "ended by signal 11 (Segmentation fault) without answering 59 of its 60"},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.body);
        Z3Options options;
        options.program = fake.make("ends", p.body);
        Z3Report report;
        options.report = &report;
        const double start = monotonic_seconds();
        EXPECT_NONFATAL_FAILURE(z3_check(some_scripts(60), kAnyShare, options), p.says);
        EXPECT_LT(monotonic_seconds() - start, 20.0);
        EXPECT_EQ(report.fault + report.decided, 60);
    }
}

// Giving up on a script is that script's verdict; giving up on every one
// is a fault.
TEST(Z3OracleWatchdog, GivingUpOnEveryScriptIsAFault) {
    FakePrograms fake;
    Z3Options options;
    options.program = fake.make("cancels", answering("(error \"line 1 column 1: canceled\")", 1000));
    Z3Report report;
    options.report = &report;
    EXPECT_NONFATAL_FAILURE(z3_check(some_scripts(40), kAnyShare, options),
                            "gave up on each of the first 16 scripts it answered and decided none");
    EXPECT_EQ(report.decided, 0);
    // One script given up among decided ones: unknown, counted as given up.
    options.program = fake.make(
        "cancels_one", "awk '/^\\(assert/ {a = $0} /^\\(echo/ {m = $0; sub(/^\\(echo \"/, \"\", m); "
                       "sub(/\"\\)$/, \"\", m); print (a ~ /x 1\\)/ ? \"(error \\\"line 4 column 1: canceled\\\")\" "
                       ": \"sat\"); print m}' \"$2\"");
    const std::vector<std::string> answers = z3_check(some_scripts(4), OracleBounds::decided(0.75), options);
    EXPECT_EQ(answers, (std::vector<std::string>{"sat", "unknown", "sat", "sat"}));
    EXPECT_EQ(report.verdicts, (std::vector<Z3Verdict>{Z3Verdict::decided, Z3Verdict::gave_up, Z3Verdict::decided,
                                                       Z3Verdict::decided}));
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
    const std::vector<std::string> answers = z3_check(some_scripts(5), OracleBounds::decided(1), options);
    EXPECT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(answers, std::vector<std::string>(5, "unsat"));
    EXPECT_EQ(report.decided, 5);
}

// A script repeated in a batch is asked once; each copy takes its answer,
// in its own place.
TEST(Z3OracleWatchdog, ARepeatedScriptIsAskedOnce) {
    FakePrograms fake;
    const std::string asked = fake.dir() + "/asked";
    Z3Options options;
    options.program = fake.make(
        "counts", "grep -c '^(check-sat)' \"$2\" >>'" + asked +
                      "'\nawk '/^\\(assert/ {a = $0} /^\\(echo/ {m = $0; sub(/^\\(echo \"/, \"\", m); "
                      "sub(/\"\\)$/, \"\", m); print (a ~ /x 1\\)/ ? \"unsat\" : \"sat\"); print m}' \"$2\"");
    Z3Report report;
    options.report = &report;
    const std::vector<std::string> some = some_scripts(3);
    const std::vector<std::string> scripts = {some[1], some[0], some[1], some[2], some[1], some[0]};
    EXPECT_EQ(z3_check(scripts, OracleBounds::decided(1), options),
              (std::vector<std::string>{"unsat", "sat", "unsat", "sat", "unsat", "sat"}));
    EXPECT_EQ(report.decided, 6);
    std::ifstream counts(asked);
    int total = 0;
    for (int n; counts >> n;) total += n;
    EXPECT_EQ(total, 3);
}

TEST(Z3OracleWatchdog, AMissingProgramFailsTheTest) {
    Z3Options options;
    options.program = "/nonexistent/z3";
    EXPECT_NONFATAL_FAILURE(z3_check(some_scripts(1), kAnyShare, options), "not installed");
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
    EXPECT_EQ(z3_check(scripts, OracleBounds::decided(1), options), expected);
    EXPECT_EQ(report.decided, 300);
}

// A malformed script is the writer's fault: a failure, and unknown; the
// scripts after it in the same process are still answered right.
TEST_F(RealZ3, ARejectedScriptFailsAndTheOthersStand) {
    std::vector<std::string> scripts = {"(declare-fun x () Int)\n(assert (> x 1))",
                                        "(assert (> y 1))",
                                        "(declare-fun x () Int)\n(assert (> x x))"};
    std::vector<std::string> answers;
    EXPECT_NONFATAL_FAILURE(answers = z3_check(scripts, OracleBounds::decided(0.6), "QF_LIA"), "rejects a script");
    EXPECT_EQ(answers, (std::vector<std::string>{"sat", "unknown", "unsat"}));
}

// A check past its budget is unknown, and the budget is z3's work count:
// a hard product runs out of a small one. Below the floor the failure says
// which kind took the rest.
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
    EXPECT_EQ(z3_check({hard, "(assert false)"}, OracleBounds::decided(0.5), options),
              (std::vector<std::string>{"unknown", "unsat"}));
    EXPECT_EQ(report.verdicts, (std::vector<Z3Verdict>{Z3Verdict::out_of_budget, Z3Verdict::decided}));
    EXPECT_NONFATAL_FAILURE(z3_check({hard, "(assert false)"}, OracleBounds::decided(1), options),
                            "1 of 2 scripts, below this test's floor of 100%; the rest: 1 out of budget (rlimit 1000)");
}

// Our own unknowns: within the stated share (one at least) a test stands;
// above it, or one without a known reason, it fails naming the reason and
// the bound.
TEST(OurAnswers, UnknownsAboveTheirBoundFail) {
    const OracleBounds bounds = OracleBounds::decided(1).allow(Unknown::integer_budget, 0.1);
    OurAnswers within(bounds, "within");
    for (int i = 0; i < 20; i++) within.count(i < 2 ? -1 : 1, Unknown::integer_budget);
    EXPECT_TRUE(within.check());
    OurAnswers above(bounds, "above");
    for (int i = 0; i < 20; i++) above.count(i < 3 ? -1 : 0, Unknown::integer_budget);
    EXPECT_NONFATAL_FAILURE(above.check(), "above: 3 of 20 answers of ours are unknown by the integer search budget, "
                                           "above this test's bound of 10% (2)");
    // One unknown by a reason with a share, however few the answers.
    OurAnswers few(bounds, "few");
    for (int i = 0; i < 3; i++) few.count(i < 1 ? -1 : 1, Unknown::integer_budget);
    EXPECT_TRUE(few.check());
    few.count(-1, Unknown::integer_budget);
    EXPECT_NONFATAL_FAILURE(few.check(), "few: 2 of 4 answers of ours are unknown by the integer search budget, "
                                         "above this test's bound of 10% (1)");
    OurAnswers unexplained(bounds, "no reason");
    unexplained.count(1);
    unexplained.count(-1);
    EXPECT_NONFATAL_FAILURE(unexplained.check(), "no reason: 1 of 2 answers of ours are unknown by no known reason");
    // The failure names the cases its reason's unknowns came with (the
    // first eight, each once with its count), to replay them.
    OurAnswers named(bounds, "named");
    named.count(-1, Unknown::unexplained, "CASE=\"7\"");
    named.count(-1, Unknown::unexplained);
    named.count(-1, Unknown::unexplained, "CASE=\"9\"");
    named.count(-1, Unknown::unexplained, "CASE=\"7\"");
    named.count(-1, Unknown::integer_budget, "CASE=\"5\"");
    for (int i = 0; i < 5; i++) named.count(1);
    EXPECT_NONFATAL_FAILURE(named.check(), "named: 4 of 10 answers of ours are unknown by no known reason, above this "
                                           "test's bound of 0% (0); in CASE=\"7\" (2), CASE=\"9\"");
    for (int i = 10; i < 18; i++) named.count(-1, Unknown::unexplained, "CASE=\"" + std::to_string(i) + "\"");
    EXPECT_NONFATAL_FAILURE(named.check(), "CASE=\"9\", CASE=\"10\", CASE=\"11\", CASE=\"12\", CASE=\"13\", "
                                           "CASE=\"14\", CASE=\"15\" and 2 more");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
