// How many random cases an oracle test runs. The full count in the normal
// build; a tenth under the sanitizers (they run everything again, ten times
// slower). QORV_TEST_SCALE (a factor, e.g. 0.1 or 10) overrides both.
#pragma once

#include <algorithm>
#include <cstdlib>

// Random tests cap the CPU time of each case (begin_case).
#include "support/case_cap.h"

namespace qorv::test {

inline int scaled(int full) {
    double factor = 1.0;
#if defined(QORV_SANITIZE)
    factor = 0.1;
#endif
    if (const char* env = std::getenv("QORV_TEST_SCALE")) {
        char* end = nullptr;
        double v = std::strtod(env, &end);
        if (end != env && v > 0) factor = v;
    }
    double n = full * factor;
    return std::max(1, static_cast<int>(std::min(n, 1e9)));
}

// As scaled, but never below `floor` cases (nor above `full`): for a test
// that expects each kind of answer at least once, which a tenth of its
// cases with a moving seed would miss now and then.
inline int scaled_at_least(int full, int floor) { return std::max(scaled(full), std::min(full, floor)); }

// True in the sanitizer build.
constexpr bool sanitized() {
#if defined(QORV_SANITIZE)
    return true;
#else
    return false;
#endif
}

// The depth of a deep-nesting input: full in the normal build (which is
// where a recursive walk would overflow the stack); a tenth under the
// sanitizers, where such a walk still overflows and every step costs ten
// times more. QORV_TEST_SCALE does not shrink it.
inline int deep(int full) { return sanitized() ? std::max(1, full / 10) : full; }

}  // namespace qorv::test
