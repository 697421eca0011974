// Runs a reference solver (Debian's z3) on SMT-LIB 2 scripts written by a test.
// Many scripts go through one process: each is wrapped in (push)/(pop), so a
// test of 10^4 random formulas starts z3 a few times, not 10^4 times (large
// batches are split over up to one process per usable CPU, at most eight).
//
// Nothing here can hang or fail a test by itself: every check has a budget
// of z3's own work units ("rlimit", not time, so the answer does not depend
// on the machine's load), and every process runs under a watchdog. A process
// that stalls, runs away or dies is killed; what it had answered stands, the
// rest runs once more in fresh processes, and a script still undecided (or
// one z3 gave up on: "canceled", "timeout", resource limits) is "unknown",
// reported in the test's output, never a failure by itself.
#pragma once

#include <string>
#include <vector>

namespace qorv::test {

// z3's work units per millisecond of CPU time (measured on the scripts of
// the oracle tests), to turn a time budget into a load-independent one.
constexpr unsigned kZ3RlimitPerMs = 1500;
// A check first runs on z3's incremental solver with this budget (about a
// third of a second); one it leaves undecided runs again alone, on the
// solver a lone (check-sat) gets, with the full budget. A wide product can
// take the incremental solver many seconds where the other decides at once.
constexpr unsigned kZ3IncrementalRlimit = 300 * kZ3RlimitPerMs;
// The budget of a check when the test names none (about a minute).
constexpr unsigned kZ3DefaultRlimit = 60000u * kZ3RlimitPerMs;

// How one z3_check went (for the test's output and for tests of the oracle).
struct Z3Report {
    int scripts = 0;
    int decided = 0;
    int unknown = 0;   // z3 answered unknown (its budget ran out)
    int gave_up = 0;   // z3 reported an error that means it gave up
    int watchdog = 0;  // undecided after the watchdog ended its process twice
    int processes = 0;
};

struct Z3Options {
    std::string logic = "ALL";
    // z3's budget per check (0: kZ3DefaultRlimit).
    unsigned rlimit = 0;
    // The program; empty: $QORV_TEST_Z3, else "z3" on PATH.
    std::string program;
    // A process that neither answers nor uses CPU time for this long has hung.
    double stall_seconds = 30;
    // Wall-clock seconds a process may spend on one script (on top of a
    // share proportional to the script's budget) before it counts as hung.
    double script_seconds = 120;
    Z3Report* report = nullptr;
};

// Options with a logic, a budget per check and a report.
inline Z3Options z3_options(const std::string& logic, unsigned rlimit, Z3Report* report = nullptr) {
    Z3Options o;
    o.logic = logic;
    o.rlimit = rlimit;
    o.report = report;
    return o;
}

// True when `program` is found on PATH (or, with a slash, is executable).
bool have_program(const std::string& program);

// Answers "sat", "unsat" or "unknown" for each script, in order. A script is
// declarations and assertions without (check-sat); the oracle adds it.
// Ends the test (gtest failure, empty result) when z3 is missing; a script
// z3 rejects (a fault of the test's writer) is a failure and "unknown".
std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const Z3Options& options);

// The same with the logic line `logic`; a positive `timeout_ms` is a budget
// of about that much CPU time (timeout_ms * kZ3RlimitPerMs work units).
std::vector<std::string> z3_check(const std::vector<std::string>& scripts,
                                  const std::string& logic = "ALL",
                                  int timeout_ms = 0);

// True unless z3 decided `z3_answer` and it differs from `ours` (an
// undecided script agrees with anything).
inline bool agrees(const std::string& ours, const std::string& z3_answer) {
    return z3_answer == "unknown" || ours == z3_answer;
}

}  // namespace qorv::test
