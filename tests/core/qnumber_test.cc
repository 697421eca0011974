/*
 * Checks the rational number type on hand-picked operands, many of them at the edge between its
 * small 32-bit form and its big GMP form. Operands are mostly written as text and built by qn,
 * where a leading B asks for the big form. Results are compared as GMP rationals through to_mpq or
 * as printed text, and separately for the form they are stored in. Several tables run the same
 * values in both forms, because the form may affect storage but not the value. Division by zero
 * ends the process, so those cases run in a child.
 */
#include "core/qnumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "number_oracle.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::in_normal_form;
using test::qn;
using test::to_mpq;

enum Form { SMALL, BIG, ANY };

struct ArithCase {
    const char* x;  // operands as number text; "B" in front: big form
    char op;
    const char* y;
    const char* want;
    Form form;  // form of the result
};

// x is a copy, so the compound operators can change it freely. The copy's form matters: a big left
// operand usually leaves a big result even when the value would fit the small form.
QNumber apply(QNumber x, char op, const QNumber& y) {
    switch (op) {
        case '+': x += y; break;
        case '-': x -= y; break;
        case '*': x *= y; break;
        // Taken for '/' and for any other character the cases above don't name.
        default: x = x / y; break;
    }
    return x;
}

TEST(QNumber, ArithmeticAtTheSmallRangeBoundaries) {
    // The small range is symmetric, so -2147483648 counts as outside although int32_t can hold it.
    // Thus -65536 * 32768 is expected big, while -65536 * -32767 = 2147418112 stays small.
    // Likewise 46340 squared is 2147395600 and fits, but 46341 squared is 2147488281 and does not.
    const ArithCase cases[] = {
        {"2147483647", '+', "1", "2147483648", BIG},
        {"2147483646", '+', "1", "2147483647", SMALL},
        {"-2147483647", '-', "1", "-2147483648", BIG},
        {"-2147483646", '-', "1", "-2147483647", SMALL},
        {"-65536", '*', "32768", "-2147483648", BIG},
        {"65536", '*', "32768", "2147483648", BIG},
        {"-65536", '*', "-32767", "2147418112", SMALL},
        {"46341", '*', "46341", "2147488281", BIG},
        {"46340", '*', "46340", "2147395600", SMALL},
        // Intermediates that would overflow without the gcd reductions.
        {"65536/3", '*', "3/65536", "1", SMALL},
        {"2147483647/2", '*', "2/2147483647", "1", SMALL},
        {"2147483647/2", '+', "-2147483645/2", "1", SMALL},
        {"1/3", '+', "2147483646/3", "2147483647/3", SMALL},
        {"2/3", '+', "2147483646/3", "2147483648/3", BIG},
        {"1/2147483647", '+', "1/2147483646", "4294967293/4611686011984936962", BIG},
        {"1/65536", '*', "1/32768", "1/2147483648", BIG},
        {"-1/65536", '*', "1/32768", "-1/2147483648", BIG},
        {"1/2", '+', "1/2", "1", SMALL},
        {"1/6", '+', "1/3", "1/2", SMALL},
        {"2/3", '*', "3/4", "1/2", SMALL},
        {"1/2", '/', "-3/4", "-2/3", SMALL},
        {"2147483647", '/', "-1", "-2147483647", SMALL},
        // Once big, a value stays big (except a product with a small 0).
        {"B2147483648", '-', "1", "2147483647", BIG},
        {"B2147483648", '*', "0", "0", SMALL},
        {"B2147483648/3", '*', "0", "0", SMALL},
        {"B5/7", '-', "5/7", "0", BIG},
        {"B5/7", '+', "B-5/7", "0", BIG},
        {"0", '*', "B2147483648", "0", BIG},
        {"1/2", '+', "B2147483648/3", "4294967299/6", BIG},
        {"B4294967296/3", '*', "3/4294967296", "1", BIG},
        {"B4294967296/3", '*', "B3/4294967296", "1", BIG},
        {"B-4294967296/9", '/', "B-2/3", "2147483648/3", BIG},
        {"B7/12", '+', "5/18", "31/36", BIG},
        {"B7/12", '-', "B-5/18", "31/36", BIG},
        {"B-4/9", '*', "3/8", "-1/6", BIG},
        {"B-4/9", '*', "B3/8", "-1/6", BIG},
    };
    for (const ArithCase& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.op + " " + c.y);
        const QNumber r = apply(qn(c.x), c.op, qn(c.y));
        EXPECT_EQ(to_mpq(r), number_from_string(c.want));
        EXPECT_TRUE(in_normal_form(r));
        // The form is checked apart from the value: B5/7 - 5/7 equals 0, yet it must still report
        // the big form.
        if (c.form != ANY) {
            EXPECT_EQ(r.is_big(), c.form == BIG);
        }
    }
}

