// Value types of the SAT core: vec growth, clause blocks, print forms, the
// sorting routine and the clause orders, and the decision heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/clause.h"
#include "engine/clause_order.h"
#include "engine/heap.h"
#include "engine/solver.h"
#include "engine/sort.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// Formats through the type's own operator<<, so the Printing test compares exact output text.
template <class T>
std::string str(const T& x) {
    std::ostringstream s;
    s << x;
    return s.str();
}

TEST(Vec, PushGrowsByHalfAgain) {
    vec<int> v;
    std::vector<int> caps;
    for (int i = 0; i < 18; i++) {
        v.push(i);
        if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
    }
    // Each capacity is (old x 3 + 1) / 2 in integer division, starting from 2: 2 gives 7 / 2 = 3,
    // 3 gives 5, 5 gives 8, 8 gives 12, 12 gives 18. The 18th push fills the last one exactly.
    EXPECT_EQ(caps, (std::vector<int>{2, 3, 5, 8, 12, 18}));
    for (int i = 0; i < 18; i++) EXPECT_EQ(v[i], i);
}

TEST(Vec, PushOfAnOwnElementSurvivesGrowth) {
    vec<int> v;
    v.push(41);
    v.push(42);  // full at capacity 2
    // The argument refers into the storage that this push must replace, so push has to secure the
    // value before the old block goes.
    v.push(v[1]);
    EXPECT_EQ(v[2], 42);
}

TEST(Vec, GrowToAndClear) {
    vec<int> never;
    never.clear(true);  // nothing allocated: untouched
    EXPECT_EQ(never.data(), nullptr);
    EXPECT_EQ(never.capacity(), 0);

    vec<int> a;
    a.growTo(1, 7);
    EXPECT_EQ(a.capacity(), 2);  // at least 2
    vec<int> b;
    b.growTo(7, 3);
    EXPECT_EQ(b.capacity(), 7);  // from 0: exactly n
    b.growTo(9, 4);
    EXPECT_EQ(b.capacity(), 11);  // push rule from 7: (7 x 3 + 1) / 2
    // Growth keeps the old fill value in slots 0 to 6; only the new slots 7 and 8 take the 4.
    EXPECT_EQ(b[6], 3);
    EXPECT_EQ(b[8], 4);

    int* storage = b.data();
    b.clear();
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.data(), storage);  // kept for reuse
    b.clear(true);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.capacity(), 0);
}

TEST(Vec, VectorsOfVectorsSurviveRelocation) {
    vec<vec<int>> outer;
    for (int i = 0; i < 40; i++) {
        outer.push();
        // Row i holds i + 1 values that encode row and column (row 39 ends in 3939), so a row that
        // lost or shared its storage when outer grew would show up.
        for (int k = 0; k <= i; k++) outer.last().push(i * 100 + k);
    }
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(outer[i].size(), i + 1);
        EXPECT_EQ(outer[i][i], i * 100 + i);
    }
    // shrink takes the number of elements to drop from the end, not the new size: 40 - 10 = 30.
    outer.shrink(10);
    EXPECT_EQ(outer.size(), 30);
}

TEST(Clause, HeaderWordsAndAbstraction) {
    vec<Lit> lits;
    lits.push(Lit(1));
    lits.push(Lit(33, true));
    Clause* c = Clause_new(5, lits, false, false);
    EXPECT_EQ(c->ref_count, 1);
    EXPECT_EQ(c->id, 5);
    EXPECT_EQ(c->size(), 2);
    // The size sits above four low flag bits; a plain clause has none of them set.
    EXPECT_EQ(c->size_and_flags, 2u << 4);
    EXPECT_EQ(c->abstraction(), 2u);  // variables 1 and 33 share bit 1
    EXPECT_EQ((*c)[1], Lit(33, true));

    Clause* l = Clause_new(6, lits, true, true);
    // Bit 0 marks a learnt clause and bit 3 a theory clause, so two literals with both flags give
    // 1 + 8 + 32 = 41.
    EXPECT_EQ(l->size_and_flags, 1u | 8u | (2u << 4));
    EXPECT_TRUE(l->learnt());
    EXPECT_TRUE(l->theory());
    EXPECT_EQ(l->activity(), 0.0f);
    l->set_activity(2.5f);
    EXPECT_EQ(l->activity(), 2.5f);
    clause_ref(c);
    clause_unref(c);
    EXPECT_EQ(c->ref_count, 1);
    // Drops the last reference, the one Clause_new handed out; c must not be used after this.
    clause_unref(c);
    clause_unref(l);
}

