/*
 * Checks numbers made of two rationals, x and k, plus two infinities, all held through handles
 * that share counted representations. Besides printed values and comparisons, the tests look at
 * representation addresses and counts, since a wrong release or a write into a shared record may
 * not show in the value at once. The shared zero, the two infinities and the pools are static and
 * outlive a test, so counts and pool sizes are compared with a constant or with a reading taken
 * beforehand.
 */
#include "core/dnumber.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "number_oracle.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::qn;

const DNumber::num_repr* zero_repr() { return &DNumber::zero; }

TEST(DNumber, DefaultValueSharesTheUncountedZero) {
    {
        DNumber a;
        EXPECT_EQ(a.to_str(), "<0,0>");
        // Comparing addresses, not values, shows that a default number allocates no representation
        // of its own.
        EXPECT_EQ(a.get_repr(), zero_repr());
        DNumber b = a, c;
        c = b;
        DNumber& same = c;  // self-assignment through another name
        c = same;
        std::vector<DNumber> many(100, a);
        // Over a hundred handles point at zero here, yet its count stays at 2. It thus does not
        // read 1, the count of a sole owner, whose representation is updated in place.
        EXPECT_EQ(DNumber::zero.refs, 2);
        // A compound operator never writes into the shared zero.
        b += DNumber(1, 2);
        c -= DNumber(1, 2);
        EXPECT_EQ(b.to_str(), "<1,2>");
        EXPECT_EQ(c.to_str(), "<-1,-2>");
        EXPECT_EQ(a.to_str(), "<0,0>");
    }
    // The handles of the block are gone. A release that lowered the count of zero would show here.
    EXPECT_EQ(DNumber::zero.refs, 2);
    EXPECT_TRUE(DNumber::zero.x.is_zero());
    EXPECT_TRUE(DNumber::zero.k.is_zero());
}

TEST(DNumber, CopyOnWrite) {
    DNumber a(3, -1);
    EXPECT_EQ(a.get_repr()->refs, 1);
    DNumber b = a;
    EXPECT_EQ(a.get_repr(), b.get_repr());
    EXPECT_EQ(a.get_repr()->refs, 2);
    // The representation is shared with a, so b must move to a new one before it changes: 3 + 1/2
    // = 7/2 and -1 + 1 = 0. That leaves a as the sole owner of the old one, with count 1.
    b += DNumber(QNumber(1, 2), 1);
    EXPECT_NE(a.get_repr(), b.get_repr());
    EXPECT_EQ(a.get_repr()->refs, 1);
    EXPECT_EQ(a.to_str(), "<3,-1>");
    EXPECT_EQ(b.to_str(), "<7/2,0>");

    // The only owner updates in place.
    const DNumber::num_repr* own = b.get_repr();
    // Both updates keep the address: x goes 7/2, 9/2, 4 and k goes 0, 1, -2.
    b += DNumber(1, 1);
    b -= DNumber(QNumber(1, 2), 3);
    EXPECT_EQ(b.get_repr(), own);
    EXPECT_EQ(b.to_str(), "<4,-2>");
    DNumber& alias = b;  // b with itself
    // The right operand is the object being written, so x and k must each be read before they are
    // overwritten: <4,-2> doubles to <8,-4>.
    b += alias;
    EXPECT_EQ(b.get_repr(), own);
    EXPECT_EQ(b.to_str(), "<8,-4>");
    b -= alias;
    EXPECT_EQ(b.to_str(), "<0,0>");

    // A released representation goes back to the pool and is reused first.
    const DNumber::num_repr* released;
    {
        DNumber t(5, 6);
        released = t.get_repr();
    }
    // The pointer in released is only compared, not followed, because its record has gone back to
    // the pool by now.
    DNumber u(QNumber(7), QNumber(8));
    EXPECT_EQ(u.get_repr(), released);
}

