// Sorts where input enters: each reader refuses ill-sorted operands, bad
// widths and out-of-range word constants as a parse error of its own (exit
// status 1, the reader's line count), and builds the well-sorted forms.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formula.h"
#include "parser/parser_manager.h"
#include "parser/reader_support.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using Format = ParserManager::format_t;
// Feeds tables of one-line inputs to the native, SMT-LIB and FOCI readers to see which sorts they
// accept. The native and smt helpers wrap a bare formula in fixed declarations, so a row shows
// just the part under test. Refused rows run in a child, because the reader prints its message and
// exits; accepted rows run in the test process and have their root inspected. Errors found by the
// reader end with status 1 and a line number, errors raised by the Formula with status 255 and
// none.
constexpr auto NATIVE = ParserManager::FORMAT_NATIVE;
constexpr auto SMTLIB = ParserManager::FORMAT_SMTLIB;
constexpr auto FOCI = ParserManager::FORMAT_FOCI;

const std::string NATIVE_DECLS =
    "VAR p, q : BOOLEAN i, j : INTEGER r : REAL w, v : WORD[8] u : WORD[4] CONST o ";

std::string native(const std::string& formula) { return NATIVE_DECLS + "FORMULA " + formula; }

std::string smt(const std::string& formula) {
    return "(benchmark b :extrafuns ((i Int) (r Real) (w BitVec[8]) (v BitVec[8]) (u BitVec[4])"
           " (a Array[4:8]) (b Array[4:8]) (c Array[8:8]) (f Int Int)) :extrapreds ((p) (q))"
           " :formula " + formula + ")";
}

struct Refused {
    Format format;
    std::string text;
    const char* message;  // the reader's message, without its line prefix
};

// The prefix holds the line number 1, so it fits single-line inputs read with fresh line counts.
// FOCI puts its own tag in front of the number.
std::string expected_line(Format format, const char* message) {
    return std::string(format == FOCI ? "FOCI ERROR: 1: " : "1: ") + message + "\n";
}