TEST(QNumber, ConstructionNormalisesAndAvoidsInt32Min) {
    EXPECT_EQ(qnumber_to_str(QNumber(6, -4)), "-3/2");
    EXPECT_FALSE(QNumber(6, -4).is_big());
    EXPECT_EQ(qnumber_to_str(QNumber(0, -5)), "0");
    // Zero has one normal form, 0/1, whatever denominator it was built with.
    EXPECT_EQ(QNumber(0, -5).small_den(), 1);
    // INT32_MIN has no negation in int32_t, so it is kept out of the small form; the next value up
    // is accepted.
    EXPECT_TRUE(QNumber(INT32_MIN).is_big());
    EXPECT_FALSE(QNumber(INT32_MIN + 1).is_big());
    EXPECT_TRUE(QNumber(int64_t(1) << 40).is_big());
    EXPECT_EQ(qnumber_to_str(QNumber(INT32_MIN, 2)), "-1073741824");  // big, stays big
    EXPECT_EQ(qnumber_to_str(QNumber(1, INT32_MIN)), "-1/2147483648");
    // The negation of INT64_MIN does not fit int64_t, so moving the sign to the numerator has to
    // work without a 64-bit negation overflow. The answer is 2^62.
    EXPECT_EQ(qnumber_to_str(QNumber(INT64_MIN, -2)), "4611686018427387904");
    mpz_class six(6), minus_four(-4);
    // Building from two GMP integers gives the big form even though -3/2 would fit the small one,
    // unlike qnumber_from_number below, which picks the form by size.
    QNumber g(six.get_mpz_t(), minus_four.get_mpz_t());
    EXPECT_TRUE(g.is_big());
    EXPECT_EQ(qnumber_to_str(g), "-3/2");
    // From a GMP rational: small exactly when both parts fit and neither is INT32_MIN.
    EXPECT_FALSE(qnumber_from_number(mpq_class(-2147483647, 2147483647 - 2)).is_big());
    EXPECT_TRUE(qnumber_from_number(mpq_class("-2147483648")).is_big());
    EXPECT_TRUE(qnumber_from_number(mpq_class("1/2147483648")).is_big());
    mpq_class raw;  // not canonical: 6/-4
    // Writing the parts through their GMP pointers skips canonicalisation, so the conversion
    // itself has to reduce 6/-4 and move the sign.
    mpz_set_si(raw.get_num_mpz_t(), 6);
    mpz_set_si(raw.get_den_mpz_t(), -4);
    EXPECT_EQ(qnumber_to_str(qnumber_from_number(raw)), "-3/2");
}

TEST(QNumber, AssignmentKeepsABigTargetBig) {
    QNumber big = qn("B2147483648");
    // 3/4 would fit the small form, but the target keeps its big storage. Code that assigns into a
    // variable therefore can't infer the form from the value.
    big = QNumber(3, 4);
    EXPECT_TRUE(big.is_big());
    EXPECT_EQ(big, QNumber(3, 4));
    // The same rule holds for assignment from a plain integer.
    big = int64_t(-9);
    EXPECT_TRUE(big.is_big());
    EXPECT_EQ(big, -9);
    QNumber small(1, 3);
    small = qn("B-5/7");
    EXPECT_TRUE(small.is_big());
    EXPECT_EQ(qnumber_to_str(small), "-5/7");
    QNumber s2(2);
    // In the other direction a small target must turn big when the new value lies outside the
    // small range.
    s2 = int64_t(INT32_MIN);
    EXPECT_TRUE(s2.is_big());
    QNumber& self = small;
    // Self-assignment in the big form must leave the value intact.
    small = self;
    EXPECT_EQ(qnumber_to_str(small), "-5/7");
    // After each move only the new owner is read; nothing is assumed about the source's value.
    QNumber moved(std::move(small));
    EXPECT_EQ(qnumber_to_str(moved), "-5/7");
    QNumber target(7);
    target = std::move(moved);
    EXPECT_EQ(qnumber_to_str(target), "-5/7");
}