TEST(DNumber, ArithmeticOnFiniteValues) {
    // The k of b is one more than the largest 32-bit int, so a sum such as 1 + 2147483648 =
    // 2147483649 must not wrap. For x, 3/2 - 1/3 = 7/6.
    const DNumber a(qn("3/2"), 1), b(qn("-1/3"), qn("B2147483648"));
    EXPECT_EQ((a + b).to_str(), "<7/6,2147483649>");
    EXPECT_EQ((a - b).to_str(), "<11/6,-2147483647>");
    EXPECT_EQ((-a).to_str(), "<-3/2,-1>");
    EXPECT_EQ((b * QNumber(-3, 4)).to_str(), "<1/4,-1610612736>");
    // A finite number times zero is zero in both parts, unlike an infinity, which keeps its sign
    // in the next test.
    EXPECT_EQ((a * QNumber(0)).to_str(), "<0,0>");
    // Operands are unchanged and nothing is shared with a result.
    EXPECT_EQ(a.to_str(), "<3/2,1>");
    EXPECT_EQ(a.get_repr()->refs, 1);
}

enum Want { PLUS, MINUS, LEFT };

TEST(DNumber, InfinitiesFollowTheirSigns) {
    const DNumber v(2, -1);
    const DNumber& P = DNumber::plus_inf;
    const DNumber& M = DNumber::minus_inf;
    struct Case {
        const char* what;
        DNumber got;
        Want want;
    };
    const Case cases[] = {
        {"+inf + v", P + v, PLUS},     {"v + +inf", v + P, PLUS},     {"v + -inf", v + M, MINUS},
        {"-inf + v", M + v, MINUS},    {"+inf - v", P - v, PLUS},     {"-inf - v", M - v, MINUS},
        {"v - +inf", v - P, MINUS},    {"v - -inf", v - M, PLUS},     {"-(+inf)", -P, MINUS},
        {"-(-inf)", -M, PLUS},         {"+inf * 3", P * QNumber(3), PLUS},
        {"+inf * -3", P * QNumber(-3), MINUS},
        {"-inf * -1", M * QNumber(-1), PLUS},
        {"-inf * 1/2", M * QNumber(1, 2), MINUS},
        {"+inf * 0", P * QNumber(0), PLUS},  // no sign to follow: stays as it is
        {"+inf + -inf", P + M, PLUS},        // the left operand wins
        {"-inf - -inf", M - M, MINUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.got.is_infinite());
        // Results must point at the very representation of plus_inf or minus_inf. An infinite
        // number with a record of its own would fail here.
        EXPECT_EQ(c.got.get_repr(), (c.want == PLUS ? P : M).get_repr());
    }

    struct Compound {
        const char* what;
        DNumber left;
        // A pointer, so that the operator gets the original infinity or v as its right operand and
        // not a copy.
        const DNumber* right;
        bool subtract;
        Want want;
    };
    const Compound compounds[] = {
        {"v += +inf", v, &P, false, PLUS},  {"v += -inf", v, &M, false, MINUS},
        {"v -= +inf", v, &P, true, MINUS},  {"v -= -inf", v, &M, true, PLUS},
        {"+inf += v", P, &v, false, PLUS},  {"-inf -= v", M, &v, true, MINUS},
        {"+inf -= +inf", P, &P, true, PLUS}, {"-inf += +inf", M, &P, false, MINUS},
    };
    for (const Compound& c : compounds) {
        SCOPED_TRACE(c.what);
        // The update runs on a copy, which shares its representation with the table entry and, in
        // the first rows, with v. The check of v after the loop shows that none of these updates
        // wrote through to it.
        DNumber x = c.left;
        if (c.subtract)
            x -= *c.right;
        else
            x += *c.right;
        EXPECT_TRUE(x.is_infinite());
        EXPECT_EQ(x.get_repr(), (c.want == PLUS ? P : M).get_repr());
    }
    EXPECT_EQ(v.to_str(), "<2,-1>");
}

