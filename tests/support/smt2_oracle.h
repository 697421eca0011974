// Runs a reference solver (Debian's z3) on SMT-LIB 2 scripts written by a test.
// Many scripts go through one process: each is wrapped in (push)/(pop), so a
// test of 10^4 random formulas starts z3 a few times, not 10^4 times (large
// batches are split over up to one process per usable CPU, at most eight).
// A script that a batch holds more than once goes to z3 once.
//
// Every check has a budget of z3's own work units ("rlimit", not time, so
// what z3 decides does not depend on the machine's load), and every process
// runs under a watchdog. Each script gets a verdict of one kind: decided,
// out of budget (z3 answered unknown), given up (an error by which z3 stops
// trying: "canceled", resource limits) or ended by the watchdog (its
// process stalled or ran away twice: a killed process's answers stand, the
// rest runs once more in fresh processes). The test states a floor of
// decided scripts (OracleBounds, oracle_bounds.h); below it the test fails
// and the failure names the kinds that took the rest.
//
// Faults of the oracle fail the test at once, without a retry: a program
// that ends by itself without answering its scripts, or one that gives up
// on every script it answers. So does a missing program, and a script z3
// rejects (a fault of the test's writer).
#pragma once

#include <string>
#include <vector>

#include "support/oracle_bounds.h"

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

// The kind of one script's verdict.
enum class Z3Verdict {
    decided,        // sat or unsat
    out_of_budget,  // z3 answered unknown, or ran far past its budget's CPU time
    gave_up,        // an error by which z3 stopped trying
    watchdog,       // its process was ended by the watchdog, twice
    rejected,       // z3 rejected the script (a failure of its own)
    fault,          // the oracle failed: the program ended without answering, or gave up on everything
};
const char* z3_verdict_name(Z3Verdict v);

// How one z3_check went (for the test's output and for tests of the oracle).
struct Z3Report {
    int scripts = 0;
    int decided = 0;
    int out_of_budget = 0;
    int gave_up = 0;
    int watchdog = 0;
    int rejected = 0;
    int fault = 0;
    int processes = 0;
    std::vector<Z3Verdict> verdicts;  // per script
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
// A gtest failure when z3 decides less than `bounds.z3_decided` of the
// scripts, when the oracle fails (see above; its scripts are "unknown"),
// when z3 is missing (empty result) and for each script z3 rejects.
std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const OracleBounds& bounds,
                                  const Z3Options& options);

// The same with the logic line `logic`; a positive `budget_ms` is a budget
// of about that much CPU time (budget_ms * kZ3RlimitPerMs work units).
std::vector<std::string> z3_check(const std::vector<std::string>& scripts, const OracleBounds& bounds,
                                  const std::string& logic = "ALL", int budget_ms = 0);

// True unless z3 decided `z3_answer` and it differs from `ours` (an
// undecided script agrees with anything).
inline bool agrees(const std::string& ours, const std::string& z3_answer) {
    return z3_answer == "unknown" || ours == z3_answer;
}

}  // namespace qorv::test
