// Variable maps and sets of the simplex: growth on access, presence
// tracking, iteration order, bit sets and the chunked sparse map.
#include <gtest/gtest.h>

#include <vector>

#include "core/dnumber.h"
#include "theorysolver/lasolver/equation.h"
#include "theorysolver/lasolver/var_containers.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

// Checks the growth, membership and iteration rules that callers of the simplex's variable
// containers depend on. Each test builds its own container, so no state passes between tests, but
// within a test the order matters: indexing with [] can enlarge a map and make an id present,
// while lookups and erasures are checked against what earlier accesses left behind. The set tests
// flatten iteration into a plain vector through this helper, so one comparison covers order,
// duplicates and where iteration stops.
template <class Range>
std::vector<int> members(const Range& r) {
    std::vector<int> out;
    for (int v : r) out.push_back(v);
    return out;
}

TEST(LaVarMap, GrowsToTheLargerOfTwiceTheSizeAndIdPlusOne) {
    struct Case {
        int start_size, id, expected;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{4, 5, 8}, Case{4, 20, 21}, Case{8, 3, 8}}) {
        VarMap<DNumber> m;
        // Growing from empty gives max(2 * 0, start_size), so this access sets the starting size
        // exactly. From size 4, id 5 then gives max(8, 6) = 8 and id 20 gives max(8, 21) = 21.
        if (c.start_size > 0) m[c.start_size - 1];
        ASSERT_EQ(m.size(), c.start_size);
        m[c.id];
        EXPECT_EQ(m.size(), c.expected) << "from " << c.start_size << " with id " << c.id;
    }
}

TEST(LaVarMap, NewSlotsHoldTheDefaultValue) {
    VarMap<DNumber> m;
    m[3] = DNumber(7, 1);
    // Id 5 lies past the four slots, so this read enlarges the map to 8; the value stored at 3
    // must survive that growth.
    EXPECT_EQ(m[5], DNumber());
    EXPECT_EQ(m[3], DNumber(7, 1));
    m.resize(2);
    EXPECT_EQ(m.size(), 2);
    // lookup reports an id past the size as null, where [] would have grown the map again.
    EXPECT_EQ(m.lookup(3), nullptr);
}

TEST(LaVarMap, TrackedMapMakesReadIdsPresent) {
    VarMap<Equation*, true, true> rows;
    EXPECT_EQ(rows[4], nullptr);  // a read makes the id present with null
    EXPECT_EQ(rows.get_num_present(), 1);
    EXPECT_TRUE(rows.find(4) != rows.end());
    // Growth to reach id 4 also created slot 2, but a slot that was never accessed is not present;
    // id 100 lies past the slots altogether.
    EXPECT_TRUE(rows.find(2) == rows.end());
    EXPECT_TRUE(rows.find(100) == rows.end());
    rows.erase(4);
    EXPECT_EQ(rows.get_num_present(), 0);
    EXPECT_TRUE(rows.find(4) == rows.end());
    rows.erase(4);  // absent: nothing changes
    EXPECT_EQ(rows.get_num_present(), 0);
}

TEST(LaVarMap, IterationVisitsEntriesInIdOrder) {
    VarMap<std::vector<int>, true, true> tracked;
    tracked[7].push_back(70);
    tracked[3].push_back(30);
    std::vector<int> keys;
    for (auto it = tracked.begin(); it != tracked.end(); ++it) {
        keys.push_back(it.key());
        // Each -> refreshes the one cached pair: a copy, read once per use.
        const std::pair<int, std::vector<int>> entry = *it.operator->();
        EXPECT_EQ(entry.second.at(0), 10 * entry.first);
        EXPECT_EQ(it->first, it.key());
    }
    EXPECT_EQ(keys, (std::vector<int>{3, 7}));

    // Without presence tracking every slot counts as an entry, so touching id 3 alone yields keys
    // 0 to 3.
    VarMap<DNumber> untracked;
    untracked[3];
    keys.clear();
    for (auto it = untracked.begin(); it != untracked.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3}));
}

TEST(LaVarSet, InsertGrowsTheBitsAndCountsMembersOnce) {
    VarSet s;
    EXPECT_TRUE(s.begin() == s.end());
    auto [it, inserted] = s.insert(40);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(*it, 40);
    EXPECT_EQ(s.bit_length(), 41);
    EXPECT_FALSE(s.insert(40).second);
    EXPECT_EQ(s.size(), 1);
    s.insert(3);
    EXPECT_EQ(s.bit_length(), 41);
    s.insert(41);
    // The length doubles here: max(2 * 41, 41 + 1) = 82.
    EXPECT_EQ(s.bit_length(), 82);
    EXPECT_EQ(members(s), (std::vector<int>{3, 40, 41}));
}

