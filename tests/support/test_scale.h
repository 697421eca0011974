// How many random cases an oracle test runs. The full count in the normal
// build; a tenth under the sanitizers (they run everything again, ten times
// slower). QORV_TEST_SCALE (a factor, e.g. 0.1 or 10) overrides both.
#pragma once

#include <algorithm>
#include <cstdlib>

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

}  // namespace qorv::test