TEST(QNumber, EqualityAndOrderAcrossForms) {
    struct OrderCase {
        const char* a;
        const char* b;
        int want;  // cmp(a, b)
    };
    // The pairs of fractions near 1 differ by very little: 2147483647 * 2147483645 is exactly one
    // less than 2147483646 squared. Their order comes out right only if the cross products, close
    // to 2^62, are exact; a comparison in double would lose the difference.
    const OrderCase cases[] = {
        {"5/7", "5/7", 0},          {"5/7", "5/6", -1},        {"-5/7", "5/7", -1},
        {"0", "-1/1000000", 1},     {"0", "0", 0},             {"3", "3", 0},
        {"2147483647", "2147483646", 1},
        {"-2147483647", "-2147483648", 1},  // the right side is always big
        {"2147483647/2147483646", "2147483646/2147483645", -1},
        {"-2147483647/2147483646", "-2147483646/2147483645", 1},
        {"99999999999999999999/7", "99999999999999999998/7", 1},
        {"-1/3", "-1/4", -1},
    };
    for (const OrderCase& c : cases) {
        // Bit 0 of forms puts a in the big form and bit 1 puts b there, so the four rounds cover
        // each combination of forms.
        for (int forms = 0; forms < 4; ++forms) {
            const std::string a = std::string(forms & 1 ? "B" : "") + c.a;
            const std::string b = std::string(forms & 2 ? "B" : "") + c.b;
            SCOPED_TRACE(a + " vs " + b);
            const QNumber x = qn(a), y = qn(b);
            // The result must be exactly -1, 0 or 1, not just have the right sign.
            EXPECT_EQ(cmp(x, y), c.want);
            EXPECT_EQ(cmp(y, x), -c.want);
            EXPECT_EQ(x == y, c.want == 0);
            EXPECT_EQ(x < y, c.want < 0);
            EXPECT_EQ(y < x, c.want > 0);
        }
    }
    EXPECT_TRUE(qn("B3") == 3);
    EXPECT_TRUE(qn("B-2147483648") == int64_t(INT32_MIN));
    // Would fail if the denominator were ignored by truncation, since 3/2 truncates to 1.
    EXPECT_FALSE(qn("3/2") == 1);
    EXPECT_TRUE(qn("B0") == 0);
    EXPECT_EQ(qorv::cmp(QNumber(1), QNumber(2)), -1);
}

TEST(QNumber, FloorCeilAndIntegrality) {
    struct RoundCase {
        const char* x;
        const char* floor;
        const char* ceil;
    };
    // Negative fractions separate floor from C++ division: -7/2 must go down to -4, where integer
    // division would give -3.
    const RoundCase cases[] = {
        {"7/2", "3", "4"},   {"-7/2", "-4", "-3"}, {"5", "5", "5"},     {"0", "0", "0"},
        {"-1/3", "-1", "0"}, {"1/3", "0", "1"},    {"-2147483647/2", "-1073741824", "-1073741823"},
        {"99999999999999999999/7", "14285714285714285714", "14285714285714285715"},
        {"-99999999999999999999/7", "-14285714285714285715", "-14285714285714285714"},
    };
    for (const RoundCase& c : cases) {
        for (const char* prefix : {"", "B"}) {
            const QNumber x = qn(std::string(prefix) + c.x);
            SCOPED_TRACE(std::string(prefix) + c.x);
            EXPECT_EQ(qnumber_to_str(x.floor()), c.floor);
            EXPECT_EQ(qnumber_to_str(x.ceil()), c.ceil);
            // Floor and ceiling agree exactly when the value is an integer, so the table needs no
            // column for it.
            EXPECT_EQ(x.is_int(), std::string(c.floor) == c.ceil);
            EXPECT_TRUE(in_normal_form(x.floor()));
        }
    }
}