TEST(LaVarSet, IterationSkipsWordsAndStopsAtTheLength) {
    VarSet s;
    // The length goes 3, 34, 68, 136, 701, so 700 ends on the very last bit, after a long run of
    // empty words.
    for (int v : {2, 33, 64, 129, 700}) s.insert(v);
    EXPECT_EQ(members(s), (std::vector<int>{2, 33, 64, 129, 700}));
    EXPECT_TRUE(s.erase(64));
    EXPECT_FALSE(s.erase(64));
    // An id past the length is reported as absent.
    EXPECT_FALSE(s.erase(5000));
    EXPECT_EQ(members(s), (std::vector<int>{2, 33, 129, 700}));
    VarSet other;
    other.insert(s.begin(), s.end());
    EXPECT_EQ(members(other), members(s));
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.bit_length(), 0);
    EXPECT_TRUE(s.begin() == s.end());
    s.insert(5);  // reuses the storage; no stale bits reappear
    EXPECT_EQ(members(s), (std::vector<int>{5}));
}

TEST(LaVarSet, CopyKeepsMembersAndLength) {
    VarSet s;
    s.insert(2);
    s.insert(33);
    VarSet c(s);
    EXPECT_EQ(members(c), (std::vector<int>{2, 33}));
    // The length bounds iteration and later growth, so it has to be copied along with the bits.
    EXPECT_EQ(c.bit_length(), s.bit_length());
    EXPECT_EQ(c.size(), 2);
}

TEST(LaVarSparseSet, KeepsItemsSortedWithoutDuplicates) {
    VarSparseSet s;
    std::vector<bool> inserted;
    for (int v : {5, 1, 3, 3}) inserted.push_back(s.insert(v).second);
    EXPECT_EQ(inserted, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(members(s), (std::vector<int>{1, 3, 5}));
    // 4 falls between two members; a search that settled for the next larger item would wrongly
    // return 5.
    EXPECT_TRUE(s.find(4) == s.end());
    EXPECT_EQ(*s.find(3), 3);
    EXPECT_TRUE(s.erase(3));
    EXPECT_EQ(members(s), (std::vector<int>{1, 5}));
}

TEST(LaVarSparseEraseableMap, AllocatesOnlyTouchedChunks) {
    VarSparseEraseableMap<VarSet, 512> m;
    // Key 1000 falls in chunk 1000 / 512 = 1, so the table has two entries while chunk 0 stays
    // unallocated.
    m[1000].insert(7);
    EXPECT_EQ(m.num_chunks(), 2u);
    EXPECT_EQ(m.num_allocated_chunks(), 1u);
    EXPECT_EQ(m.bit_length(), 1024u);
    EXPECT_EQ(m.size(), 1);
    // A large member gives the value sizeable storage, so that its release by erase can be
    // observed below.
    m[1000].insert(100000);
    EXPECT_TRUE(m.erase(1000));
    EXPECT_TRUE(m[1000].empty());  // erasing emptied the value
    EXPECT_EQ(m[1000].storage_bytes(), 0u);  // and gave its bits back
    // Succeeds because the two reads above made key 1000 present again; the next erase finds
    // nothing.
    EXPECT_TRUE(m.erase(1000));
    EXPECT_FALSE(m.erase(1000));
    EXPECT_FALSE(m.erase(5000));
    EXPECT_EQ(m.size(), 0);
    m[5000];
    EXPECT_EQ(m.num_chunks(), 10u);  // max(9 + 1, 2 * 2)
    EXPECT_EQ(m.bit_length(), 5120u);
}

TEST(LaVarSparseEraseableMap, KeyIterationYieldsPresentKeysThenMinusOne) {
    VarSparseEraseableMap<VarSet, 512> m;
    // -1 marks the end of the keys, so it can be dereferenced even on an empty map.
    EXPECT_EQ(*m.keys_begin(), -1);
    m[700];
    m[0];
    auto it = m.keys_begin();
    EXPECT_EQ(*it, 0);
    EXPECT_EQ(*++it, 700);
    EXPECT_EQ(*++it, -1);
    EXPECT_EQ(*++it, -1);  // the end stays the end
    m.erase(0);
    // Chunk 0 now holds no present key, and iteration must move on to chunk 1.
    EXPECT_EQ(*m.keys_begin(), 700);
    // 63 and 64 sit on either side of a multiple of 64, where a scan by words could skip or repeat
    // a key.
    m[63];
    m[64];
    std::vector<int> keys;
    for (auto k = m.begin(); k != m.end(); ++k) keys.push_back((*k).first);
    EXPECT_EQ(keys, (std::vector<int>{63, 64, 700}));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