TEST(DNumber, InfinityCountsFollowTheirHandles) {
    // Unlike zero, the infinities count their handles. Other handles may exist already, so the
    // test works with differences from these readings.
    const int plus = DNumber::plus_inf.get_repr()->refs;
    const int minus = DNumber::minus_inf.get_repr()->refs;
    {
        std::vector<DNumber> copies(10, DNumber::plus_inf);
        // Negating gives a handle on the other infinity: ten more on plus, one more on minus.
        DNumber m = -copies[0];
        EXPECT_EQ(DNumber::plus_inf.get_repr()->refs, plus + 10);
        EXPECT_EQ(DNumber::minus_inf.get_repr()->refs, minus + 1);
        // Assigning a finite value must release the old representation, which takes the count of
        // minus back to its first reading.
        m = DNumber(1, 1);
        EXPECT_EQ(DNumber::minus_inf.get_repr()->refs, minus);
    }
    EXPECT_EQ(DNumber::plus_inf.get_repr()->refs, plus);
    EXPECT_EQ(DNumber::minus_inf.get_repr()->refs, minus);
}

TEST(DNumber, OrderByXThenK) {
    const DNumber& P = DNumber::plus_inf;
    const DNumber& M = DNumber::minus_inf;
    EXPECT_EQ(cmp(DNumber(2, 1), DNumber(2, 0)), 1);
    // x decides before k is looked at: 2 < 3, although 1 > -5.
    EXPECT_EQ(cmp(DNumber(2, 1), DNumber(3, -5)), -1);
    EXPECT_EQ(cmp(DNumber(qn("B2"), 1), DNumber(2, 1)), 0);
    EXPECT_EQ(cmp(DNumber(qn("-1/3"), 7), DNumber(qn("-1/2"), 9)), 1);
    EXPECT_EQ(cmp(M, P), -1);
    const DNumber finite[] = {DNumber(), DNumber(0, -1), DNumber(qn("B-2147483648"), 3),
                              DNumber(qn("1/2"), qn("B99999999999"))};
    for (const DNumber& v : finite) {
        SCOPED_TRACE(v.to_str());
        EXPECT_EQ(cmp_with_infinity(M, v), -1);
        EXPECT_EQ(cmp_with_infinity(v, M), 1);
        EXPECT_EQ(cmp_with_infinity(v, P), -1);
        EXPECT_EQ(cmp_with_infinity(P, v), 1);
        EXPECT_EQ(cmp_with_infinity(v, v), 0);
        // The operators must agree with cmp_with_infinity, because the map below orders its keys
        // by them.
        EXPECT_TRUE(M < v && v < P);
    }
    EXPECT_EQ(cmp_with_infinity(P, P), 0);
    EXPECT_EQ(cmp_with_infinity(M, M), 0);
    EXPECT_EQ(cmp_with_infinity(M, P), -1);
    EXPECT_EQ(cmp_with_infinity(P, M), 1);
    // A finite value equal in x and k to an infinity is still not equal to it.
    EXPECT_NE(DNumber(1, 0), P);
    EXPECT_EQ(DNumber(1, 0), DNumber(1, 0));

    // Usable as an ordered-map key.
    std::map<DNumber, int> by_value;
    by_value[DNumber(3, 0)] = 1;
    by_value[P] = 2;
    by_value[DNumber(3, -1)] = 3;
    by_value[M] = 4;
    // This key equals <3,0>, inserted first, so it overwrites the tag 1 with 5 and the map ends
    // with four entries, not five.
    by_value[DNumber(qn("B3"), 0)] = 5;
    std::string order;
    for (const auto& [value, tag] : by_value) order += value.to_str() + "=" + std::to_string(tag) + " ";
    EXPECT_EQ(order, "-INF=4 <3,-1>=3 <3,0>=5 +INF=2 ");
}

TEST(DNumber, Printing) {
    EXPECT_EQ(DNumber(3, -1).to_str(), "<3,-1>");
    EXPECT_EQ(DNumber(QNumber(1, 2), 0).to_str(), "<1/2,0>");
    EXPECT_EQ(DNumber(qn("B-2147483648/3"), qn("B5")).to_str(), "<-2147483648/3,5>");
    EXPECT_EQ(DNumber::plus_inf.to_str(), "+INF");
    EXPECT_EQ(DNumber::minus_inf.to_str(), "-INF");
    std::ostringstream os;
    os << DNumber::minus_inf << " " << DNumber(QNumber(-3, 4), 2);
    EXPECT_EQ(os.str(), "-INF <-3/4,2>");
}

