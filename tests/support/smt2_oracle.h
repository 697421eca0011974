// Runs a reference solver (Debian's z3) on SMT-LIB 2 scripts written by a test.
// Many scripts go through one process: each is wrapped in (push)/(pop), so a
// test of 10^4 random formulas starts z3 a few times, not 10^4 times (large
// batches are split over up to one process per CPU, at most eight).
#pragma once

#include <string>
#include <vector>

namespace qorv::test {

// True when `program` is found on PATH.
bool have_program(const std::string& program);

// Answers "sat", "unsat" or "unknown" for each script, in order. A script is
// declarations and assertions without (check-sat); the oracle adds it. The
// logic line is written once as `logic`. Ends the test (gtest failure, empty
// result) when z3 is missing or its output does not line up with the scripts.
std::vector<std::string> z3_check(const std::vector<std::string>& scripts,
                                  const std::string& logic = "ALL",
                                  int timeout_ms = 0);

}  // namespace qorv::test
