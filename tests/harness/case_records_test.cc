// The records a case writes in its child and the parent reads back: every
// text comes back whole, whatever it begins or ends with (an empty script is
// a lone newline), and a stream cut inside a record is incomplete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
