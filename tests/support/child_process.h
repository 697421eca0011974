// Runs a callable in a forked child and reports how the child ended and what
// it wrote. Used for every fatal path (the library ends the process there).
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qorv::test {

struct ChildResult {
    bool exited = false;    // ended through exit()/return
    int status = -1;        // exit status 0..255 when exited
    int signal = 0;         // terminating signal otherwise
    bool capped = false;    // ended by its CPU-time cap
    std::string out;        // everything written to stdout
    std::string err;        // everything written to stderr
};

// The CPU time a child may use unless its caller says otherwise: far more
// than any fatal path needs, so only a search that never ends meets it.
constexpr double kChildCpuSeconds = 600;

// Runs `body` in a child process with stdout and stderr captured. A body that
// returns ends the child with status 0. Leak checking is off in the child:
// fatal paths exit without cleaning up by design. The child may use at most
// `cpu_seconds` of CPU time (RLIMIT_CPU); past it the result is `capped`.
ChildResult run_in_child(const std::function<void()>& body, double cpu_seconds = kChildCpuSeconds);

// Runs `check` in a child process: success when the child answers true and
// ends normally. A false answer, an exit on the way or a signal is a
// failure that shows what the child wrote. For roads that once ended the
// process: a regression fails one check instead of the whole test program.
::testing::AssertionResult passes_in_child(const std::function<bool()>& check);

}  // namespace qorv::test
