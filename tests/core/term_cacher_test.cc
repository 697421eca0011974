#include "core/term_cacher.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
