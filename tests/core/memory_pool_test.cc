#include "core/memory_pool.h"

#include <gtest/gtest.h>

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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
