/*
 * Turns one 32-bit run seed into a repeatable base seed for each named oracle. The run seed is a
 * number from the environment or a hash of the commit text, and the oracle's name is then hashed
 * into it. The environment is read anew on each call, with nothing cached.
 */
#include "support/run_seed.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qorv::test {

extern const char* const kTreeCommit;  // generated (cmake/TreeCommit.cmake)

namespace {

uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A 32-bit mix (the finaliser of MurmurHash3): nearby inputs give far
// apart seeds.
uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// QORV_TEST_SEED: true with its value when set; `bad` when set to no number.
bool seed_from_environment(uint32_t* seed, bool* bad) {
    *bad = false;
    const char* text = std::getenv("QORV_TEST_SEED");
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale value would reject a good
    // seed.
    errno = 0;
    // Base 0 goes by the prefix: 0x10 gives 16, 010 gives 8.
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || v > 0xffffffffull || *text == '-') {
        *bad = true;
        return false;
    }
    *seed = uint32_t(v);
    return true;
}

}  // namespace

const char* tree_commit() { return kTreeCommit; }

uint32_t run_seed() {
    uint32_t seed = 0;
    bool bad = false;
    if (seed_from_environment(&seed, &bad)) return seed;
    const std::string commit = kTreeCommit;
    return commit.empty() ? kUnknownTreeSeed : mix(fnv1a(commit));
}

uint32_t oracle_seed(const std::string& name) {
    uint32_t from_env = 0;
    bool bad = false;
    const bool replay = seed_from_environment(&from_env, &bad);
    // The test goes on after this failure, with the seed run_seed falls back to.
    if (bad) ADD_FAILURE() << "QORV_TEST_SEED=" << std::getenv("QORV_TEST_SEED") << " is no seed (a number below 2^32)";
    const uint32_t run = run_seed();
    const uint32_t seed = mix(run ^ mix(fnv1a(name)));
    const std::string commit = kTreeCommit;
    // The replay hint gives run, not seed, which already has the name mixed in.
    std::printf("[   SEED   ] %s: seed %u of the run's seed %u (%s; QORV_TEST_SEED=%u replays the run)\n", name.c_str(),
                seed, run,
                replay ? "from QORV_TEST_SEED"
                       : commit.empty() ? "a fixed seed: no commit known" : ("commit " + commit.substr(0, 12)).c_str(),
                run);
    std::fflush(stdout);
    return seed;
}

}  // namespace qorv::test
