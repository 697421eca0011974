// The records a case writes in its child and the parent reads back: every
// text comes back whole, whatever it begins or ends with (an empty script is
// a lone newline), a stream cut inside a record is incomplete, a line that is
// no record is named, the child's other output breaks no record, and a child
// that ends before its case did fails.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support/case_cap.h"
#include "support/case_records.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const std::vector<Record> kRecords = {
    {'Z', "\n", "sat wrong answer: the answer of solve 2"},
    {'N', " leading space", ""},
    {'F', "", "\n\ta label after whitespace"},
    {'Z', "(assert true)\n", "unsat"},
    {'N', "Z 1 2\n", "a text that looks like a header"},
};

std::string written(const std::vector<Record>& records) {
    ::testing::internal::CaptureStdout();
    for (const Record& r : records) emit(r.kind, r.a, r.b);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(CaseRecords, EveryTextComesBackWhole) {
    bool complete = false;
    const std::vector<Record> got = parse_records(written(kRecords), &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(got.size(), kRecords.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, kRecords[i].kind);
        EXPECT_EQ(got[i].a, kRecords[i].a);
        EXPECT_EQ(got[i].b, kRecords[i].b);
    }
}

TEST(CaseRecords, AStreamCutInsideARecordIsIncomplete) {
    const std::string out = written(kRecords);
    for (size_t cut : {out.size() - 1, out.size() - 20, size_t(3)}) {
        SCOPED_TRACE(cut);
        bool complete = true;
        const std::vector<Record> got = parse_records(out.substr(0, cut), &complete);
        EXPECT_FALSE(complete);
        EXPECT_LT(got.size(), kRecords.size());
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].a, kRecords[i].a);
    }
}

TEST(CaseRecords, ALineThatIsNoRecordIsNamed) {
    const std::string out = written({kRecords[0]}) + "warning : a line of the library.\n" + written({kRecords[1]});
    bool complete = true;
    std::string stray;
    EXPECT_EQ(parse_records(out, &complete, &stray).size(), 1u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(stray, "warning : a line of the library.");
    // Cut inside a record: no such line.
    parse_records(out.substr(0, 8), &complete, &stray);
    EXPECT_FALSE(complete);
    EXPECT_EQ(stray, "");
}

// In a case's child, what else goes to standard output (the library's
// warning and log lines) breaks no record.
TEST(CaseRecords, TheChildsOtherOutputBreaksNoRecord) {
    Totals totals;
    run_cases(
        0, 2,
        [](int k) {
            emit('N', "before");
            std::printf("warning : a line of the library %d.\n", k);
            std::fflush(stdout);
            std::cout << "a log line\n" << std::flush;
            emit('N', "after");
        },
        [](int k) { return "case " + std::to_string(k); }, totals);
    end_cases();
    EXPECT_EQ(totals.failures, 0);
    EXPECT_EQ(totals.counts["before"], 2);
    EXPECT_EQ(totals.counts["after"], 2);
}

// A case whose process ends on the way with status 0, its records whole so
// far, fails its test as a case that did not end.
TEST(CaseRecords, ACaseThatEndsTheProcessOnTheWayFails) {
    Totals totals;
    EXPECT_NONFATAL_FAILURE(run_cases(
                                0, 1,
                                [](int) {
                                    emit('N', "before");
                                    std::fflush(stdout);
                                    std::exit(0);
                                },
                                [](int k) { return "case " + std::to_string(k); }, totals),
                            "exited with status 0 before the case ended");
    end_cases();
    EXPECT_EQ(totals.counts["crashed"], 1);
    EXPECT_EQ(totals.counts["before"], 1);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
