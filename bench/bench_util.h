// Small helpers shared by the benchmark drivers: a clock in seconds and a
// seeded generator (deterministic across runs and platforms).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qorv::bench {

inline double now_sec() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// CPU seconds of this process: steadier than wall time on a loaded machine.
inline double cpu_sec() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Peak resident set of this process so far, in MB.
inline double peak_rss_mb() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Runs f in a child process (terms are never released, and a run that is
// too slow must not stop the table): the child gets `limit_sec` seconds of
// CPU time. Answers 0 when f returned, 1 when the child ran out of time,
// 2 when it failed otherwise.
template <class F>
int run_in_child(unsigned limit_sec, F&& f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit cpu{limit_sec, limit_sec + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        f();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return 2;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) return 1;
    return 2;
}

}  // namespace qorv::bench
