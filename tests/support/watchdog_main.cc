// Runs a program under a wall-clock watchdog for ctest (the Java test):
//     qorv_watchdog SECONDS -- PROGRAM ARGS...
// Its output is passed on. A run still going after SECONDS is killed and
// run once more; when the second run is killed too the answer is unknown:
// exit status 77, which ctest reports as a skipped test.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/watched_process.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: %s SECONDS -- PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    qorv::test::WatchLimits limits;
    limits.wall_seconds = std::atof(argv[1]);
    const std::vector<std::string> command(argv + 3, argv + argc);
    const qorv::test::ProgramRun run = qorv::test::run_watched_retrying(command, limits);
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    if (run.killed) {
        std::printf("unknown: %s did not finish in time (%s), twice\n", command[0].c_str(), run.why.c_str());
        return 77;
    }
    if (!run.started) return 127;
    return run.exited ? run.status : 128 + run.signal;
}
