// Chained hash containers with the system's growth policy, used where the
// order of entries must follow from the call sequence alone (symbol table,
// term annotations) and by the term bank:
//  - bucket counts come from one fixed list of 28 primes; a container starts
//    with the first prime not below its size hint (193 for the default 100);
//  - before an insertion would make the element count exceed the bucket
//    count, the bucket array grows to the smallest listed prime not below the
//    new count, and the chains are moved node by node (old buckets in index
//    order, each chain from its head) to the head of their new chain;
//  - a new entry goes to the head of its chain; iteration walks the buckets
//    in index order, each chain from its head.
// Chain nodes come from the process-wide pool of their node type (see
// pool_allocator); bucket arrays from the C heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/memory_pool.h"

namespace qorv {

namespace hash_primes {
constexpr int COUNT = 28;
extern const uint32_t LIST[COUNT];
// The smallest listed prime not below n; the largest listed prime when none is.
uint32_t next_size(uint64_t n);
// A zeroed bucket array of n slots (fatal when the heap is exhausted).
void** alloc_buckets(uint32_t n);
}  // namespace hash_primes

// Well-mixed hashing for keys that are not plain dense ids. The bucket of a
// key is its hash modulo a prime, so every bit of the key must reach the low
// bits of the hash: a hash that drops or shifts out key bits (a symbol id
// shifted left by 16 in 32 bits, say) makes chains grow with the input once
// there are more than 65,536 keys.
namespace hashing {
constexpr uint64_t START = 0xcbf29ce484222325ull;
// Folds one value into an accumulator (a bijection of the accumulator for a
// fixed value, and of the value for a fixed accumulator).
inline uint64_t add(uint64_t acc, uint64_t v) { return (acc ^ v) * 0x9e3779b97f4a7c15ull; }
// The avalanche step that ends a hash: high bits reach the low ones.
inline uint32_t finish(uint64_t acc) {
    acc ^= acc >> 33;
    acc *= 0xff51afd7ed558ccdull;
    acc ^= acc >> 33;
    acc *= 0xc4ceb9fe1a85ec53ull;
    acc ^= acc >> 33;
    return static_cast<uint32_t>(acc);
}
}  // namespace hashing

// The string hash of the symbol table: FNV-1a over the bytes, then the
// avalanche step (names like v1 ... v2000000 spread over all buckets).
struct StrHash {
    uint32_t operator()(const char* s) const {
        uint64_t h = hashing::START;
        for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 0x100000001b3ull;
        return hashing::finish(h);
    }
};
struct StrEqual {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};
// Hash of a pointer by its address.
struct PointerHash {
    template <class T>
    uint32_t operator()(T* p) const {
        const auto v = reinterpret_cast<uintptr_t>(p);
        return static_cast<uint32_t>(v ^ (static_cast<uint64_t>(v) >> 32));
    }
};
template <class K>
struct PlainEqual {
    bool operator()(const K& a, const K& b) const { return a == b; }
};

// Map from K to V with chaining. Hash returns a 32-bit value; the bucket is
// that value modulo the bucket count. Pointers to values stay valid until the
// entry is erased or the map cleared (growth moves nodes, not values).
template <class K, class V, class Hash, class Eq = PlainEqual<K>>
class ChainedHashMap {
    struct Node {
        Node* next;
        K key;
        V value;
    };

public:
    explicit ChainedHashMap(uint64_t size_hint = 100)
        : nbuckets(hash_primes::next_size(size_hint)),
          buckets(reinterpret_cast<Node**>(hash_primes::alloc_buckets(nbuckets))) {}
    ~ChainedHashMap() {
        clear();
        std::free(buckets);
    }
    ChainedHashMap(const ChainedHashMap&) = delete;
    ChainedHashMap& operator=(const ChainedHashMap&) = delete;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint32_t bucket_count() const { return nbuckets; }

    V* find(const K& key) {
        for (Node* n = buckets[bucket_of(key)]; n; n = n->next)
            if (Eq()(n->key, key)) return &n->value;
        return nullptr;
    }
    const V* find(const K& key) const { return const_cast<ChainedHashMap*>(this)->find(key); }

    // The value of `key`, inserted as `value` when absent. `second` tells
    // whether it was inserted.
    std::pair<V*, bool> insert(const K& key, const V& value) {
        grow_for(count + 1);
        const uint32_t b = bucket_of(key);
        for (Node* n = buckets[b]; n; n = n->next)
            if (Eq()(n->key, key)) return {&n->value, false};
        Node* n = new (node_pool().allocate()) Node{buckets[b], key, value};
        buckets[b] = n;
        ++count;
        return {&n->value, true};
    }
    // Inserts, or replaces the key and the value of the equal entry in place
    // (for text keys the stored key becomes `key`).
    V& assign(const K& key, const V& value) {
        grow_for(count + 1);
        const uint32_t b = bucket_of(key);
        for (Node* n = buckets[b]; n; n = n->next) {
            if (Eq()(n->key, key)) {
                n->key = key;
                n->value = value;
                return n->value;
            }
        }
        Node* n = new (node_pool().allocate()) Node{buckets[b], key, value};
        buckets[b] = n;
        ++count;
        return n->value;
    }
    V& operator[](const K& key) { return *insert(key, V()).first; }

    // Removes every entry whose key equals `key`; answers how many.
    size_t erase(const K& key) {
        size_t removed = 0;
        Node** link = &buckets[bucket_of(key)];
        while (Node* n = *link) {
            if (Eq()(n->key, key)) {
                *link = n->next;
                release(n);
                ++removed;
            } else {
                link = &n->next;
            }
        }
        count -= removed;
        return removed;
    }

    // Removes every entry; the bucket array keeps its size.
    void clear() {
        for (uint32_t b = 0; b < nbuckets; ++b) {
            for (Node* n = buckets[b]; n;) {
                Node* next = n->next;
                release(n);
                n = next;
            }
            buckets[b] = nullptr;
        }
        count = 0;
    }

    // Calls f(key, value) for every entry in iteration order. f must not
    // insert into or erase from the map.
    template <class F>
    void for_each(F&& f) {
        for (uint32_t b = 0; b < nbuckets; ++b)
            for (Node* n = buckets[b]; n; n = n->next) f(n->key, n->value);
    }
    template <class F>
    void for_each(F&& f) const {
        for (uint32_t b = 0; b < nbuckets; ++b)
            for (const Node* n = buckets[b]; n; n = n->next) f(n->key, n->value);
    }

private:
    static auto& node_pool() { return pool_allocator<Node>::pool(); }
    static void release(Node* n) {
        n->~Node();
        node_pool().free(n);
    }
    uint32_t bucket_of(const K& key) const { return Hash()(key) % nbuckets; }

    void grow_for(uint64_t wanted) {
        if (wanted <= nbuckets) return;
        const uint32_t n = hash_primes::next_size(wanted);
        if (n <= nbuckets) return;
        Node** fresh = reinterpret_cast<Node**>(hash_primes::alloc_buckets(n));
        for (uint32_t b = 0; b < nbuckets; ++b) {
            for (Node* node = buckets[b]; node;) {
                Node* next = node->next;
                const uint32_t nb = Hash()(node->key) % n;
                node->next = fresh[nb];
                fresh[nb] = node;
                node = next;
            }
        }
        std::free(buckets);
        buckets = fresh;
        nbuckets = n;
    }

    size_t count = 0;
    uint32_t nbuckets;
    Node** buckets;
};

}  // namespace qorv
