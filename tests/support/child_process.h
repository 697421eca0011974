// Runs a callable in a forked child and reports how the child ended and what
// it wrote. Used for every fatal path (the library ends the process there).
#pragma once

#include <functional>
#include <string>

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

}  // namespace qorv::test
