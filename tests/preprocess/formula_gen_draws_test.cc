// The random Boolean formulas of the CNF tests are the same under every
// compiler (see tests/theorysolver/generator_draws_test.cc, which cannot
// include this generator beside support/random_uf.h).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cnf_support.h"
#include "support/draw_fingerprint.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

TEST(GeneratorDraws, CnfFormulaTextsArePinned) {
    std::ostringstream text;
    for (uint64_t seed = 1; seed <= 3; seed++) {
        Formula f;
        Rng rng{seed};
        RandomFormulaGen gen(f, rng, 4);
        for (int i = 0; i < 6; i++) text << gen.make() << "\n";
    }
    const uint64_t h = draw_fingerprint(text.str());
    EXPECT_EQ(h, 0x6c3f693c41b3ecf0ull) << "the cases of a fixed seed changed (fingerprint 0x" << std::hex << h << ")";
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
