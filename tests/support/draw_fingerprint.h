// The fingerprint of a generator's case text (64-bit FNV-1a): the tests that
// pin one fail when a generator's draws change, under any compiler.
#pragma once

#include <cstdint>
#include <string>

namespace qorv::test {

inline uint64_t draw_fingerprint(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace qorv::test
