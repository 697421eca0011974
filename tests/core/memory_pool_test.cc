#include "core/memory_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

TEST(MemoryPool, ReleasedElementsComeBackLastReleasedFirst) {
    MemoryPool<16> pool(8);
    std::vector<void*> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(pool.allocate());
    for (void* p : taken) pool.free(p);
    for (int i = 4; i >= 0; --i) EXPECT_EQ(pool.allocate(), taken[i]);
    EXPECT_EQ(pool.num_chunks(), 1u);
}

TEST(MemoryPool, GrowsByWholeChunksInAddressOrder) {
    MemoryPool<24> pool(4);
    auto* first = static_cast<char*>(pool.allocate());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(static_cast<char*>(pool.allocate()), first + 24 * i);
    EXPECT_EQ(pool.num_chunks(), 1u);
    void* fifth = pool.allocate();
    EXPECT_EQ(pool.num_chunks(), 2u);
    // A release while the current chunk is full is reused without a new chunk.
    MemoryPool<8> full(2);
    void* a = full.allocate();
    full.allocate();
    full.free(a);
    EXPECT_EQ(full.allocate(), a);
    EXPECT_EQ(full.num_chunks(), 1u);
    (void)fifth;
}

struct Counted {
    static int live;
    std::string text = "constructed";
    Counted() { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(ObjectPool, ConstructsAndDestroysElements) {
    ObjectPool<Counted> pool(2);
    Counted* a = pool.alloc();
    Counted* b = pool.alloc();
    Counted* c = pool.alloc();  // second chunk
    EXPECT_EQ(Counted::live, 3);
    EXPECT_EQ(a->text, "constructed");
    EXPECT_EQ(pool.num_chunks(), 2u);
    pool.free(b);
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(pool.alloc(), b);
    pool.free(a);
    pool.free(b);
    pool.free(c);
    EXPECT_EQ(Counted::live, 0);
}

TEST(PoolAllocator, SingleElementsFromThePoolArraysFromMalloc) {
    struct Node {
        void* next;
        int value;
    };
    pool_allocator<Node> alloc;
    Node* one = alloc.allocate(1);
    alloc.deallocate(one, 1);
    // The pool hands back the element just released; malloc'd arrays are not pool slots.
    EXPECT_EQ(pool_allocator<Node>::pool().allocate(), one);
    pool_allocator<Node>::pool().free(one);
    Node* three = alloc.allocate(3);
    EXPECT_NE(three, one);
    alloc.deallocate(three, 3);
}

TEST(PoolAllocator, WorksInStandardContainers) {
    std::unordered_set<int, std::hash<int>, std::equal_to<int>, pool_allocator<int>> set;
    for (int i = 0; i < 50000; ++i) set.insert(i * 7);
    for (int i = 0; i < 50000; i += 2) set.erase(i * 7);
    EXPECT_EQ(set.size(), 25000u);
    EXPECT_TRUE(set.count(7));
    EXPECT_FALSE(set.count(14));
}

// Blocks on either side of the huge-page size hold every byte asked for
// (the sanitizer build sees any shortfall), large ones start on a huge-page
// boundary, and a table grown across the size keeps its contents.
TEST(LargeBlockAllocator, BlocksOnBothSidesOfTheHugePageSize) {
    const size_t big = detail::LARGE_BLOCK;
    for (size_t bytes : {size_t(0), size_t(1), size_t(4096), big - 1, big, big + 1, 3 * big + 12345}) {
        auto* p = static_cast<unsigned char*>(detail::large_block_allocate(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        if (bytes >= big) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % big, 0u) << bytes;
        }
        for (size_t i = 0; i < bytes; i += 997) p[i] = static_cast<unsigned char>(i);
        if (bytes > 0) p[bytes - 1] = 7;
        for (size_t i = 0; i + 1 < bytes; i += 997) ASSERT_EQ(p[i], static_cast<unsigned char>(i)) << bytes;
        detail::large_block_release(p);
    }
    std::vector<uint64_t, large_block_allocator<uint64_t>> table;
    for (uint64_t i = 0; i < 3 * big / sizeof(uint64_t); ++i) table.push_back(i * 31);
    for (uint64_t i = 0; i < table.size(); i += 4099) ASSERT_EQ(table[i], i * 31);
    table.resize(10);
    table.shrink_to_fit();
    EXPECT_EQ(table[9], 9u * 31);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
