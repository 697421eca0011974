// Runs outside programs (z3, minisat, the C compiler, a compiled program)
// under a watchdog: a CPU-time limit, a wall-clock bound and a stall bound
// (no output and no CPU time used for a while: a deadlock). On expiry the
// program's process group is killed and the result says so; the caller
// counts what it did not answer as unknown, it does not fail on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qorv::test {

struct WatchLimits {
    double cpu_seconds = 0;    // RLIMIT_CPU of the program; 0: none
    double wall_seconds = 0;   // from the start; 0: none
    double stall_seconds = 0;  // no output and no CPU time for this long; 0: none
};

// One program under a watchdog. Its standard output and error are read into
// `out` and `err` as they come.
class WatchedProcess {
public:
    WatchedProcess() = default;
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;
    ~WatchedProcess();

    // Starts argv[0] (looked up on PATH) with standard input from
    // `stdin_path` (/dev/null when empty). False when it cannot start.
    bool start(const std::vector<std::string>& argv, const WatchLimits& limits,
               const std::string& stdin_path = "");
    bool running() const { return pid_ > 0; }
    // The CPU time it used so far (0 once it ended).
    double cpu_seconds() const;
    // Kills it now (its group too) with `reason` as why.
    void stop(const std::string& reason) { kill_now(reason); }

    // The program ended (it was reaped).
    bool exited = false;   // through exit: `status` holds its status
    int status = -1;
    int signal = 0;        // the signal that ended it otherwise
    bool killed = false;   // the watchdog ended it; `why` says which bound
    bool cpu_limit = false;  // it ran out of its CPU-time limit
    std::string why;
    std::string out, err;

    // Ended by itself with status 0.
    bool ok() const { return exited && status == 0 && !killed; }

private:
    friend void pump(std::vector<WatchedProcess*>& procs, double tick_seconds);
    void read_ready(int fd, std::string& into, bool& open);
    void check_watchdog(double now);
    void reap(bool block);
    void kill_now(const std::string& reason);

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    bool out_open_ = false, err_open_ = false;
    WatchLimits limits_;
    double started_ = 0, last_activity_ = 0;
    long last_cpu_ticks_ = -1;
};

// Waits up to `tick_seconds` for output of any running process of `procs`,
// reads it, reaps those that ended and applies every watchdog. Call it in a
// loop until no process is running.
void pump(std::vector<WatchedProcess*>& procs, double tick_seconds = 1.0);

// Runs one program to its end under `limits` and answers how it ended.
struct ProgramRun {
    bool started = false;
    bool exited = false;
    int status = -1;
    int signal = 0;
    bool killed = false;   // by the watchdog, on both tries
    std::string why, out, err;
    bool ok() const { return started && exited && status == 0 && !killed; }
};
ProgramRun run_watched(const std::vector<std::string>& argv, const WatchLimits& limits,
                       const std::string& stdin_path = "");
// The same, run once more in a fresh process when the watchdog ended the
// first run (a hang of the program or of the machine, not an answer).
ProgramRun run_watched_retrying(const std::vector<std::string>& argv, const WatchLimits& limits,
                                const std::string& stdin_path = "");

// The number of CPUs this process may run on (its affinity mask), at least 1.
int usable_cpus();

// Seconds on a monotonic clock.
double monotonic_seconds();

}  // namespace qorv::test
