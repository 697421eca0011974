/*
 * Checks the word-level term constructors of Formula by comparing built terms with tables of
 * expected kinds, widths, texts and values. Terms over variables are built through Words, which
 * declares a variable before making it. Inputs that must be refused run in a child process,
 * because the refusal ends the process. Signed modulo is checked by meaning instead: Evaluator
 * computes the expanded term for small operands, and smod_reference works out the same result with
 * ordinary signed arithmetic. Terms are compared by pointer, which relies on equal terms within
 * one formula being the same object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/formula.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using T = Term;
constexpr auto WORD = SimpleDataType::TYPE_WORD;

// Owns the formula that its terms belong to, so it must outlive every term obtained from word().
struct Words {
    Formula f;
    // The declaration comes first because it fixes the width; make_variable then gets only the
    // name.
    Term* word(const std::string& name, int width) {
        DataType t(WORD, width);
        f.declare_variable(name, t);
        return f.make_variable(name);
    }
};

// The table pins derived forms as well as plain ones. Unsigned > and >= swap their operands and
// reuse ULT and ULE, while signed <= and >= become the negation of a strict comparison: a ~<= b is
// stored as !((b ~< a)), so its kind is TERM_NOT.
TEST(WordConstructors, WidthsChildrenAndForms) {
    Words s;
    Formula& f = s.f;
    Term* a = s.word("a", 8);
    Term* b = s.word("b", 8);
    Term* c = s.word("c", 4);
    Term* h = s.word("h", 16);
    // Comparisons have width 0 because their result is Boolean, not a word. The other widths
    // follow from the operands: concat of 8 and 4 bits gives 12, and select [3:3] gives 3 - 3 + 1
    // = 1.
    const struct {
        Term* t;
        T::nodetype_t kind;
        unsigned width;
        const char* text;
    } rows[] = {
        {f.make_word_neg(a), T::TERM_WORD_NEG, 8, "-(a)"},
        {f.make_word_not(a), T::TERM_WORD_NOT, 8, "~~(a)"},
        {f.make_word_popcount(a), T::TERM_WORD_POPCOUNT, 8, "popcount(a)"},
        {f.make_word_zext(a, 32), T::TERM_WORD_ZEXT, 32, "zext(a)"},
        {f.make_word_sext(a, 32), T::TERM_WORD_SEXT, 32, "sext32(a)"},
        {f.make_word_zext(a, 8), T::TERM_WORD_ZEXT, 8, "zext(a)"},
        {f.make_word_add(a, h), T::TERM_WORD_ADD, 8, "(a + h)"},  // first argument's width
        {f.make_word_sub(a, b), T::TERM_WORD_SUB, 8, "(a - b)"},
        {f.make_word_mul(a, b), T::TERM_WORD_MUL, 8, "(a * b)"},
        {f.make_word_udiv(a, b), T::TERM_WORD_UDIV, 8, "(a / b)"},
        {f.make_word_sdiv(a, b), T::TERM_WORD_SDIV, 8, "(a ~/ b)"},
        {f.make_word_urem(a, b), T::TERM_WORD_UREM, 8, "(a % b)"},
        {f.make_word_srem(a, b), T::TERM_WORD_SREM, 8, "(a ~% b)"},
        {f.make_word_lsl(a, b), T::TERM_WORD_LSL, 8, "(a << b)"},
        {f.make_word_lsr(a, b), T::TERM_WORD_LSR, 8, "(a >> b)"},
        {f.make_word_asr(a, b), T::TERM_WORD_ASR, 8, "(a ~>> b)"},
        {f.make_word_or(a, b), T::TERM_WORD_OR, 8, "(a || b)"},
        {f.make_word_and(a, b), T::TERM_WORD_AND, 8, "(a && b)"},
        {f.make_word_xor(a, b), T::TERM_WORD_XOR, 8, "(a ^^ b)"},
        {f.make_word_concat(a, c), T::TERM_WORD_CONCAT, 12, "(a :: c)"},
        {f.make_word_select(a, 7, 0), T::TERM_WORD_SELECT, 8, "(a)[7u:0u]"},
        {f.make_word_select(a, 3, 3), T::TERM_WORD_SELECT, 1, "(a)[3u:3u]"},
        {f.make_word_ult(a, b), T::TERM_WORD_ULT, 0, "(a < b)"},
        {f.make_word_slt(a, b), T::TERM_WORD_SLT, 0, "(a ~< b)"},
        {f.make_word_ule(a, b), T::TERM_WORD_ULE, 0, "(a <= b)"},
        {f.make_word_ugt(a, b), T::TERM_WORD_ULT, 0, "(b < a)"},
        {f.make_word_uge(a, b), T::TERM_WORD_ULE, 0, "(b <= a)"},
        {f.make_word_sgt(a, b), T::TERM_WORD_SLT, 0, "(b ~< a)"},
        {f.make_word_sle(a, b), T::TERM_NOT, 0, "!((b ~< a))"},
        {f.make_word_sge(a, b), T::TERM_NOT, 0, "!((a ~< b))"},
        {f.make_word_sle(a, a), T::TERM_NOT, 0, "!((a ~< a))"},
    };
    for (const auto& r : rows) {
        // Adds the row's text to a failure message, since the line number is the same for all
        // rows.
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.t->get_kind(), r.kind);
        EXPECT_EQ(r.t->get_width(), r.width);
        EXPECT_EQ(r.t->to_str(), r.text);
    }
    // No word operator is symmetric or folded.
    EXPECT_NE(f.make_word_add(a, b), f.make_word_add(b, a));
    Term* one = f.make_word_constant(1u, 8u);
    EXPECT_EQ(f.make_word_add(one, one)->get_kind(), T::TERM_WORD_ADD);
    Term* sel = f.make_word_select(a, 7, 0);
    EXPECT_EQ(sel->get_child(0), a);
    // The bit bounds are stored as unsigned terms, the high one before the low one. Evaluator
    // depends on this order when it shifts by child 2.
    EXPECT_EQ(sel->get_child(1), f.make_unsigned(7));
    EXPECT_EQ(sel->get_child(2), f.make_unsigned(0));
    EXPECT_EQ(f.make_unsigned(7)->get_unsigned_val(), 7u);
    EXPECT_EQ(f.make_word_zext(a, 32)->get_child(0), a);
}

// Whatever base a constant is written in, its name becomes 0d, the width, an underscore and the
// decimal value, so 0h8_ff reads back as 0d8_255.
TEST(WordConstructors, Constants) {
    Formula f;
    // Rational values are reduced modulo 2 to the width: with 8 bits, -1 becomes 255, 256 becomes
    // 0 and -257 becomes -257 + 512 = 255. Text and unsigned values keep what was given, so 300
    // stays 300 even at width 8.
    const struct {
        Term* t;
        const char* name;
        unsigned width;
        const char* value;
    } rows[] = {
        {f.make_word_constant("0h8_ff"), "0d8_255", 8, "255"},
        {f.make_word_constant("0b8_11111111"), "0d8_255", 8, "255"},
        {f.make_word_constant("0o8_377"), "0d8_255", 8, "255"},
        {f.make_word_constant("0d8_300"), "0d8_300", 8, "300"},  // not reduced
        {f.make_word_constant("0b08_1"), "0d8_1", 8, "1"},
        {f.make_word_constant(mpq_class(-1), 8), "0d8_255", 8, "255"},
        {f.make_word_constant(mpq_class(256), 8), "0d8_0", 8, "0"},
        {f.make_word_constant(mpq_class(-257), 8), "0d8_255", 8, "255"},
        {f.make_word_constant(mpq_class("123456789012345678901234567890"), 100),
         "0d100_123456789012345678901234567890", 100, "123456789012345678901234567890"},
        {f.make_word_constant(300u, 8u), "0d8_300", 8, "300"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.t->get_kind(), T::TERM_NUMBER);
        EXPECT_EQ(r.t->to_str(), r.name);
        EXPECT_EQ(r.t->get_output_type(), SimpleDataType(WORD, static_cast<int>(r.width)));
        EXPECT_EQ(*r.t->to_number(), mpq_class(r.value));
    }
    // Spelling plays no part in a constant's identity: both texts mean 255 at width 8 and yield
    // the same term. A leading zero in the width is ignored as well.
    EXPECT_EQ(f.make_word_constant("0h8_ff"), f.make_word_constant("0b8_11111111"));
    EXPECT_EQ(f.make_word_constant("0b08_1"), f.make_word_constant("0b8_1"));
    // The type is part of the identity, so the word 5 and the plain number 5 stay distinct terms
    // despite their equal value.
    EXPECT_NE(f.make_word_constant(5u, 8u), f.make_number("5"));
}

TEST(WordConstructors, RefusedWidths) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the case lambdas capture nothing; the formula
        // is handed in as an argument.
        void (*body)(Words&);
        const char* out;
    } cases[] = {
        {"select above the width", [](Words& s) { s.f.make_word_select(s.word("a", 8), 8, 0); },
         "error : invalid bit selection [8:0] of a word of width 8.\n"},
        {"select reversed", [](Words& s) { s.f.make_word_select(s.word("a", 8), 2, 3); },
         "error : invalid bit selection [2:3] of a word of width 8.\n"},
        {"zext shrinking", [](Words& s) { s.f.make_word_zext(s.word("a", 8), 4); },
         "error : invalid extension of a word of width 8 to width 4.\n"},
        {"sext shrinking", [](Words& s) { s.f.make_word_sext(s.word("a", 8), 7); },
         "error : invalid extension of a word of width 8 to width 7.\n"},
        {"concat too wide",
         [](Words& s) { s.f.make_word_concat(s.word("a", 40000), s.word("b", 40000)); },
         "error : invalid word width 80000 (the largest is 65535).\n"},
        {"constant base", [](Words& s) { s.f.make_word_constant("0x8_ff"); },
         "error : invalid word constant '0x8_ff'.\n"},
        {"constant digits", [](Words& s) { s.f.make_word_constant("0b8_102"); },
         "error : invalid word constant '0b8_102'.\n"},
        {"constant without width", [](Words& s) { s.f.make_word_constant("0h_ff"); },
         "error : invalid word constant '0h_ff'.\n"},
        {"constant without digits", [](Words& s) { s.f.make_word_constant("0h8"); },
         "error : invalid word constant '0h8'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Words is created inside the child, so each case starts from an empty formula and can
        // declare "a" again.
        auto r = test::run_in_child([&] {
            Words s;
            c.body(s);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
    }
}

// Direct evaluator of the word and Boolean terms the expansions use.
struct Evaluator {
    // Values of the variables, to be filled in before the first evaluation; at() throws for a
    // variable left out.
    std::map<const Term*, uint64_t> env;
    // Results already computed, which keeps shared subterms from being evaluated again. They hold
    // for one assignment only, so changing env afterwards would return stale values.
    std::map<const Term*, uint64_t> memo;

    // Shifting a 64-bit value by 64 is undefined, hence the separate case. mask(4) is 15, and
    // mask(0) is 0, which is why the Boolean cases below must not apply the mask.
    static uint64_t mask(unsigned w) { return w >= 64 ? ~0ull : (1ull << w) - 1; }

    uint64_t operator()(const Term* t) {
        auto it = memo.find(t);
        if (it != memo.end()) return it->second;
        // Evaluates a child on demand, so a case computes only the children it names.
        auto c = [&](unsigned i) { return (*this)(t->get_child(i)); };
        const uint64_t m = mask(t->get_width());
        uint64_t r = 0;
        switch (t->get_kind()) {
            case T::TERM_TRUE: r = 1; break;
            case T::TERM_FALSE: r = 0; break;
            case T::TERM_VARIABLE: r = env.at(t); break;
            case T::TERM_NUMBER: r = t->to_number()->get_num().get_ui(); break;
            case T::TERM_UNSIGNED: r = t->get_unsigned_val(); break;
            // The low bound is the shift and the term's own width supplies the mask, so the high
            // bound is not read. Bits [3:3] of 13 give (13 >> 3) & 1 = 1.
            case T::TERM_WORD_SELECT: r = (c(0) >> c(2)) & m; break;
            // Unsigned subtraction wraps, and the mask then cuts it to the width: -(3) on 4 bits
            // is 13.
            case T::TERM_WORD_NEG: r = (0 - c(0)) & m; break;
            case T::TERM_WORD_ADD: r = (c(0) + c(1)) & m; break;
            // A remainder by zero yields the dividend, as SMT-LIB defines it; the test also keeps
            // the C++ % from dividing by zero.
            case T::TERM_WORD_UREM: r = c(1) == 0 ? c(0) : c(0) % c(1); break;
            case T::TERM_EQUAL: r = c(0) == c(1); break;
            case T::TERM_AND: r = c(0) & c(1); break;
            case T::TERM_OR: r = c(0) | c(1); break;
            case T::TERM_NOT: r = !c(0); break;
            case T::TERM_ITE: r = c(0) ? c(1) : c(2); break;
            // An unknown kind fails the test but evaluation goes on with 0, so a wrong value may
            // be reported as well.
            default: ADD_FAILURE() << "unexpected kind " << t->get_kind();
        }
        memo[t] = r;
        return r;
    }
};

// Signed modulo with the sign of the divisor; s when t is 0.
uint64_t smod_reference(uint64_t s, uint64_t t, unsigned n) {
    // Reads v as two's complement: with n = 4, 13 has its top bit set and becomes 13 - 16 = -3.
    // Needs n from 1 to 62 so that both shifts stay in range.
    auto sgn = [n](uint64_t v) { return v >> (n - 1) ? int64_t(v) - (int64_t(1) << n) : int64_t(v); };
    if (t == 0) return s;
    const int64_t a = sgn(s), b = sgn(t);
    // C++ division truncates toward zero, so the remainder takes the sign of the dividend: -3 % 2
    // is -1.
    int64_t r = a % b;
    // Adding the divisor moves a nonzero remainder to the divisor's sign: -1 + 2 = 1 for -3 smod
    // 2. A zero remainder has no sign to correct and must stay 0.
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return uint64_t(r) & Evaluator::mask(n);
}

// Width 1 is the corner case where the only values are 0 and -1; width 4 covers 256 operand pairs.
TEST(WordConstructors, SignedModuloMatchesItsDefinitionExhaustively) {
    for (unsigned n : {1u, 4u}) {
        Words s;
        Term* a = s.word("s", int(n));
        Term* b = s.word("t", int(n));
        Term* m = s.f.make_word_smod(a, b);
        EXPECT_EQ(m->get_width(), n);
        for (uint64_t x = 0; x < (1u << n); ++x) {
            for (uint64_t y = 0; y < (1u << n); ++y) {
                // A fresh evaluator for each pair, because the memo of the previous pair would
                // hide the new operand values.
                Evaluator ev;
                ev.env[a] = x;
                ev.env[b] = y;
                EXPECT_EQ(ev(m), smod_reference(x, y, n)) << x << " smod " << y << " on " << n;
            }
        }
    }
    // The examples: -3 smod 2 = 1, -3 smod -2 = -1, 3 smod -2 = -1, 7 smod 2 = 1,
    // and the zero remainders that an unguarded expansion gets wrong.
    EXPECT_EQ(smod_reference(0b1101, 0b0010, 4), 0b0001u);
    EXPECT_EQ(smod_reference(0b1101, 0b1110, 4), 0b1111u);
    EXPECT_EQ(smod_reference(0b0011, 0b1110, 4), 0b1111u);
    EXPECT_EQ(smod_reference(0b0111, 0b0010, 4), 0b0001u);
    // Here -4 is divisible by 2. Adding the divisor merely because the operand signs differ would
    // give 2 instead of 0.
    EXPECT_EQ(smod_reference(0b1100, 0b0010, 4), 0u);
    EXPECT_EQ(smod_reference(0b0100, 0b1110, 4), 0u);
}

// Builds the same expansion in two separate formulas. Equal ids, not just equal texts, require
// both formulas to number the term alike. The operands are variables, and the outermost term is an
// if-then-else.
TEST(WordConstructors, SignedModuloOfConstantsIsDeterministic) {
    Words s1, s2;
    Term* m1 = s1.f.make_word_smod(s1.word("s", 8), s1.word("t", 8));
    Term* m2 = s2.f.make_word_smod(s2.word("s", 8), s2.word("t", 8));
    EXPECT_EQ(m1->to_str(), m2->to_str());
    EXPECT_EQ(m1->get_id(), m2->get_id());
    EXPECT_EQ(m1->get_kind(), T::TERM_ITE);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