TEST(ReaderSorts, IllSortedInputIsAParseError) {
    // The first operand sets what the second must be: "i < w" asks for an integer or real, "w < i"
    // for a bit-vector. Some limits worked out: w has bits 7 to 0, so w[8:0] is one too high;
    // 0d8_256 equals 2^8 and needs a ninth bit; 0h4_16 is hexadecimal 22, above 15; bv4294967296
    // is 2^32, one more than the default 32 bits can hold; zero_extend[65535] on w would make
    // 65535 + 8 = 65543 bits.
    const std::vector<Refused> table = {
        // An integer or real compared with a word or an object.
        {NATIVE, native("i < w"), "integer or real operand required"},
        {NATIVE, native("w < i"), "bit-vector operand required"},
        {NATIVE, native("i = w"), "operands of different sorts"},
        {NATIVE, native("i != o"), "operands of different sorts"},
        {SMTLIB, smt("(< i w)"), "integer or real operand required"},
        {SMTLIB, smt("(= i w)"), "operands of different sorts"},
        // Word operators on integer or real operands, arithmetic on words.
        {NATIVE, native("i && j = i"), "bit-vector operand required"},
        {NATIVE, native("~~ r = w"), "bit-vector operand required"},
        {NATIVE, native("i ~< j"), "bit-vector operand required"},
        {NATIVE, native("w + 1 = w"), "bit-vector operand required"},
        {NATIVE, native("w = -1"), "operands of different sorts"},
        {NATIVE, native("WORD[16](i) = w"), "bit-vector operand required"},
        {SMTLIB, smt("(= w (bvadd w i))"), "bit-vector operand required"},
        {SMTLIB, smt("(< (+ w 1) i)"), "integer or real operand required"},
        {SMTLIB, smt("(= w (~ 1))"), "operands of different sorts"},
        {SMTLIB, smt("(bvult (extract[3:0] i) u)"), "bit-vector operand required"},
        // Words of different widths where the operator needs one width.
        {NATIVE, native("w + u = w"), "bit-vector operands of different widths"},
        {NATIVE, native("w = u"), "bit-vector operands of different widths"},
        {NATIVE, native("w < u"), "bit-vector operands of different widths"},
        {SMTLIB, smt("(bvule w u)"), "bit-vector operands of different widths"},
        {SMTLIB, smt("(= w (bvxor w u))"), "bit-vector operands of different widths"},
        // Bit selections and extensions that do not fit.
        {NATIVE, native("w[8:0] = w"), "bit selection out of range"},
        {NATIVE, native("w[2:3] = u"), "bit selection out of range"},
        {NATIVE, native("WORD[4](w) = u"), "extension narrower than its operand"},
        {NATIVE, native("WORD[70000](w) = w"), "bit-vector width out of range"},
        {SMTLIB, smt("(= u (extract[8:5] w))"), "bit selection out of range"},
        {SMTLIB, smt("(= w (zero_extend[65535] w))"), "bit-vector width out of range"},
        // Word constants: digits of their base, a value below 2^width.
        {NATIVE, native("0b8_12 = w"), "invalid bit-vector constant"},
        {NATIVE, native("0d8_256 = w"), "bit-vector constant out of range"},
        {NATIVE, native("0h4_16 = u"), "bit-vector constant out of range"},
        {NATIVE, native("0d0_0 = w"), "bit-vector width out of range"},
        {SMTLIB, smt("(= w bv300[8])"), "bit-vector constant out of range"},
        {SMTLIB, smt("(= w bv4294967296)"), "bit-vector constant out of range"},
        {SMTLIB, smt("(= w bv1[0])"), "bit-vector width out of range"},
        // Sorts of no bits.
        {NATIVE, "VAR z : WORD[0] FORMULA TRUE", "bit-vector width out of range"},
        {NATIVE, native("WORD[0](w) = w"), "extension narrower than its operand"},
        {SMTLIB, "(benchmark b :extrafuns ((z BitVec[0])) :formula true)", "bit-vector width out of range"},
        {SMTLIB, "(benchmark b :extrafuns ((a Array[0:8])) :formula true)", "bit-vector width out of range"},
        // Array reads and writes on non-arrays, with wrong index or element.
        {SMTLIB, smt("(= w (select i u))"), "array variable required"},
        {SMTLIB, smt("(= w (select (store a u w) u))"), "array variable required"},
        {SMTLIB, smt("(= w (select a w))"), "array index of the wrong sort"},
        {SMTLIB, smt("(= a (store a u u))"), "array element of the wrong sort"},
        {SMTLIB, smt("(= a c)"), "operands of different sorts"},
        {SMTLIB, smt("(= w a)"), "operands of different sorts"},
        {SMTLIB, smt("(= w (bvadd a w))"), "bit-vector operand required"},
        {SMTLIB, smt("(= a (ite p a b))"), "array operand not allowed here"},
        // Boolean and non-Boolean mixes.
        {NATIVE, native("p & i"), "boolean operand required"},
        {NATIVE, native("!i"), "boolean operand required"},
        {NATIVE, native("p = i"), "operands of different sorts"},
        {NATIVE, native("p + 1 > i"), "integer or real operand required"},
        {NATIVE, native("ITE(i, p, q)"), "boolean operand required"},
        {NATIVE, native("ITE(p, i, w) = i"), "branches of different sorts"},
        {NATIVE, native("i"), "boolean operand required"},
        {SMTLIB, smt("i"), "boolean operand required"},
        {SMTLIB, smt("(and p i)"), "boolean operand required"},
        {SMTLIB, smt("(f i)"), "boolean operand required"},
        {SMTLIB, smt("(= p i)"), "operands of different sorts"},
        {SMTLIB, smt("(distinct i i p)"), "operands of different sorts"},
        {SMTLIB, smt("(= i (ite p i w))"), "branches of different sorts"},
        {FOCI, "= #1 x y ; & [ @1 ]", "boolean operand required"},
        {FOCI, "#1 p ; = @1 y", "integer or real operand required"},
        {FOCI, "#1 p ; = g [ @1 ] y", "integer or real operand required"},
    };
    for (const Refused& c : table) {
        SCOPED_TRACE(c.text);
        auto r = test::run_in_child([&] {
            // Counts advanced by earlier parses in this process would otherwise show up in the
            // message instead of 1.
            test::fresh_line_counts();
            Formula f;
            the_parser_manager().parse_string(&f, c.text, c.format);
        });
        EXPECT_TRUE(r.exited);
        // Status 1 shows that the reader caught the mistake itself. A check that fired later, in
        // the Formula, would give 255 and a message without a line.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, expected_line(c.format, c.message));
    }
}

