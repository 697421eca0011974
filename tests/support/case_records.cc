#include "support/case_records.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "support/case_cap.h"
#include "support/child_process.h"

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(QORV_SANITIZE)
#include <sanitizer/lsan_interface.h>
#define QORV_RECORDS_LSAN 1
#endif
#endif

namespace qorv::test {

namespace {
// Where emit writes: standard output, or in a case's child the stream
// run_body gave the records.
FILE* records_stream = nullptr;
}  // namespace

void emit(char kind, const std::string& a, const std::string& b) {
    FILE* out = records_stream != nullptr ? records_stream : stdout;
    std::fprintf(out, "%c %zu %zu\n", kind, a.size(), b.size());
    std::fwrite(a.data(), 1, a.size(), out);
    std::fwrite(b.data(), 1, b.size(), out);
    // A child's own stream is flushed at once: a crash later loses no record
    // (flushing standard output does not reach it).
    if (records_stream != nullptr) std::fflush(records_stream);
}

std::vector<Record> parse_records(const std::string& out, bool* complete, std::string* stray) {
    std::vector<Record> records;
    size_t pos = 0;
    *complete = true;
    if (stray != nullptr) stray->clear();
    while (pos < out.size()) {
        // The header is its own line: a newline in the format would also
        // take the whitespace a record's text begins with.
        const size_t eol = out.find('\n', pos);
        char kind = 0;
        size_t la = 0, lb = 0;
        int used = 0;
        const std::string header = out.substr(pos, eol == std::string::npos ? 0 : eol - pos);
        if (eol == std::string::npos || std::sscanf(header.c_str(), "%c %zu %zu%n", &kind, &la, &lb, &used) != 3 ||
            size_t(used) != header.size() || eol + 1 + la + lb > out.size()) {
            *complete = false;
            // A line that is no header (or a header beyond which the output
            // stops short) ends the records read.
            const bool header_line = eol != std::string::npos && used > 0 && size_t(used) == header.size();
            if (stray != nullptr && !header_line && eol != std::string::npos) *stray = header;
            break;
        }
        pos = eol + 1;
        records.push_back({kind, out.substr(pos, la), out.substr(pos + la, lb)});
        pos += la + lb;
    }
    return records;
}

void Totals::fail(const std::string& msg, const std::string& kind) {
    const bool new_kind = !kind.empty() && kinds_shown.insert(kind).second;
    if (failures++ < 8 || new_kind) ADD_FAILURE() << msg;
}

namespace {

// The body of one case in the child: its GoogleTest failures become
// failure records (the child's own test results are lost with it). The
// records go to standard output through a stream of their own, and what else
// the child writes there (the library's warning and log lines) to standard
// error, where it cannot break a record.
void run_body(const std::function<void(int)>& body, int k) {
#ifdef QORV_RECORDS_LSAN
    __lsan_enable();
#endif
    std::fflush(stdout);
    std::cout.flush();
    const int records_fd = dup(STDOUT_FILENO);
    records_stream = records_fd < 0 ? nullptr : fdopen(records_fd, "w");
    if (records_stream != nullptr) dup2(STDERR_FILENO, STDOUT_FILENO);
    {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            body(k);
        }
        for (int i = 0; i < results.size(); i++)
            if (results.GetTestPartResult(i).failed())
                emit('F', std::string("a check in the case: ") + results.GetTestPartResult(i).message());
    }
    std::fflush(stdout);
    if (records_stream != nullptr) std::fflush(records_stream);
#ifdef QORV_RECORDS_LSAN
    // Leaks of the case fail it as they would in-process.
    if (__lsan_do_recoverable_leak_check() != 0) emit('F', "leaks (see the sanitizer's report)");
#endif
    // The case ran to its end: a call that ended the process on the way
    // (its records whole, with status 0) is told apart by its absence.
    emit('E', "");
    std::fflush(stdout);
    if (records_stream != nullptr) std::fflush(records_stream);
}

}  // namespace

void run_cases(int first, int cases, const std::function<void(int)>& body,
               const std::function<std::string(int)>& where, Totals& totals) {
    for (int k = 0; k < cases; k++) {
        if (!begin_case(first + k)) continue;
        const ChildResult r = run_in_child([&] { run_body(body, k); }, case_cpu_seconds());
        bool complete = false;
        std::string stray;
        const std::vector<Record> records = parse_records(r.out, &complete, &stray);
        const bool ended = std::any_of(records.begin(), records.end(), [](const Record& rec) { return rec.kind == 'E'; });
        if (!r.exited || r.status != 0 || !complete || !ended) {
            std::string why = r.capped ? "ran past its CPU cap"
                              : r.exited ? "exited with status " + std::to_string(r.status)
                                         : "ended by signal " + std::to_string(r.signal);
            if (r.exited && r.status == 0 && complete) why += " before the case ended (a call ended the process)";
            if (!complete && !stray.empty())
                why += ", its records broken by a line that is none: \"" + stray.substr(0, 200) + "\"";
            else if (!complete)
                why += ", its records cut off";
            // What the child wrote last (the library's lines go to standard
            // error).
            const auto tail = [](const std::string& s, size_t n) { return s.substr(s.size() > n ? s.size() - n : 0); };
            totals.fail(where(k) + ": the case " + why + "\n" + (complete ? "" : tail(r.out, 1000) + "\n") +
                            tail(r.err, 4000),
                        r.capped ? "capped" : "crashed");
            totals.counts[r.capped ? "capped" : "crashed"]++;
            if (r.capped) count_capped_case();
        }
        for (const Record& rec : records) {
            if (rec.kind == 'N') {
                totals.counts[rec.a]++;
            } else if (rec.kind == 'F') {
                // The kind: the record's second text, else its first up to a colon.
                const std::string kind = rec.b.empty() ? rec.a.substr(0, rec.a.find(':')) : rec.b;
                totals.counts["failed: " + (rec.b.empty() ? std::string("case") : rec.b)]++;
                totals.fail(where(k) + ": " + rec.a, kind);
            } else if (rec.kind == 'Z') {
                const size_t blank = rec.b.find(' ');
                totals.scripts.push_back(rec.a);
                totals.expected.push_back(rec.b.substr(0, blank));
                const std::string text = rec.b.substr(blank + 1);
                totals.what.push_back(where(k) + ": " + text);
                totals.labels.push_back(text.substr(0, text.find(':')));
            }
        }
    }
}

}  // namespace qorv::test
