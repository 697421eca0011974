// Small helpers shared by the benchmark drivers: a clock in seconds and a
// seeded generator (deterministic across runs and platforms).
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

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

}  // namespace qorv::bench
