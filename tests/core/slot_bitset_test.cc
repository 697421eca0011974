// SlotBitset: the first free slot at or after a position (wrapping past the
// end) under any mix of takes and releases, checked against a plain vector
// of flags, for sizes around the word and summary boundaries.
#include "core/slot_bitset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

size_t first_free(const std::vector<bool>& taken, size_t from) {
    for (size_t k = 0; k < taken.size(); ++k) {
        const size_t i = (from + k) % taken.size();
        if (!taken[i]) return i;
    }
    return SlotBitset::NONE;
}

TEST(SlotBitset, FindsTheFirstFreeSlotLikeALinearScan) {
    for (size_t n : {1u, 2u, 63u, 64u, 65u, 4095u, 4096u, 4097u, 70000u}) {
        SlotBitset bits;
        bits.reset(n);
        std::vector<bool> taken(n, false);
        uint32_t seed = static_cast<uint32_t>(n);
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        const size_t steps = n < 5000 ? 4 * n + 100 : 30000;
        for (size_t step = 0; step < steps; ++step) {
            const size_t i = (next() >> 4) % n;
            // Fill long runs first, then mostly release: runs across word
            // and summary borders come and go.
            const bool take = step < steps / 2 ? (next() >> 7) % 8 != 0 : (next() >> 7) % 3 == 0;
            if (take && !taken[i]) {
                bits.set(i);
                taken[i] = true;
            } else if (!take && taken[i]) {
                bits.clear(i);
                taken[i] = false;
            }
            const size_t from = (next() >> 5) % n;
            ASSERT_EQ(bits.next_free(from), first_free(taken, from)) << "n " << n << " step " << step;
            ASSERT_EQ(bits.test(i), taken[i]);
        }
        // Every slot taken: no free slot; one released: found from anywhere.
        for (size_t i = 0; i < n; ++i)
            if (!taken[i]) bits.set(i);
        EXPECT_EQ(bits.next_free(0), SlotBitset::NONE);
        bits.clear(n / 2);
        EXPECT_EQ(bits.next_free(n - 1), n / 2);
        EXPECT_EQ(bits.next_free(0), n / 2);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