// The well-sorted neighbours of the refused forms are read.
TEST(ReaderSorts, WellSortedFormsAreRead) {
    // These rows sit just inside the limits: 0d8_255 is the largest 8-bit value and 0b4_1111 the
    // largest 4-bit one, w[7:4] has the 4 bits of u, and u :: u has 4 + 4 = 8 bits like w.
    // Integers and reals may mix, as in i < r and in the branches of ITE(p, i, r).
    const std::vector<std::pair<Format, std::string>> table = {
        {NATIVE, native("i < r & w < v & p = q & o = o & i = r & i != r")},
        {NATIVE, native("w + 0d8_255 = w & 0b4_1111 = u & 0h4_9 = u & w[7:4] = u")},
        {NATIVE, native("WORD[8](u) = w & ~WORD[8](u) = w & u :: u = w & ITE(p, i, r) = r")},
        {SMTLIB, smt("(and (= a b) (= w (select a u)) (= b (store a u w)) (= w bv255[8]))")},
        {SMTLIB, smt("(and (< i r) (= (extract[3:0] w) u) (= p q) (distinct i r 3))")},
        {FOCI, "#1 <= x y ; & [ @1 ] ; = #2 + [ x y ] z ; = @2 g [ @2 ]"},
    };
    for (const auto& [format, text] : table) {
        Formula f;
        // No child is used here, so a row that its reader refuses would end the whole test program
        // instead of returning false.
        EXPECT_TRUE(the_parser_manager().parse_string(&f, text, format)) << text;
        // Has to stop the test, since the next check dereferences the root.
        ASSERT_NE(f.get_root_term(), nullptr) << text;
        EXPECT_TRUE(f.get_root_term()->get_output_type().is_boolean()) << text;
    }
}

// Number texts the number syntax refuses are user errors of the Formula,
// not an escaping exception.
TEST(ReaderNumbers, ZeroDenominatorsAreDivisionsByZero) {
    // The denominator is judged by value, not by spelling, so 000 counts as zero. FOCI writes the
    // fraction with a slash, and a sign in front, as in -2/0, changes nothing.
    const std::vector<std::pair<Format, std::string>> table = {
        {NATIVE, "VAR x : REAL FORMULA x = FRAC(1, 0)"},
        {NATIVE, "VAR x : REAL FORMULA x = FRAC(7, 000)"},
        {FOCI, "= x 1/0"},
        {FOCI, "<= * -2/0 x y"},
    };
    for (const auto& row : table) {
        // Plain named variables are used because the lambda below captures them, and structured
        // bindings cannot be captured in standard C++ before C++20.
        const Format format = row.first;
        const std::string& text = row.second;
        SCOPED_TRACE(text);
        auto r = test::run_in_child([&] {
            Formula f;
            the_parser_manager().parse_string(&f, text, format);
        });
        EXPECT_TRUE(r.exited);
        // The error comes from the Formula, hence 255. Its message has no line number, so the line
        // counts need no reset in this child.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "error : division by zero.\n");
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