// Random sharing, assignment and compound updates: every handle keeps its own
// value (checked against plain pairs of rationals), and every representation's
// count equals the handles that share it.
TEST(DNumber, RandomSharingKeepsValuesAndCounts) {
    std::mt19937 rng(7);
    constexpr int N = 24;
    // All handles start on the shared zero, so the first steps also exercise leaving it.
    std::vector<DNumber> h(N);
    std::vector<std::pair<QNumber, QNumber>> want(N);  // (x, k); finite only
    // Numerators run from -10 to 10 over denominators 1 to 5, so zero and equal values come up
    // often.
    auto small = [&] {
        const int den = int(rng() % 5) + 1;
        return QNumber(int(rng() % 21) - 10, den);
    };
    for (int step = 0; step < 200000; ++step) {
        // i and j may be equal, which brings in self-assignment and an operand that is its own
        // target.
        const int i = int(rng() % N), j = int(rng() % N);
        switch (rng() % 6) {
            case 0: h[i] = h[j]; want[i] = want[j]; break;
            case 1: h[i] += h[j]; want[i].first += want[j].first; want[i].second += want[j].second; break;
            case 2: h[i] -= h[j]; want[i].first -= want[j].first; want[i].second -= want[j].second; break;
            case 3: {
                const QNumber x = small(), k = small();
                h[i] = DNumber(x, k);
                want[i] = {x, k};
                break;
            }
            case 4: {
                const QNumber f = small();
                h[i] = h[j] * f;
                want[i] = {want[j].first * f, want[j].second * f};
                break;
            }
            // The sum is built as a temporary before h[i] lets go of its old value. Addition
            // commutes, so the expected pair can be updated in place.
            default: h[i] = h[j] + h[i]; want[i].first += want[j].first; want[i].second += want[j].second;
        }
        if (step % 1000 != 0) continue;
        // The vector h holds the only handles on these representations, so counting handles by
        // address gives the exact count expected. The shared zero is the exception, with its fixed
        // 2.
        std::map<const DNumber::num_repr*, int> handles;
        for (int n = 0; n < N; ++n) {
            ASSERT_EQ(h[n].get_x(), want[n].first) << "handle " << n << " at step " << step;
            ASSERT_EQ(h[n].get_k(), want[n].second) << "handle " << n << " at step " << step;
            ++handles[h[n].get_repr()];
        }
        for (const auto& [repr, count] : handles)
            ASSERT_EQ(repr->refs, repr == zero_repr() ? 2 : count) << "at step " << step;
    }
}

// Released representations and big records go back to their pools: a long
// simplex-like loop (a += c·b, compare with a bound) grows neither pool.
TEST(DNumber, LoopsDoNotGrowThePools) {
    // b * c is <-2/7,-2/3>, so a sinks during the warm-up and stays far below the bound. That is
    // why above must end at 0.
    DNumber a(1, 0), bound(qn("1000000000"), -1);
    const DNumber b(qn("B3/7"), 1);
    const QNumber c(-2, 3);
    for (int i = 0; i < 1000; ++i) a += b * c;  // warm both pools
    // Read after the warm-up, when the pools have the chunks the loop needs. From here on, a
    // record that is not given back would in time force a new chunk.
    const size_t reprs = DNumber::num_repr::pool().num_chunks();
    const size_t records = QNumber::Gmp::pool().num_chunks();
    int above = 0;
    for (int i = 0; i < 200000; ++i) {
        DNumber step = b * c;
        a += step;
        above += cmp_with_infinity(a, bound) > 0;
        // This comes to a - step, which undoes the += above. The value of a is the same after each
        // round, so the loop only churns temporaries.
        a = a - step + step - step;
    }
    EXPECT_EQ(above, 0);
    EXPECT_EQ(DNumber::num_repr::pool().num_chunks(), reprs);
    EXPECT_EQ(QNumber::Gmp::pool().num_chunks(), records);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
