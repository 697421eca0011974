/*
 * Checks the symbol table, the symbols it hands out and the string hashing beneath such lookups.
 * The table tests add symbols and look them up by name, by prefix and name, or through the term
 * they define; ids count up from 1 in the order of adding, so the expected numbers depend on each
 * earlier add in the same test. The hash map is compared with a std::map through one random
 * sequence of operations, and StrHash is measured by counting distinct values.
 */
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/hash_table.h"
#include "term_builders.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;

TEST(SymbolTable, IdsNamesAndTypes) {
    SymbolTable st;
    Symbol* x = st.add_symbol("x", DataType(INT, 0), nullptr);
    Symbol* y = st.add_symbol("y", DataType(INT, 0), nullptr);
    EXPECT_EQ(x->get_id(), 1u);
    EXPECT_EQ(y->get_id(), 2u);
    EXPECT_STREQ(x->get_name(), "x");
    EXPECT_EQ(x->get_type(), y->get_type());  // interned
    // The symbol r takes id 3 here, which is why the second x below gets 4.
    EXPECT_NE(st.add_symbol("r", DataType(REAL, 0), nullptr)->get_type(), x->get_type());
    EXPECT_EQ(st.find_symbol("x"), x);
    EXPECT_EQ(st.find_symbol(std::string("y")), y);
    EXPECT_EQ(st.find_symbol("z"), nullptr);
    // A second symbol of one name shadows the first; both keep their ids.
    Symbol* x2 = st.add_symbol("x", DataType(REAL, 0), nullptr);
    EXPECT_EQ(st.find_symbol("x"), x2);
    EXPECT_EQ(x2->get_id(), 4u);
    EXPECT_EQ(x->get_id(), 1u);
    EXPECT_EQ(st.get_symbol_count(), 4u);
}

// The lookup with a prefix tries the joined name first, "p" and "x" as "px" with no separator,
// then falls back to the bare "x". It gives null only when neither exists.
TEST(SymbolTable, ScopedLookup) {
    SymbolTable st;
    Symbol* x = st.add_symbol("x", DataType(INT, 0), nullptr);
    EXPECT_EQ(st.find_symbol("p", "x"), x);
    Symbol* px = st.add_symbol("px", DataType(INT, 0), nullptr);
    EXPECT_EQ(st.find_symbol("p", "x"), px);
    EXPECT_EQ(st.find_symbol("p", "y"), nullptr);
}

// A fresh name is an underscore, the prefix and the counter, which moves on until the name is
// free. Here _x1 and _x2 are taken, so x gets 3.
TEST(SymbolTable, FreshNamesSkipTakenNamesWithOneCounter) {
    SymbolTable st;
    st.add_symbol("_x1", DataType(BOOL, 0), nullptr);
    st.add_symbol("_x2", DataType(BOOL, 0), nullptr);
    EXPECT_STREQ(st.add_new_symbol("x", DataType(BOOL, 0), nullptr)->get_name(), "_x3");
    // The counter is shared by every prefix and was left at 3.
    EXPECT_STREQ(st.add_new_symbol("pur", DataType(BOOL, 0), nullptr)->get_name(), "_pur4");
    // Taking _itev6 by hand lies one ahead of the counter: the next fresh name is _itev5, and the
    // one after it must step over 6 to 7.
    st.add_symbol("_itev6", DataType(BOOL, 0), nullptr);
    EXPECT_STREQ(st.add_new_symbol("itev", DataType(BOOL, 0), nullptr)->get_name(), "_itev5");
    EXPECT_STREQ(st.add_new_symbol("itev", DataType(BOOL, 0), nullptr)->get_name(), "_itev7");
}

TEST(SymbolTable, DefinitionsMapBothWays) {
    Formula f;
    SymbolTable& st = f.get_symbol_table();
    Term* p = test::var(f, "p");
    Term* q = test::var(f, "q");
    Term* t = f.make_and(p, q);
    Symbol* d1 = st.add_symbol("d1", DataType(BOOL, 0), t);
    // The variables p and q have added symbols of their own, so d1's id is compared with the
    // running count instead of a fixed number.
    const unsigned count_at_d1 = st.get_symbol_count();
    Symbol* d2 = st.add_symbol("d2", DataType(BOOL, 0), t);
    EXPECT_TRUE(d1->is_define());
    EXPECT_EQ(d1->get_id(), count_at_d1);
    EXPECT_EQ(st.find_defined_term(d1), t);
    EXPECT_EQ(st.find_defined_term(d2), t);
    EXPECT_EQ(st.find_define_symbol(t), d1);  // the first one added
    EXPECT_EQ(st.find_define_symbol(p), nullptr);
    EXPECT_EQ(st.find_defined_term(p->get_symbol()), nullptr);
    EXPECT_FALSE(p->get_symbol()->is_define());

    // d2 was defined by t as well, yet t has no define symbol afterwards: the map from terms to
    // symbols kept only d1, with no fallback to the later one.
    st.erase_define_symbol(t);
    EXPECT_EQ(st.find_symbol("d1"), nullptr);
    EXPECT_EQ(st.find_define_symbol(t), nullptr);
    // A symbol taken from the pool afterwards is no definition.
    Symbol* later = st.add_symbol("later", DataType(BOOL, 0), nullptr);
    EXPECT_EQ(st.find_defined_term(later), nullptr);
}

