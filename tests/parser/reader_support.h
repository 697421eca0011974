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
#include "support/fresh_process.h"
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

}  // namespace qorv::test
