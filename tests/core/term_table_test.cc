#include "core/term_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/formula.h"
#include "term_builders.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::var;

void expect_same(const TermTable<int>& table, const std::map<const Term*, int>& oracle) {
    ASSERT_EQ(table.size(), oracle.size());
    std::map<const Term*, int> walked;
    table.for_each([&](const Term* k, int v) { EXPECT_TRUE(walked.emplace(k, v).second); });
    EXPECT_EQ(walked, oracle);
}

// Random assignments and lookups over keys whose ids are first dense, then
// far apart, then dense again: the table must answer like a map in both
// layouts and across every switch between them.
TEST(TermTable, MatchesAMapAcrossBothLayouts) {
    Formula f;
    std::vector<Term*> terms;
    for (int i = 0; i < 20000; ++i) terms.push_back(var(f, "t" + std::to_string(i)));
    TermTable<int> table;
    std::map<const Term*, int> oracle;
    bool was_dense = false, was_sparse_after_dense = false;
    uint32_t seed = 7;
    // Phase by phase: the first 400 terms; then a few far ones too; all of them.
    const size_t ranges[] = {400, 400, 20000};
    for (int phase = 0; phase < 3; ++phase) {
        for (int step = 0; step < 20000; ++step) {
            seed = seed * 1664525u + 1013904223u;
            const size_t pick = (seed >> 8) % ranges[phase];
            Term* t = phase == 1 && step % 50 == 0 ? terms[terms.size() - 1 - pick % 5] : terms[pick];
            if ((seed >> 3) % 3 != 0) {
                table.assign(t, step);
                oracle[t] = step;
            } else {
                const int* v = table.find(t);
                auto it = oracle.find(t);
                ASSERT_EQ(v != nullptr, it != oracle.end());
                if (v) {
                    ASSERT_EQ(*v, it->second);
                }
            }
            was_dense = was_dense || table.is_dense();
            was_sparse_after_dense = was_sparse_after_dense || (was_dense && !table.is_dense());
        }
        expect_same(table, oracle);
    }
    EXPECT_TRUE(was_dense);
    EXPECT_TRUE(was_sparse_after_dense);
    EXPECT_TRUE(table.is_dense());
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(terms[0]), nullptr);
}

// The array is indexed by id, and ids are unique only within one Formula: a
// term of another Formula with the same id must find nothing.
TEST(TermTable, ATermOfAnotherFormulaWithTheSameIdIsNotFound) {
    Formula f, g;
    std::vector<Term*> mine, theirs;
    for (int i = 0; i < 500; ++i) {
        mine.push_back(var(f, "a" + std::to_string(i)));
        theirs.push_back(var(g, "a" + std::to_string(i)));
    }
    TermTable<int> table;
    for (size_t i = 0; i < mine.size(); ++i) table.assign(mine[i], int(i) + 1);
    ASSERT_TRUE(table.is_dense());
    size_t same_id = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (theirs[i]->get_id() != mine[i]->get_id()) continue;
        ++same_id;
        EXPECT_EQ(table.find(theirs[i]), nullptr);
        ASSERT_NE(table.find(mine[i]), nullptr);
        EXPECT_EQ(*table.find(mine[i]), int(i) + 1);
    }
    EXPECT_GT(same_id, 0u);
    // Both terms of a shared id are kept apart.
    ASSERT_EQ(theirs[0]->get_id(), mine[0]->get_id());
    table.assign(theirs[0], -1);
    for (size_t i = 0; i < mine.size(); ++i) ASSERT_EQ(*table.find(mine[i]), int(i) + 1);
    EXPECT_EQ(*table.find(theirs[0]), -1);
    EXPECT_EQ(table.size(), mine.size() + 1);
    for (size_t i = 1; i < theirs.size(); ++i) table.assign(theirs[i], -1 - int(i));
    for (size_t i = 0; i < mine.size(); ++i) {
        ASSERT_EQ(*table.find(mine[i]), int(i) + 1);
        ASSERT_EQ(*table.find(theirs[i]), -1 - int(i));
    }
    EXPECT_EQ(table.size(), 2 * mine.size());

    // The same when both come in before the table would switch to the array.
    TermTable<int> early;
    for (size_t i = 0; i < mine.size(); ++i) {
        early.assign(mine[i], int(i) + 1);
        if (i < 10) early.assign(theirs[i], -1 - int(i));
    }
    for (size_t i = 0; i < mine.size(); ++i) {
        ASSERT_EQ(*early.find(mine[i]), int(i) + 1);
        if (i < 10) {
            ASSERT_EQ(*early.find(theirs[i]), -1 - int(i));
        }
    }
    EXPECT_EQ(early.size(), mine.size() + 10);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
