/*
 * Checks the arithmetic term constructors of a formula: what they fold, what they keep as a node,
 * the type they give the result and the errors they raise. Equal terms are one object within a
 * formula, so many checks compare pointers, while printed text shows the shape and argument order.
 * The accepted cases share one formula. A refused argument ends the process, so those cases run in
 * a child with a formula of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/formula.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using T = Term;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;

// A formula with two integer variables, a real, a boolean and an 8-bit word, which is enough to
// reach both the accepted and the refused argument types.
struct Arith {
    Formula f;
    Term *x, *y, *r, *p, *w;
    Arith() {
        DataType i(INT, 0), re(REAL, 0), b(SimpleDataType::TYPE_BOOLEAN, 0),
            w8(SimpleDataType::TYPE_WORD, 8);
        f.declare_variable("x", i);
        f.declare_variable("y", i);
        f.declare_variable("r", re);
        f.declare_variable("p", b);
        f.declare_variable("w", w8);
        // The order of these calls shows in the expected texts: a sum prints the variable made
        // later first, so x plus y gives "(y + x)". Swapping lines here changes them.
        x = f.make_variable("x");
        y = f.make_variable("y");
        r = f.make_variable("r");
        p = f.make_variable("p");
        w = f.make_variable("w");
    }
    Term* n(const char* text) { return f.make_number(text); }
};

// Numbers have a name space of their own: a declared symbol whose name is a
// number's text is neither taken over by the number nor found as it.
TEST(ArithmeticConstructors, NumbersNeverTakeADeclaredSymbol) {
    Formula f;
    DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0), integer(INT, 0);
    // The declared types differ from those the numbers have, boolean against integer and integer
    // against real, so a mix-up would show in the type as well.
    f.declare_variable("3", boolean);
    f.declare_variable("1/2", integer);
    for (const char* text : {"3", "1/2"}) {
        SCOPED_TRACE(text);
        Term* n = f.make_number(text);
        Term* v = f.make_variable(text);
        EXPECT_TRUE(n->is_number());
        // The type of a number comes from its value: 3 is an integer, 1/2 a real.
        EXPECT_EQ(n->get_output_type().get_class(), uint32_t(std::string(text) == "3" ? INT : REAL));
        EXPECT_EQ(v->get_kind(), T::TERM_VARIABLE);
        EXPECT_NE(n->get_symbol(), v->get_symbol());
        // A lookup by name must still find the declared symbol after the number with the same text
        // was made.
        EXPECT_EQ(f.get_symbol_table().find_symbol(text), v->get_symbol());
    }
}

TEST(ArithmeticConstructors, Rules) {
    Arith a;
    Formula& f = a.f;
    Term* x = a.x;
    Term* y = a.y;
    // The terms are built while the table is filled, all in one formula. The type follows the
    // folded value: 4/2 is the integer 2, and 1/2 + 1/2 is the integer 1. Division by a number
    // becomes a product with its reciprocal, so x / (-2/3) gives x * -3/2, which is real because
    // the factor is not whole. Two cases stay unfolded: 2 exp 3 does not become 8, and a double
    // negation keeps both signs.
    const struct {
        const char* name;
        Term* got;
        const char* want;
        SimpleDataType::type_t type;
    } rows[] = {
        {"6/4", a.n("6/4"), "3/2", REAL},
        {"4/2", a.n("4/2"), "2", INT},
        {"-0", a.n("-0"), "0", INT},
        {"decimal", a.n("-0.25"), "-1/4", REAL},
        {"rational value", f.make_number(mpq_class(7, 21)), "1/3", REAL},
        {"half plus half", f.make_plus(a.n("1/2"), a.n("1/2")), "1", INT},
        {"plus zero", f.make_plus(x, a.n("0")), "x", INT},
        {"zero plus", f.make_plus(a.n("0"), x), "x", INT},
        {"plus number second", f.make_plus(a.n("3"), x), "(x + 3)", INT},
        {"plus", f.make_plus(x, y), "(y + x)", INT},
        {"plus real", f.make_plus(x, a.r), "(r + x)", REAL},
        {"minus numbers", f.make_minus(a.n("5"), a.n("7")), "-2", INT},
        {"minus same", f.make_minus(x, x), "0", INT},
        {"zero minus", f.make_minus(a.n("0"), x), "-(x)", INT},
        {"minus zero", f.make_minus(x, a.n("0")), "x", INT},
        {"minus", f.make_minus(x, y), "(x - y)", INT},
        {"times numbers", f.make_times(a.n("2"), a.n("3/4")), "3/2", REAL},
        {"times zero", f.make_times(a.n("0"), x), "0", INT},
        {"times", f.make_times(a.n("3"), x), "(x * 3)", INT},
        {"times swapped", f.make_times(x, a.n("3")), "(x * 3)", INT},
        {"times real", f.make_times(a.r, a.n("3")), "(r * 3)", REAL},
        {"times half", f.make_times(x, a.n("1/2")), "(x * 1/2)", REAL},
        {"divide", f.make_divide(x, a.n("2")), "(x * 1/2)", REAL},
        {"divide numbers", f.make_divide(a.n("6"), a.n("4")), "3/2", REAL},
        {"divide by a fraction", f.make_divide(x, a.n("-2/3")), "(x * -3/2)", REAL},
        {"negate number", f.make_negate(a.n("5")), "-5", INT},
        {"negate negate", f.make_negate(f.make_negate(x)), "-(-(x))", INT},
        {"negate real", f.make_negate(a.r), "-(r)", REAL},
        {"exp", f.make_exp(a.n("2"), a.n("3")), "(2 exp 3)", INT},
        {"lt same", f.make_lt(x, x), "false", SimpleDataType::TYPE_BOOLEAN},
        {"leq same", f.make_leq(x, x), "true", SimpleDataType::TYPE_BOOLEAN},
        {"gt same", f.make_gt(x, x), "false", SimpleDataType::TYPE_BOOLEAN},
        {"geq same", f.make_geq(x, x), "true", SimpleDataType::TYPE_BOOLEAN},
        {"leq numbers", f.make_leq(a.n("3"), a.n("5")), "true", SimpleDataType::TYPE_BOOLEAN},
        {"gt equal numbers", f.make_gt(a.n("4"), a.n("8/2")), "false", SimpleDataType::TYPE_BOOLEAN},
        {"lt numbers", f.make_lt(a.n("-1/2"), a.n("-1/3")), "true", SimpleDataType::TYPE_BOOLEAN},
        {"geq numbers", f.make_geq(a.n("1/3"), a.n("1/2")), "false", SimpleDataType::TYPE_BOOLEAN},
        {"lt", f.make_lt(x, y), "(x < y)", SimpleDataType::TYPE_BOOLEAN},
        {"gt kept", f.make_gt(y, x), "(y > x)", SimpleDataType::TYPE_BOOLEAN},
        {"leq", f.make_leq(x, a.n("1")), "(x <= 1)", SimpleDataType::TYPE_BOOLEAN},
        {"geq", f.make_geq(a.n("1"), x), "(1 >= x)", SimpleDataType::TYPE_BOOLEAN},
        {"unsigned", f.make_unsigned(7), "7u", INT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got->to_str(), row.want);
        EXPECT_EQ(row.got->get_output_type().get_class(), uint32_t(row.type));
    }
    // One value, one term; its value is the canonical rational.
    EXPECT_EQ(a.n("6/4"), a.n("3/2"));
    // Decimal and fraction texts meet in the same term, since 1.5 and 6/4 both reduce to 3/2.
    EXPECT_EQ(a.n("1.5"), a.n("3/2"));
    EXPECT_EQ(*a.n("6/4")->to_number(), mpq_class(3, 2));
    // Going from a number to its symbol and back must give the same term, not a second one.
    EXPECT_EQ(f.make_number(a.n("3/2")->get_symbol()), a.n("3/2"));
    EXPECT_EQ(f.make_plus(a.n("3"), x), f.make_plus(x, a.n("3")));
    EXPECT_EQ(f.make_unsigned(7), f.make_unsigned(7));
    EXPECT_EQ(f.make_unsigned(7)->get_unsigned_val(), 7u);
    EXPECT_EQ(f.make_exp(a.n("2"), a.n("3"))->get_kind(), T::TERM_EXP);
    Term* diff = f.make_minus(x, y);
    // x - y compared with 0 becomes a comparison of x with y, whichever side the 0 is on.
    EXPECT_EQ(f.simplify_difference(diff, a.n("0"), T::TERM_EQUAL), f.make_equal(x, y));
    EXPECT_EQ(f.simplify_difference(a.n("0"), diff, T::TERM_NOT_EQUAL), f.make_not_equal(x, y));
    // nullptr tells the caller that no rewrite applies: here the other side is 1, and in the next
    // line the relation is neither equal nor not equal.
    EXPECT_EQ(f.simplify_difference(diff, a.n("1"), T::TERM_EQUAL), nullptr);
    EXPECT_EQ(f.simplify_difference(diff, a.n("0"), T::TERM_LT), nullptr);
}

TEST(ArithmeticConstructors, Errors) {
    const struct {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so a body can use
        // nothing but the Arith it is given.
        void (*body)(Arith&);
        const char* out;
    } cases[] = {
        {"boolean argument", [](Arith& a) { a.f.make_plus(a.x, a.p); },
         "error : numeric arguments required.\n"},
        {"word argument", [](Arith& a) { a.f.make_lt(a.w, a.x); },
         "error : numeric arguments required.\n"},
        {"negate boolean", [](Arith& a) { a.f.make_negate(a.p); },
         "error : numeric arguments required.\n"},
        {"nonlinear division", [](Arith& a) { a.f.make_divide(a.x, a.y); },
         "error : Nonlinear division not supported.\n"},
        {"number by variable", [](Arith& a) { a.f.make_divide(a.n("2"), a.y); },
         "error : Nonlinear division not supported.\n"},
        {"division by zero", [](Arith& a) { a.f.make_divide(a.x, a.n("0")); },
         "error : division by zero.\n"},
        {"number by zero", [](Arith& a) { a.f.make_divide(a.n("6"), a.n("0")); },
         "error : division by zero.\n"},
        {"nonlinear product", [](Arith& a) { a.f.make_times(a.x, a.y); },
         "error : Nonlinear multiplication not supported.\n"},
        // Number texts: a zero denominator is a division by zero, other
        // refused texts a user error too (never an exception).
        {"zero denominator", [](Arith& a) { a.n("1/0"); }, "error : division by zero.\n"},
        {"zero denominator, exponent", [](Arith& a) { a.n("-3/00e2"); }, "error : division by zero.\n"},
        {"letters", [](Arith& a) { a.n("abc"); }, "error : invalid number 'abc'.\n"},
        {"empty", [](Arith& a) { a.n(""); }, "error : invalid number ''.\n"},
        {"bad exponent", [](Arith& a) { a.n("1e5e5"); }, "error : invalid number '1e5e5'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error exits with status 255, which would end the whole test run if it happened in
        // this process. The child builds its own Arith, so a case leaves nothing behind for the
        // next.
        auto r = test::run_in_child([&] {
            Arith a;
            c.body(a);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        // The whole output is compared, so an extra message before or after the expected one fails
        // too.
        EXPECT_EQ(r.out, c.out);
    }
    // The length 4 keeps the null byte and the 3 behind it in the string. The literal is split
    // because "\03" would be read as one octal escape. The text must be refused as a whole, not
    // cut to a valid 12.
    auto r = test::run_in_child([] { Arith().f.make_number(std::string("12\0" "3", 4)); });
    EXPECT_EQ(r.status, 255);
    // The 31 characters are the 24 up to the opening quote, the 4 of the text, then the quote, the
    // full stop and the newline.
    EXPECT_EQ(r.out, std::string("error : invalid number '12\0" "3'.\n", 31));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
