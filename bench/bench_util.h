// Small helpers shared by the benchmark drivers: a clock in seconds and a
// seeded generator (deterministic across runs and platforms).
#pragma once

#include <chrono>
#include <cstdint>

namespace qorv::bench {

inline double now_sec() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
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
