#include "core/address_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// Addresses like those of pool slots (runs of neighbours in a few chunks,
// which a weak hash would pile up) against a std::set: every inserted
// address is found, every other one (its neighbours, null) is not, across
// the growth steps; repeats are counted once.
TEST(AddressSet, AgreesWithASetThroughGrowth) {
    std::mt19937_64 rng(7);
    AddressSet set;
    std::set<uintptr_t> oracle;
    const int n = test::scaled(200000);
    for (int i = 0; i < n; i++) {
        const uintptr_t chunk = 0x10000000u * (1 + rng() % 4);
        const uintptr_t a = chunk + 24 * (rng() % (n / 2 + 1));
        set.insert(reinterpret_cast<const void*>(a));
        oracle.insert(a);
        if (i % 997 == 0 || i == n - 1) {
            ASSERT_EQ(set.size(), oracle.size());
            for (int k = 0; k < 200; k++) {
                const uintptr_t probe = chunk + 8 * (rng() % (3 * (n / 2 + 1)));
                ASSERT_EQ(set.contains(reinterpret_cast<const void*>(probe)), oracle.count(probe) == 1)
                    << std::hex << probe;
            }
        }
    }
    for (uintptr_t a : oracle) ASSERT_TRUE(set.contains(reinterpret_cast<const void*>(a)));
    EXPECT_FALSE(set.contains(nullptr));
    set.insert(nullptr);
    EXPECT_EQ(set.size(), oracle.size());
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(reinterpret_cast<const void*>(*oracle.begin())));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