TEST(QNumber, NegationAndReciprocal) {
    // Zero is left out because its reciprocal ends the process.
    for (const char* t : {"3/4", "-3/4", "B3/4", "B-99999999999999999999/7", "2147483647", "B2147483648"}) {
        SCOPED_TRACE(t);
        const QNumber x = qn(t);
        EXPECT_EQ(to_mpq(-x), -to_mpq(x));
        EXPECT_EQ(to_mpq(reciprocal(x)), 1 / to_mpq(x));
        EXPECT_TRUE(in_normal_form(reciprocal(x)));
        EXPECT_TRUE(in_normal_form(-x));
    }
}

TEST(QNumber, Gcd) {
    // The result is never negative, whatever the signs of the arguments. A zero argument yields
    // the magnitude of the other one, and two zeros yield 0.
    EXPECT_EQ(gcd(-12, 18), 6);
    EXPECT_EQ(gcd(0, 0), 0);
    EXPECT_EQ(gcd(1000, 0), 1000);
    EXPECT_EQ(gcd(0, -7), 7);
    EXPECT_EQ(gcd(INT32_MAX, INT32_MAX - 1), 1);
    EXPECT_EQ(gcd(-(1 << 30), 1 << 20), 1 << 20);
    EXPECT_EQ(gcd(1023, 1023), 1023);
    EXPECT_EQ(gcd(1024 * 3, 1023), 3);
    // Cached entries are symmetric.
    EXPECT_EQ(gcd(840, 612), 12);
    // Both index orders must hold the answer once gcd(840, 612) has run.
    EXPECT_EQ(gcd_cache[840][612], 12);
    EXPECT_EQ(gcd_cache[612][840], 12);
}

TEST(QNumber, DivOverflow) {
    int32_t q = 77;
    // INT32_MIN / -1 would be 2147483648, which int32_t can't hold. The call reports this by
    // returning true and must leave q alone, which the earlier value 77 makes visible.
    EXPECT_TRUE(QNumber::div_overflow(q, INT32_MIN, -1));
    EXPECT_EQ(q, 77);
    EXPECT_FALSE(QNumber::div_overflow(q, INT32_MIN, 2));
    EXPECT_EQ(q, INT32_MIN / 2);
    // The quotient is truncated towards zero, so -7 / 2 is -3, unlike floor.
    EXPECT_FALSE(QNumber::div_overflow(q, -7, 2));
    EXPECT_EQ(q, -3);
}

TEST(QNumber, TextIsTheSameForBothForms) {
    // The texts are in lowest terms with any sign in front, so parsing and printing must give back
    // the same characters.
    for (const char* t : {"5", "-3/4", "0", "2147483648", "-1/2147483648", "123456789012345678901/2"}) {
        const QNumber small = qn(t), big = qn(std::string("B") + t);
        EXPECT_EQ(qnumber_to_str(small), t);
        EXPECT_EQ(qnumber_to_str(big), t);
        std::ostringstream os;
        os << big << ' ' << small;
        EXPECT_EQ(os.str(), std::string(t) + " " + t);
    }
}

TEST(QNumber, DivisionByZeroIsACallerError) {
    const std::function<void()> bodies[] = {
        [] { QNumber(1) / QNumber(0); },
        [] { qn("B3") / qn("B0"); },
        [] { reciprocal(QNumber()); },
        [] { QNumber(5, 0); },
        [] {
            mpz_class one(1), zero(0);
            QNumber(one.get_mpz_t(), zero.get_mpz_t());
        },
        [] {
            mpq_class bad;
            // A default mpq_class is 0/1; setting the denominator directly makes it 0/0 without
            // GMP dividing anything.
            mpz_set_ui(bad.get_den_mpz_t(), 0);
            qnumber_from_number(bad);
        },
    };
    for (const auto& body : bodies) {
        // The child must end by a normal exit with status 255, not by a signal, and print just the
        // one message.
        auto r = test::run_in_child(body);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "error : division by zero.\n");
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
