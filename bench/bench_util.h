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
#include <cstring>
#include <vector>

namespace qorv::bench {

inline double now_sec() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// CPU seconds of this thread: steadier than wall time on a loaded machine.
// (The drivers and the library run one thread. The process clock would do
// as well but for a CPU-time limit: once one is set, as run_in_child does,
// the kernel reads the process clock from a counter that moves only at
// its accounting ticks, milliseconds apart.)
inline double cpu_sec() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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

// Minor page faults of this process so far: each is a first touch of a
// fresh page.
inline long minor_faults() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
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

// The size table of a driver over named families: arguments are family names
// (none: all), --max=N (the largest size), --size=N (that size alone) and
// --limit=SECONDS (CPU time per size). Each family runs its sizes in order,
// each in a child process through run(family, n), and stops at the first
// size that runs out of time. Answers the exit status of main.
template <class Family, size_t K, class Run>
int run_size_table(int argc, char** argv, const Family (&families)[K], std::vector<unsigned> sizes,
                   unsigned limit, const char* usage, Run run) {
    unsigned max_n = sizes.back();
    std::vector<const Family*> chosen;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max=", 6) == 0) {
            max_n = unsigned(std::strtoul(argv[i] + 6, nullptr, 10));
        } else if (std::strncmp(argv[i], "--size=", 7) == 0) {
            sizes = {unsigned(std::strtoul(argv[i] + 7, nullptr, 10))};
            max_n = sizes[0];
        } else if (std::strncmp(argv[i], "--limit=", 8) == 0) {
            limit = unsigned(std::strtoul(argv[i] + 8, nullptr, 10));
        } else {
            bool known = false;
            for (const Family& f : families)
                if (std::strcmp(argv[i], f.name) == 0) chosen.push_back(&f), known = true;
            if (!known) {
                std::fprintf(stderr, "usage: %s\n", usage);
                return 1;
            }
        }
    }
    if (chosen.empty())
        for (const Family& f : families) chosen.push_back(&f);
    for (const Family* fam : chosen) {
        for (unsigned n : sizes) {
            if (n > max_n) break;
            const int r = run_in_child(limit, [&] { run(*fam, n); });
            if (r == 1) {
                std::printf("%-5s %8u: over %u s of CPU time\n", fam->name, n, limit);
                break;  // larger sizes take longer still
            }
            if (r == 2) std::printf("%-5s %8u: the run failed\n", fam->name, n);
        }
    }
    return 0;
}

}  // namespace qorv::bench
