// Random cases that run in child processes: each case writes records back
// to the test (z3 scripts with the answer they must get, failures found in
// the child, counters), and the test takes them in after the child ended.
// A case that crashes, exits (a fatal error of the library) or runs past
// its CPU cap fails the test with the case's name, and the cases after it
// still run. Failures a case's own checks report through GoogleTest inside
// the child come back as failure records too.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qorv::test {

// Each record is a line "kind length length" and the two texts.
struct Record {
    char kind;  // 'Z' z3 script, 'F' failure, 'N' a counter, 'E' the case's end
    std::string a, b;
};

// In the child: writes one record to standard output (in a child of
// run_cases through a stream of its own: the child's other output goes to
// standard error there). A 'Z' record's second
// text is the expected answer ("sat" or "unsat"), a space and what a wrong
// answer means. An 'F' record's second text, when given, names the kind of
// failure in the test's counts ("failed: KIND").
void emit(char kind, const std::string& a, const std::string& b = "");

// The records of a child's output; `complete` is false when the output
// ends inside a record or holds anything else; then `stray` (when given)
// holds the first line read that is no record's header, or stays empty for
// output cut inside a record.
std::vector<Record> parse_records(const std::string& out, bool* complete, std::string* stray = nullptr);

struct Totals {
    std::map<std::string, int> counts;
    // Per z3 script; its label is the text of its description before the
    // first colon.
    std::vector<std::string> scripts, expected, what, labels;
    int failures = 0;
    // A failure of the test: the first few are shown, and the first of
    // each kind after them.
    void fail(const std::string& msg, const std::string& kind = "");
    std::set<std::string> kinds_shown;
};

// Runs body(k) for the cases k = 0 .. cases - 1, each in a child process
// under the per-case CPU cap (case index first + k), and takes in the
// records it writes; where(k) names case k in failures. A capped child
// counts toward the test's stop (kCappedCasesToStop). A child that does not
// end normally, or ends before its case did (an exit on the way, status 0
// included), is counted as "capped" or "crashed".
void run_cases(int first, int cases, const std::function<void(int)>& body,
               const std::function<std::string(int)>& where, Totals& totals);

}  // namespace qorv::test
