#include "core/term_cacher.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/formula.h"
#include "core/term_map.h"
#include "term_builders.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::var;

struct BitCacher : GenericTermCacher<Term, std::vector<Term*>> {
    using GenericTermCacher::cache;
};
struct Rewriter : GenericTermCacher<Term, Term> {
    using GenericTermCacher::cache;
};

TEST(GenericTermCacher, FindStoreReplace) {
    Formula f;
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    Rewriter r;
    EXPECT_EQ(r.find_in_cache(p), nullptr);
    EXPECT_EQ(r.store_in_cache(p, q), q);
    EXPECT_EQ(r.find_in_cache(p), q);
    r.store_in_cache(p, p);
    EXPECT_EQ(r.find_in_cache(p), p);
    EXPECT_EQ(r.find_in_cache(q), nullptr);
    r.store_in_cache(q, nullptr);  // a null value reads as absent
    EXPECT_EQ(r.find_in_cache(q), nullptr);
    r.cache.clear();
    EXPECT_EQ(r.find_in_cache(p), nullptr);
}

TEST(GenericTermCacher, DoesNotOwnItsValues) {
    Formula f;
    Term* p = var(f, "p");
    auto bits = std::make_unique<std::vector<Term*>>(3, p);
    {
        BitCacher c;
        c.store_in_cache(p, bits.get());
        EXPECT_EQ(c.find_in_cache(p), bits.get());
    }
    EXPECT_EQ(bits->size(), 3u);  // still alive after the cacher is gone
}

TEST(TermMap, MatchesAMapUnderRandomOperations) {
    Formula f;
    std::vector<Term*> terms;
    for (int i = 0; i < 2000; ++i) terms.push_back(var(f, "t" + std::to_string(i)));
    TermMap<int> m;
    std::map<Term*, int> oracle;
    uint32_t seed = 3;
    for (int step = 0; step < 60000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        Term* t = terms[(seed >> 8) % (step < 30000 ? terms.size() : 300)];
        switch ((seed >> 3) % 4) {
            case 0:
            case 1:
                m.assign(t, step);
                oracle[t] = step;
                break;
            case 2:
                ASSERT_EQ(m.erase(t), oracle.erase(t) == 1);
                break;
            default: {
                const int* v = m.find(t);
                auto it = oracle.find(t);
                ASSERT_EQ(v != nullptr, it != oracle.end());
                if (v) {
                    ASSERT_EQ(*v, it->second);
                }
            }
        }
        ASSERT_EQ(m.size(), oracle.size());
    }
    size_t visited = 0;
    m.for_each([&](const Term* k, int v) {
        ++visited;
        EXPECT_EQ(oracle.at(const_cast<Term*>(k)), v);
    });
    EXPECT_EQ(visited, oracle.size());
}

// The layout rules of a TermMap followed one probe at a time: home slot from
// the high bits of id * 2654435769, linear probing, doubling before the table
// would be more than 3/4 full (re-inserting in slot order), and erasure that
// pulls later entries of the run back. Its slot order is the walk order a
// TermMap must show, whatever mode the map is in.
class PlainProbing {
public:
    void insert(const Term* t) {
        if ((count + 1) * 4 > slots.size() * 3) grow();
        size_t i = home(t);
        for (; slots[i]; i = (i + 1) & mask)
            if (slots[i] == t) return;
        slots[i] = t;
        ++count;
    }
    void erase(const Term* t) {
        if (count == 0) return;
        size_t i = home(t);
        for (; slots[i] != t; i = (i + 1) & mask)
            if (!slots[i]) return;
        for (size_t j = (i + 1) & mask; slots[j]; j = (j + 1) & mask) {
            const size_t h = home(slots[j]);
            if (i <= j ? (h <= i || h > j) : (h <= i && h > j)) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = nullptr;
        --count;
    }
    std::vector<const Term*> order() const {
        std::vector<const Term*> keys;
        for (const Term* t : slots)
            if (t) keys.push_back(t);
        return keys;
    }

private:
    size_t home(const Term* t) const {
        return static_cast<uint32_t>(t->get_id() * 2654435769u) >> (32 - bits);
    }
    void grow() {
        std::vector<const Term*> old(slots.empty() ? 16 : slots.size() * 2, nullptr);
        old.swap(slots);
        mask = slots.size() - 1;
        bits = 0;
        while ((size_t(1) << bits) < slots.size()) ++bits;
        for (const Term* t : old) {
            if (!t) continue;
            size_t i = home(t);
            while (slots[i]) i = (i + 1) & mask;
            slots[i] = t;
        }
    }
    std::vector<const Term*> slots;
    size_t mask = 0;
    unsigned bits = 0;
    size_t count = 0;
};

template <class V>
std::vector<const Term*> walk_order(const TermMap<V>& m) {
    std::vector<const Term*> keys;
    m.for_each([&](const Term* k, const V&) { keys.push_back(k); });
    return keys;
}

// A map filled from the walk of another (a merge) gets its keys sorted by
// home: the case that piles them into one probe run. The map must keep the
// plain layout (its walk order feeds clause and model order) and answer
// like a map through later assignments, lookups and erasures.
TEST(TermMap, AMergeInWalkOrderKeepsTheLayoutAndTheContents) {
    Formula f;
    const int n = 20000;
    std::vector<Term*> terms;
    for (int i = 0; i < n; ++i) terms.push_back(var(f, "m" + std::to_string(i)));
    TermMap<int> source;
    for (int i = 0; i < n; ++i) source.assign(terms[i], i);

    TermMap<int> merged;
    PlainProbing plain;
    std::unordered_map<const Term*, int> oracle;
    source.for_each([&](const Term* k, int v) {
        merged.assign(k, v);
        plain.insert(k);
        oracle[k] = v;
    });
    EXPECT_TRUE(merged.is_indexed());
    ASSERT_EQ(walk_order(merged), plain.order());

    uint32_t seed = 11;
    for (int step = 0; step < 60000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        Term* t = terms[(seed >> 8) % n];
        switch ((seed >> 3) % 4) {
            case 0:
                merged.assign(t, step);
                plain.insert(t);
                oracle[t] = step;
                break;
            case 1:
                ASSERT_EQ(merged.erase(t), oracle.erase(t) == 1);
                plain.erase(t);
                break;
            default: {
                const int* v = merged.find(t);
                auto it = oracle.find(t);
                ASSERT_EQ(v != nullptr, it != oracle.end());
                if (v) {
                    ASSERT_EQ(*v, it->second);
                }
            }
        }
        if (step % 5000 == 0) {
            ASSERT_EQ(walk_order(merged), plain.order()) << "step " << step;
        }
    }
    ASSERT_EQ(merged.size(), oracle.size());
    EXPECT_EQ(walk_order(merged), plain.order());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
