/*
 * Checks the conversion between number text and exact GMP rationals in both directions. Reading
 * accepts integers, fractions, decimals and exponents and throws std::invalid_argument for
 * anything else, while writing yields the canonical text. Refused text can be caught, but writing
 * a rational with a zero denominator ends the process, so that test uses a child.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// One input with its outcome: either value or what is set, and the other is null.
struct ReadCase {
    const char* text;
    const char* value;  // canonical text of the result, or null when refused
    const char* what;   // message of the refusal
};

// The exponent scales the whole number before it, so 1/3e2 is 100/3 and 1.5e-2 is 15/10 / 100 =
// 3/200. An empty exponent counts as 0, but a lone sign after the e is refused. The message tells
// the failures apart: mpq_set_str for a bad mantissa, the full input for a bad exponent or a zero
// denominator.
TEST(NumberText, ReadsIntegersFractionsDecimalsAndExponents) {
    const ReadCase cases[] = {
        {"0", "0", nullptr},
        {"-0", "0", nullptr},
        {"42", "42", nullptr},
        {"-7", "-7", nullptr},
        {"6/4", "3/2", nullptr},
        {"-6/4", "-3/2", nullptr},
        {"1/-2", "-1/2", nullptr},
        {"123456789012345678901234567890", "123456789012345678901234567890", nullptr},
        {"3.25", "13/4", nullptr},
        {".5", "1/2", nullptr},
        {"-0.5", "-1/2", nullptr},
        {"5.", "5", nullptr},
        {"0.000", "0", nullptr},
        {"-.125", "-1/8", nullptr},
        {"1.5e3", "1500", nullptr},
        {"1.5e-2", "3/200", nullptr},
        {"15E-1", "3/2", nullptr},
        {"2e", "2", nullptr},
        {"2e+3", "2000", nullptr},
        {"1/3e2", "100/3", nullptr},
        {"1e2.5", nullptr, "1e2.5"},
        {"1e2e3", nullptr, "1e2e3"},
        {"1e+", nullptr, "1e+"},
        {"1ex", nullptr, "1ex"},
        {"abc", nullptr, "mpq_set_str"},
        {"", nullptr, "mpq_set_str"},
        {".", nullptr, "mpq_set_str"},
        {"-", nullptr, "mpq_set_str"},
        {"1.2.3", nullptr, "mpq_set_str"},
        {"1/2.5", nullptr, "mpq_set_str"},
        {"+5", nullptr, "mpq_set_str"},
        {"0x10", nullptr, "mpq_set_str"},
        {"e5", nullptr, "mpq_set_str"},
        {"abce2.5", nullptr, "mpq_set_str"},  // the mantissa is read first
        // A zero denominator has no canonical form.
        {"1/0", nullptr, "1/0"},
        {"0/0", nullptr, "0/0"},
        {"1/0e3", nullptr, "1/0e3"},
        // Exponents past the bound would cost unbounded memory.
        {"1e1000001", nullptr, "1e1000001"},
        {"1e-99999999999999999999", nullptr, "1e-99999999999999999999"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        if (c.value) {
            mpq_class v = number_from_string(c.text);
            // The text comparison also proves the result is in lowest terms, because get_str
            // prints numerator and denominator as they are stored.
            EXPECT_EQ(v.get_str(), c.value);
            EXPECT_EQ(v, mpq_class(c.value));
        } else {
            try {
                number_from_string(c.text);
                // Reached only when nothing was thrown. An exception of another type would pass
                // the handler and fail the test.
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), c.what);
            }
        }
    }
}

TEST(NumberText, RefusesAnEmbeddedNul) {
    // The explicit length 4 keeps the characters after the NUL; without it the string would end at
    // "12" and be accepted. The literal is split so that \0 and 3 are not read as one octal
    // escape.
    EXPECT_THROW(number_from_string(std::string("12\0" "3", 4)), std::invalid_argument);
}

TEST(NumberText, LargestExponentIsExact) {
    // One million is the last exponent accepted. The result has a 1 and 1000000 zeros, hence
    // 1000001 digits.
    mpq_class v = number_from_string("1e1000000");
    EXPECT_EQ(v.get_str().size(), 1000001u);
    // Covers the negative bound as well: the product returns to exactly -3, so no digit was lost.
    EXPECT_EQ(number_from_string("-3e-1000000") * v, -3);
}

TEST(NumberText, CanonicalTextOfARational) {
    EXPECT_EQ(string_from_number(mpq_class(6, 4)), "3/2");  // not canonicalised on entry
    EXPECT_EQ(string_from_number(mpq_class(4, 1)), "4");
    // The sign moves to the numerator and a denominator of 1 is left out: 8/-4 becomes -2.
    EXPECT_EQ(string_from_number(mpq_class(8, -4)), "-2");
    EXPECT_EQ(string_from_number(mpq_class(0, 7)), "0");
    EXPECT_EQ(string_from_number(mpq_class("-123456789012345678901/3")), "-123456789012345678901/3");
    // Text and value round-trip.
    for (const char* t : {"3", "-3", "1/2", "-7/3", "99999999999999999999/7"})
        EXPECT_EQ(string_from_number(number_from_string(t)), t);
}

TEST(NumberText, ZeroDenominatorIsACallerError) {
    auto r = test::run_in_child([] {
        mpq_class bad;
        // Sets the two parts directly, since number_from_string would refuse "1/0" before the
        // writer saw it.
        mpz_set_ui(bad.get_num_mpz_t(), 1);
        mpz_set_ui(bad.get_den_mpz_t(), 0);
        string_from_number(bad);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : division by zero.\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
