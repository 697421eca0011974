// Runs one disabled test alone in a new process of the test binary, for
// what depends on process-wide counters. The target defines
// QORV_TEST_PROGRAM_RUNNER (empty, or the emulator of a cross build).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/child_process.h"

namespace qorv::test {

// Runs the (disabled) test `name` alone in a new process of this test
// binary; it passes when that process exits with status 0. A cross build's
// binary starts through its emulator (QORV_TEST_PROGRAM_RUNNER), which also
// reads the link /proc/self/exe as the test binary, not as itself.
inline ChildResult run_fresh(const std::string& name) {
    return run_in_child([&] {
        const std::string filter = "--gtest_filter=" + name;
        const char* also = "--gtest_also_run_disabled_tests";
        const char* runner = QORV_TEST_PROGRAM_RUNNER;
        // The one test must run whichever shard of the program this is.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        if (*runner == '\0') {
            execl("/proc/self/exe", "fresh", filter.c_str(), also, static_cast<char*>(nullptr));
        } else {
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                self[n] = '\0';
                execl(runner, runner, self, filter.c_str(), also, static_cast<char*>(nullptr));
            }
        }
        _exit(120);
    });
}

}  // namespace qorv::test