TEST(Printing, LiteralsVectorsClausesPolarities) {
    EXPECT_EQ(str(toLit(0)), "0");
    EXPECT_EQ(str(toLit(1)), "~0");
    // A literal's code is twice its variable plus one if negated: 7 = 2 x 3 + 1.
    EXPECT_EQ(str(toLit(7)), "~3");
    vec<Lit> none;
    EXPECT_EQ(str(none), "{}");
    vec<Lit> lits;
    lits.push(Lit(0));
    lits.push(Lit(1, true));
    lits.push(Lit(12));
    EXPECT_EQ(str(lits), "{0 ; ~1 ; 12}");
    Clause* c = Clause_new(0, lits, false, false);
    Clause* l = Clause_new(1, lits, true, false);
    EXPECT_EQ(str(c), "(0 | ~1 | 12)");
    EXPECT_EQ(str(*l), "L(0 | ~1 | 12)");
    clause_unref(c);
    clause_unref(l);
    EXPECT_EQ(str(NEG), "NEG");
    EXPECT_EQ(str(POS), "POS");
    EXPECT_EQ(str(BOTH), "BOTH");
    EXPECT_EQ(str(UNKNOWN), "UNKNOWN");
    EXPECT_EQ(str((Polarity)9), "UNKNOWN");
}

TEST(Lbool, NegationAndByteValues) {
    EXPECT_EQ(l_True ^ true, l_False);
    EXPECT_EQ(l_False ^ true, l_True);
    EXPECT_EQ(l_Undef ^ true, l_Undef);
    EXPECT_EQ(l_False.toInt(), -1);
    lbool f = l_False;
    EXPECT_EQ(*reinterpret_cast<unsigned char*>(&f), 255);
    // Both special literals have negative codes, so they can't collide with a real literal, whose
    // code is 0 or more.
    EXPECT_EQ(toInt(lit_Undef), -2);
    EXPECT_EQ(toInt(lit_Error), -1);
    EXPECT_EQ(var(Lit(5, true)), 5);
    EXPECT_EQ(toInt(~Lit(5)), 11);
}

TEST(Sort, AgreesWithStdSortAroundTheSelectionLimit) {
    std::mt19937 rng(7);
    for (int size : {0, 1, 2, 15, 16, 17, 40, 1000}) {
        for (int round = 0; round < 20; round++) {
            vec<Lit> v;
            std::vector<int> ref;
            for (int i = 0; i < size; i++) {
                // Drawing from about half as many codes as there are elements forces duplicates in
                // the larger sizes: 1000 elements share 503 codes.
                const int code = (int)(rng() % (size / 2 + 3));
                v.push(toLit(code));
                ref.push_back(code);
            }
            sort(v);
            std::sort(ref.begin(), ref.end());
            for (int i = 0; i < size; i++) ASSERT_EQ(toInt(v[i]), ref[i]) << size;
        }
    }
}