TEST(Symbol, KindPredicates) {
    SymbolTable st;
    // Adding a second type is what makes f a UIF. The array type below also gets more types, but
    // its leading TYPE_ARRAY keeps it an array and not a UIF.
    DataType fun(INT, 0);
    fun.add_type(REAL, 0);
    DataType arr(SimpleDataType::TYPE_ARRAY, 0);
    arr.add_type(INT, 0);
    arr.add_type(INT, 0);
    struct Row {
        Symbol* s;
        bool uif, constant, variable, array;
    } rows[] = {
        {st.add_symbol("f", fun, nullptr), true, false, false, false},
        {st.add_symbol("a", arr, nullptr), false, false, false, true},
        {st.add_symbol("o", DataType(SimpleDataType::TYPE_OBJECT, 0), nullptr), false, true, false,
         false},
        {st.add_symbol("w", DataType(SimpleDataType::TYPE_WORD, 8), nullptr), false, false, true,
         false},
        {st.add_symbol("b", DataType(BOOL, 0), nullptr), false, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s->get_name());
        EXPECT_EQ(r.s->is_UIF(), r.uif);
        EXPECT_EQ(r.s->is_constant(), r.constant);
        EXPECT_EQ(r.s->is_variable(), r.variable);
        EXPECT_EQ(r.s->is_array(), r.array);
        // A definition flag hides every kind; the id stays.
        const unsigned id = r.s->get_id();
        r.s->set_define_flag(true);
        EXPECT_FALSE(r.s->is_UIF() || r.s->is_constant() || r.s->is_variable() || r.s->is_array());
        EXPECT_EQ(r.s->get_id(), id);
        r.s->set_define_flag(false);
    }
}

TEST(ChainedHashMap, MatchesAMapUnderRandomOperations) {
    ChainedHashMap<const char*, int, StrHash, StrEqual> m;
    std::vector<std::string> keys;
    // 5003 is prime and i stays below it, so the 3000 keys are distinct: i = 1 gives k2916, i = 2
    // gives k829. The map is handed pointers into these strings, so the vector must not change
    // after this loop.
    for (int i = 0; i < 3000; ++i) keys.push_back("k" + std::to_string(i * 7919 % 5003));
    std::map<std::string, int> oracle;
    uint32_t seed = 7;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        // The key and the operation come from higher bits of the seed, since the lowest bits of a
        // generator that wraps at 2^32 repeat after short periods.
        const std::string& k = keys[(seed >> 8) % keys.size()];
        switch ((seed >> 4) % 3) {
            case 0:
                m.assign(k.c_str(), step);
                oracle[k] = step;
                break;
            case 1:
                EXPECT_EQ(m.erase(k.c_str()), oracle.erase(k));
                break;
            default: {
                const int* v = m.find(k.c_str());
                auto it = oracle.find(k);
                // This has to be an ASSERT: if the map found a key that the oracle lacks, going on
                // would dereference the end iterator.
                ASSERT_EQ(v != nullptr, it != oracle.end());
                if (v) {
                    EXPECT_EQ(*v, it->second);
                }
            }
        }
    }
    EXPECT_EQ(m.size(), oracle.size());
    // The map must keep at least one bucket per entry, so the average chain is no longer than one.
    EXPECT_GE(m.bucket_count(), m.size());
}

// Names that differ in a few trailing digits get distinct hashes: a million
// names v0 ... v999999 collide about as often as random values would.
TEST(StrHash, ManyNumberedNamesHashApart) {
    std::vector<uint32_t> hashes;
    const int n = 1000000;
    hashes.reserve(n);
    for (int i = 0; i < n; ++i) hashes.push_back(StrHash()(("v" + std::to_string(i)).c_str()));
    std::sort(hashes.begin(), hashes.end());
    const size_t distinct = size_t(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
    // For random 32-bit values about n * n / 2 / 2^32, or 116, collisions are expected among a
    // million names. The bound of fewer than 1000 leaves room for chance but fails a hash that
    // merges names systematically.
    EXPECT_GT(distinct, size_t(n) - 1000);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
