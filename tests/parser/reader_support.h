// Helpers of the reader tests: parsing into a Formula, temporary input
// files, the load-time values of the scanners' line counts, and running one
// disabled test in a fresh process (for process-wide counters).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "core/formula.h"
#include "parser/parser_manager.h"
#include "parser/scanner_buffers.h"

namespace qorv::test {

using Format = ParserManager::format_t;

// Parses `text` into `f`; a refused text fails the test.
inline void parse(Formula& f, const std::string& text, Format fmt) {
    ASSERT_TRUE(the_parser_manager().parse_string(&f, text, fmt)) << text;
}

// Puts the scanners' line counts back to their values at load, as in a
// fresh process (for exact error lines in a child).
inline void fresh_line_counts() {
    quorvexlineno = 1;
    smtlineno = 1;
    focilineno = 1;
}

// A temporary file holding `text`; removed by the destructor.
class TempFile {
public:
    explicit TempFile(const std::string& text, const std::string& suffix = "") {
        char buf[] = "/tmp/qorv_reader_XXXXXX";
        const int fd = mkstemp(buf);
        close(fd);
        path_ = std::string(buf) + suffix;
        if (!suffix.empty()) std::rename(buf, path_.c_str());
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs the (disabled) test `name` alone in a new process of this test
// binary; it passes when that process exits with status 0. A cross build's
// binary starts through its emulator (QORV_TEST_PROGRAM_RUNNER), which also
// reads the link /proc/self/exe as the test binary, not as itself.
inline ChildResult run_fresh(const std::string& name) {
    return run_in_child([&] {
        const std::string filter = "--gtest_filter=" + name;
        const char* also = "--gtest_also_run_disabled_tests";
        const char* runner = QORV_TEST_PROGRAM_RUNNER;
        // The one test must run whichever shard of the program this is.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        if (*runner == '\0') {
            execl("/proc/self/exe", "fresh", filter.c_str(), also, static_cast<char*>(nullptr));
        } else {
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                self[n] = '\0';
                execl(runner, runner, self, filter.c_str(), also, static_cast<char*>(nullptr));
            }
        }
        _exit(120);
    });
}

}  // namespace qorv::test