// The order of an all-sat blocking clause: the counting sort by level gives
// what the comparison sort with watch_order_lt gives to false literals in
// ascending code, on random levels and on the shape that made the
// comparison sort quadratic (one literal of the top level, last).
TEST(Sort, FalseLiteralsByLevelAsTheWatchOrder) {
    std::mt19937 rng(11);
    // Declared outside the loops, so each call receives the buffers as the previous call left
    // them, whatever its size was.
    vec<int> start;
    vec<Lit> scratch;
    for (int size : {1, 2, 15, 16, 17, 100, 3000}) {
        for (int round = 0; round < 12; round++) {
            const bool one_high_last = round % 3 == 0;
            const int top = one_high_last ? 1 : (int)(rng() % 30);
            vec<lbool> assignment;
            vec<int> level;
            vec<Lit> lits;
            // Counts literals, not variables, because skipped variables add none. Rising v also
            // puts the literals in ascending code, which the counting sort's input needs.
            for (int v = 0; lits.size() < size; v++) {
                assignment.push(l_Undef);
                level.push(-1);
                if (rng() % 4 == 0) continue;  // a variable the clause skips
                const bool negative = rng() % 2;
                lits.push(Lit(v, negative));
                assignment[v] = negative ? l_True : l_False;  // the literal is false
                level[v] = one_high_last ? 0 : (int)(rng() % (top + 1));
            }
            // Only possible once the loop has fixed which literal is last. With size 100, 99
            // literals stay at level 0 and the last one moves to level 1.
            if (one_high_last) level[var(lits.last())] = top;
            // watch_order_lt is a total order: any comparison sort gives
            // its one sorted order (std::sort is not quadratic on the shape).
            vec<Lit> want;
            // Copied first because order_false_by_level reorders lits in place.
            lits.copyTo(want);
            std::sort(want.data(), want.data() + want.size(), watch_order_lt{assignment, level});
            order_false_by_level(lits, level, start, scratch);
            ASSERT_EQ(lits.size(), want.size());
            for (int i = 0; i < size; i++) ASSERT_EQ(lits[i], want[i]) << size << " " << round << " " << i;
        }
    }
}

TEST(Sort, ReduceOrderPutsBinaryClausesLast) {
    std::vector<Clause*> all;
    vec<Clause*> v;
    std::mt19937 rng(3);
    for (int i = 0; i < 20; i++) {
        vec<Lit> lits;
        // Gives 7 binary clauses (i = 0, 3, ..., 18) and 13 of three literals.
        const int n = i % 3 == 0 ? 2 : 3;
        for (int k = 0; k < n; k++) lits.push(Lit(k));
        Clause* c = Clause_new(i, lits, true, false);
        c->set_activity((float)(rng() % 50));
        v.push(c);
        all.push_back(c);
    }
    sort(v, Solver::reduceDB_lt());
    int i = 0;
    // Walks the leading long clauses, whose activities must not fall. The loop below continues
    // from the same i, so a long clause after the first binary one fails there.
    for (; i < v.size() && v[i]->size() > 2; i++) {
        if (i > 0) {
            EXPECT_LE(v[i - 1]->activity(), v[i]->activity());
        }
    }
    for (; i < v.size(); i++) EXPECT_EQ(v[i]->size(), 2);
    for (Clause* c : all) clause_unref(c);
}

TEST(Heap, OrdersByActivityWithoutTieBreak) {
    vec<double> act;
    act.growTo(6, 0.0);
    Heap<Solver::VarOrderLt> h{Solver::VarOrderLt(act)};
    act[0] = 1.0;
    act[1] = 1.0;
    h.insert(0);
    h.insert(1);  // same activity as its parent: stays below
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(h[1], 1);
    for (int v = 2; v < 6; v++) {
        act[v] = v;
        h.insert(v);
    }
    act[1] = 10;
    // The heap puts the highest activity first, so a raised activity is a smaller key and moves
    // up. The call must follow the change to act, since the heap compares the current values.
    h.decrease(1);
    std::vector<int> order;
    while (!h.empty()) order.push_back(h.removeMin());
    // Variable 1 leads with 10, variables 5 to 2 follow with activities equal to their numbers,
    // and 0 ends with 1.0.
    EXPECT_EQ(order, (std::vector<int>{1, 5, 4, 3, 2, 0}));
    EXPECT_FALSE(h.inHeap(3));
    EXPECT_FALSE(h.inHeap(99));

    for (int v = 0; v < 6; v++) h.insert(v);
    // The predicate says what to keep: 0, 2 and 4 stay, and 4 has the highest activity of them.
    h.filter([](int v) { return v % 2 == 0; });
    EXPECT_EQ(h.size(), 3);
    EXPECT_FALSE(h.inHeap(1));
    EXPECT_EQ(h.removeMin(), 4);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
