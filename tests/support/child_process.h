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
    std::string out;        // everything written to stdout
    std::string err;        // everything written to stderr
};

// Runs `body` in a child process with stdout and stderr captured. A body that
// returns ends the child with status 0. Leak checking is off in the child:
// fatal paths exit without cleaning up by design.
ChildResult run_in_child(const std::function<void()>& body);

// Runs `check` in a child process: success when the child answers true and
// ends normally. A false answer, an exit on the way or a signal is a
// failure that shows what the child wrote. For roads that once ended the
// process: a regression fails one check instead of the whole test program.
::testing::AssertionResult passes_in_child(const std::function<bool()>& check);

}  // namespace qorv::test
