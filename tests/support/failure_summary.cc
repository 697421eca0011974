/*
 * Collects failed assertions while the tests run and prints them together when the program ends.
 * The listener remembers the running test's name, cuts each message to its first lines as it
 * arrives, and keeps a limited number of them beside a full count. It has to be installed before
 * the tests run, or earlier failures are missed.
 */
#include "support/failure_summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace qorv::test {
namespace {

// Enough to name the case and its seed; the whole message is in the log.
constexpr int kLinesPerFailure = 8;
// Later failures are only counted: 42 failures print 30 and "(12 more)".
constexpr size_t kFailuresShown = 30;

class FailureSummary : public ::testing::EmptyTestEventListener {
    // gtest holds its lock while it reports a result: the name is kept here.
    void OnTestStart(const ::testing::TestInfo& info) override {
        test_ = std::string(info.test_suite_name()) + "." + info.name();
    }
    // Cleared so that a failure between tests, as in a suite's teardown, is not blamed on the last
    // test.
    void OnTestEnd(const ::testing::TestInfo&) override { test_.clear(); }

    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (!r.failed()) return;
        total_++;
        if (failures_.size() >= kFailuresShown) return;
        std::ostringstream out;
        out << (test_.empty() ? std::string("(outside a test)") : test_);
        if (r.file_name()) out << " at " << r.file_name() << ":" << r.line_number();
        out << "\n";
        std::istringstream message(r.message());
        std::string line;
        int lines = 0;
        while (std::getline(message, line)) {
            // Only a ninth line brings the dots; a message of exactly eight lines is shown whole.
            if (lines++ == kLinesPerFailure) {
                out << "    ...\n";
                break;
            }
            out << "    " << line << "\n";
        }
        failures_.push_back(out.str());
    }

    // gtest prints its own list at the end of an iteration, before this event, so this text comes
    // after it.
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (failures_.empty()) return;
        std::printf("\n[ FAILURES ] %zu failed assertion(s); the first lines of each:\n", total_);
        for (const std::string& f : failures_) std::printf("%s", f.c_str());
        if (total_ > failures_.size()) std::printf("    (%zu more)\n", total_ - failures_.size());
        std::fflush(stdout);
    }

    std::string test_;
    std::vector<std::string> failures_;
    size_t total_ = 0;
};

}  // namespace

// gtest's listener list takes ownership of the object and deletes it.
void install_failure_summary() { ::testing::UnitTest::GetInstance()->listeners().Append(new FailureSummary); }

}  // namespace qorv::test
