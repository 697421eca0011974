#include "support/case_records.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>

#include "support/case_cap.h"
#include "support/child_process.h"

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(QORV_SANITIZE)
#include <sanitizer/lsan_interface.h>
#define QORV_RECORDS_LSAN 1
#endif
#endif

namespace qorv::test {

void emit(char kind, const std::string& a, const std::string& b) {
    std::printf("%c %zu %zu\n", kind, a.size(), b.size());
    std::fwrite(a.data(), 1, a.size(), stdout);
    std::fwrite(b.data(), 1, b.size(), stdout);
}

std::vector<Record> parse_records(const std::string& out, bool* complete) {
    std::vector<Record> records;
    size_t pos = 0;
    *complete = true;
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
// failure records (the child's own test results are lost with it).
void run_body(const std::function<void(int)>& body, int k) {
#ifdef QORV_RECORDS_LSAN
    __lsan_enable();
#endif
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
#ifdef QORV_RECORDS_LSAN
    // Leaks of the case fail it as they would in-process.
    if (__lsan_do_recoverable_leak_check() != 0) emit('F', "leaks (see the sanitizer's report)");
#endif
    std::fflush(stdout);
}

}  // namespace

void run_cases(int first, int cases, const std::function<void(int)>& body,
               const std::function<std::string(int)>& where, Totals& totals) {
    for (int k = 0; k < cases; k++) {
        if (!begin_case(first + k)) continue;
        const ChildResult r = run_in_child([&] { run_body(body, k); }, case_cpu_seconds());
        bool complete = false;
        const std::vector<Record> records = parse_records(r.out, &complete);
        if (!r.exited || r.status != 0 || !complete) {
            std::string why = r.capped ? "ran past its CPU cap"
                              : r.exited ? "exited with status " + std::to_string(r.status)
                                         : "ended by signal " + std::to_string(r.signal);
            if (!complete) why += ", its records cut off";
            // What the child wrote last (the library's error line goes to
            // standard output, after the records).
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
