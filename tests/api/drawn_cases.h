// Fingerprints of the cases the random generators draw for fixed seeds. A
// seed names a case (a failure prints it; the fixed regression cases are
// lists of seeds), so a generator must draw the same case in every build.
// Two draws among the arguments of one call, or among the operands of one
// operator, come in an order the compiler picks (gcc's build and clang's
// differ), and the same seed then draws another case. Each generator
// registers the text of a few of its cases with the fingerprint the normal
// build gives; DrawnCases.SameInEveryBuild checks them all in every build
// (the sanitizer build is clang's). QORV_DRAWN_CASES=directory writes each
// generator's text there, to compare two builds' draws.
//
//     const RegisterDrawnCases kDraws("my generator", 0x0123456789abcdefull, [] { ... return text; });
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/draw_fingerprint.h"

namespace qorv::test {

struct DrawnCases {
    const char* generator;
    // draw_fingerprint of text(), as drawn when the seeds in use were found.
    uint64_t fingerprint;
    std::function<std::string()> text;
};

inline std::vector<DrawnCases>& drawn_cases() {
    static std::vector<DrawnCases> table;
    return table;
}

// A static object of the test file that holds the generator.
struct RegisterDrawnCases {
    RegisterDrawnCases(const char* generator, uint64_t fingerprint, std::function<std::string()> text) {
        drawn_cases().push_back({generator, fingerprint, std::move(text)});
    }
};

}  // namespace qorv::test
