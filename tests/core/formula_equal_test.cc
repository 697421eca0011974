/*
 * Checks the constructors for equalities, if-then-else, function applications, variables and array
 * terms, and the declarations they depend on. Decls supplies a formula with a fixed set of
 * variables, and the tests compare printed text, result types and term pointers. Expected texts
 * depend on the order in which terms are created. Fatal errors print a message and end the
 * process, so they are listed in tables of Fatal entries that run_fatal executes one by one, each
 * in a child process with a new Decls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formula.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using T = Term;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;
constexpr auto WORD = SimpleDataType::TYPE_WORD;

// Builds a function type from its sorts, the last one being the result: {INT, REAL} maps an
// integer to a real, and {BOOL} alone takes no arguments. Widths are fixed at 0, so types with
// word sorts are built by hand instead.
DataType fun(std::vector<SimpleDataType::type_t> sorts) {
    DataType t;
    for (auto s : sorts) t.add_type(s, 0);
    return t;
}

// Declares p, q (Boolean), x, y (integer), r (real), w, v (8-bit), u (16-bit).
struct Decls {
    Formula f;
    Term *p, *q, *x, *y, *r, *w, *v, *u;
    // Variables are made in the order p, q, x, y, r, w, v, u, and their ids rise in that order.
    // Symmetric terms put the larger id first, so the equality of x and y prints as (y = x);
    // reordering these lines changes the expected texts below.
    Decls() {
        DataType b(BOOL, 0), i(INT, 0), re(REAL, 0), w8(WORD, 8), w16(WORD, 16);
        f.declare_variable("p", b);
        f.declare_variable("q", b);
        f.declare_variable("x", i);
        f.declare_variable("y", i);
        f.declare_variable("r", re);
        f.declare_variable("w", w8);
        f.declare_variable("v", w8);
        f.declare_variable("u", w16);
        p = f.make_variable("p");
        q = f.make_variable("q");
        x = f.make_variable("x");
        y = f.make_variable("y");
        r = f.make_variable("r");
        w = f.make_variable("w");
        v = f.make_variable("v");
        u = f.make_variable("u");
    }
};

TEST(EqualityAndIte, Rules) {
    Decls d;
    Formula& f = d.f;
    Term* zero = f.make_number("0");
    // An equality between a difference and 0 is turned into an equality of the two operands. The
    // rows try x - y on both sides of 0, and against 1, where it stays as ((x - y) = 1).
    Term* minus = f.make_minus(d.x, d.y);
    Term* c = d.y;  // shorthand for the rows below
    // Three terms give three pairs, each a negated equality in the conjunction; r is real while x
    // and y are integers, a mix that equality accepts.
    std::vector<Term*> abc = {d.x, d.y, f.make_variable("r")};
    std::vector<Term*> one = {d.x};
    std::vector<Term*> none;
    // make_equal uses <-> for Booleans, while make_not_equal negates a plain = even for them. An
    // ITE with a constant branch turns into a conjunction or disjunction: condition p, then q,
    // else false gives (q & p). In (!(p) & q) the negation comes first, since !(p) was created
    // after q and has the larger id. Numbers compare by value, so 2 equals 4/2.
    const struct {
        const char* name;
        Term* got;
        const char* want;
    } rows[] = {
        {"equal booleans", f.make_equal(d.p, d.q), "(q <-> p)"},
        {"equal same boolean", f.make_equal(d.p, d.p), "true"},
        {"equal boolean false", f.make_equal(d.p, f.make_false()), "!(p)"},
        {"equal same", f.make_equal(d.x, d.x), "true"},
        {"equal", f.make_equal(d.x, d.y), "(y = x)"},
        {"equal words", f.make_equal(d.w, d.v), "(v = w)"},
        {"equal 2 and 4/2", f.make_equal(f.make_number("2"), f.make_number("4/2")), "true"},
        {"equal 1 and 2", f.make_equal(f.make_number("1"), f.make_number("2")), "false"},
        {"equal number second", f.make_equal(f.make_number("3"), d.x), "(x = 3)"},
        {"difference", f.make_equal(minus, zero), "(y = x)"},
        {"difference swapped", f.make_equal(zero, minus), "(y = x)"},
        {"difference other number", f.make_equal(minus, f.make_number("1")), "((x - y) = 1)"},
        {"not equal same", f.make_not_equal(d.x, d.x), "false"},
        {"not equal numbers", f.make_not_equal(f.make_number("1"), f.make_number("2")), "true"},
        {"not equal", f.make_not_equal(d.x, c), "!((y = x))"},
        {"not equal booleans", f.make_not_equal(d.p, d.q), "!((q = p))"},
        {"not equal difference", f.make_not_equal(zero, minus), "!((y = x))"},
        {"equality booleans", f.make_equality(d.p, d.q), "(q <-> p)"},
        {"equality", f.make_equality(d.x, d.y), "(y = x)"},
        {"distinct", f.make_distinct(abc), "(!((r = y)) & (!((r = x)) & !((y = x))))"},
        {"ite true", f.make_ite(f.make_true(), d.x, d.y), "x"},
        {"ite false", f.make_ite(f.make_false(), d.x, d.y), "y"},
        {"ite same branches", f.make_ite(d.p, d.x, d.x), "x"},
        {"ite then false", f.make_ite(d.p, f.make_false(), d.q), "(!(p) & q)"},
        {"ite then true", f.make_ite(d.p, f.make_true(), d.q), "(q | p)"},
        {"ite else false", f.make_ite(d.p, d.q, f.make_false()), "(q & p)"},
        {"ite else true", f.make_ite(d.p, d.q, f.make_true()), "(!(p) | q)"},
        {"ite", f.make_ite(d.p, d.x, d.y), "ITE(p, x, y)"},
        {"ite boolean", f.make_ite(d.p, d.q, f.make_not(d.q)), "ITE(p, q, !(q))"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.got, nullptr);
        EXPECT_EQ(row.got->to_str(), row.want);
    }
    // With fewer than two terms there is no pair to compare, and the result is a null pointer
    // rather than true.
    EXPECT_EQ(f.make_distinct(one), nullptr);
    EXPECT_EQ(f.make_distinct(none), nullptr);
    EXPECT_EQ(f.make_not_equal(d.x, d.y)->get_child(0)->get_kind(), T::TERM_EQUAL);
    // A null pointer means the rewrite does not apply: the first call asks for less-than, the
    // second has a variable where a difference is needed.
    EXPECT_EQ(f.simplify_difference(minus, zero, T::TERM_LT), nullptr);
    EXPECT_EQ(f.simplify_difference(d.x, zero, T::TERM_EQUAL), nullptr);
}

TEST(EqualityAndIte, ResultTypes) {
    Decls d;
    Formula& f = d.f;
    EXPECT_EQ(f.make_ite(d.p, d.x, d.y)->get_output_type(), SimpleDataType(INT, 0));
    // Mixed numeric branches widen to real: 1 is an integer and 5/2 is not.
    EXPECT_EQ(f.make_ite(d.p, f.make_number("1"), f.make_number("5/2"))->get_output_type(),
              SimpleDataType(REAL, 0));
    EXPECT_EQ(f.make_ite(d.p, d.x, d.r)->get_output_type(), SimpleDataType(REAL, 0));
    EXPECT_EQ(f.make_ite(d.p, d.w, d.v)->get_output_type(), SimpleDataType(WORD, 8));
    EXPECT_TRUE(f.make_ite(d.p, d.w, d.v)->is_term_ite());
}

TEST(FunctionsVariablesArrays, BuildAndCheck) {
    Decls d;
    Formula& f = d.f;
    DataType int_to_real = fun({INT, REAL});
    DataType real_to_real = fun({REAL, REAL});
    DataType nullary = fun({BOOL});
    f.declare_variable("f", int_to_real);
    f.declare_variable("g", real_to_real);
    std::vector<Term*> args = {d.x};
    Term* fx = f.make_UIF("f", args);
    EXPECT_EQ(fx->to_str(), "f(x)");
    EXPECT_EQ(fx->get_output_type(), SimpleDataType(REAL, 0));
    EXPECT_EQ(f.make_UIF("f", args), fx);
    EXPECT_EQ(f.make_UIF("g", args)->to_str(), "g(x)");  // integer for real accepted
    Symbol* c0 = f.get_symbol_table().add_symbol("c0", nullary, nullptr);
    std::vector<Term*> no_args;
    Term* app0 = f.make_UIF(c0, no_args);
    EXPECT_EQ(app0->to_str(), "c0()");
    EXPECT_EQ(app0->get_arity(), 0u);

    // The two added sorts are index and element. Both the read and the write below report the
    // element sort, word[8], as output type, so the type of a write does not reveal that it is an
    // array term.
    DataType arr(SimpleDataType::TYPE_ARRAY, 0);
    arr.add_type(INT, 0);
    arr.add_type(WORD, 8);
    f.declare_variable("a", arr);
    Term* a = f.make_variable("a");
    EXPECT_EQ(a->get_kind(), T::TERM_ARRAY_VAR);
    Term* rd = f.make_array_read(a, d.x);
    EXPECT_EQ(rd->to_str(), "read(a, x)");
    EXPECT_EQ(rd->get_output_type(), SimpleDataType(WORD, 8));
    Term* wr = f.make_array_write(a, d.x, d.w);
    EXPECT_EQ(wr->to_str(), "write(a, x, w)");
    EXPECT_EQ(wr->get_output_type(), SimpleDataType(WORD, 8));

    std::vector<std::string> consts = {"c1", "c2"};
    f.declare_constants(consts);
    EXPECT_EQ(f.make_variable("c1")->get_kind(), T::TERM_VARIABLE);
    EXPECT_EQ(f.make_variable("c1")->get_output_type(), SimpleDataType(SimpleDataType::TYPE_OBJECT, 0));
}

TEST(Declarations, RepeatsAndDefinitions) {
    Decls d;
    Formula& f = d.f;
    DataType i(INT, 0);
    f.declare_variable("x", i);  // the same declaration again
    DataType pred = fun({INT, INT, BOOL});
    f.declare_variable("lt2", pred);  // a Boolean result is allowed
    std::vector<std::string> names = {"m", "n"};
    f.declare_variables(names, i);
    EXPECT_EQ(f.make_variable("n")->get_output_type(), SimpleDataType(INT, 0));

    Term* t = f.make_and(d.p, d.q);
    // A define has no term of its own: looking up dd gives back the conjunction itself.
    f.declare_define("dd", t);
    EXPECT_EQ(f.make_variable("dd"), t);
    f.declare_define("dd", t);  // the same definition again
    Symbol* s = f.get_symbol_table().find_symbol("dd");
    EXPECT_TRUE(s->is_define());
    EXPECT_EQ(f.get_symbol_table().find_define_symbol(t), s);
    // An integer number may stand under a real type.
    DataType real(REAL, 0);
    // This holds for number terms; defining an integer variable such as x under a real type is a
    // fatal error, tested among the declaration errors.
    Term* five = f.make_number("5");
    f.declare_define("five", real, five);
    EXPECT_EQ(f.make_variable("five"), five);
}

// One failing call and the exact output expected from it. body is a plain function pointer, so its
// lambdas cannot capture and have to reach the formula and variables through the Decls argument.
struct Fatal {
    const char* name;
    void (*body)(Decls&);
    const char* out;
};

void run_fatal(const Fatal* cases, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const Fatal& c = cases[k];
        SCOPED_TRACE(c.name);
        // The Decls is made inside the child, so declarations of one case cannot clash with those
        // of another, such as the several cases that declare f.
        auto r = test::run_in_child([&] {
            Decls d;
            c.body(d);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(EqualityAndIte, Errors) {
    // The mismatch message prints the operands in call order, x === p or p === x, not in the id
    // order used for terms. In ITE the branch types are checked before anything is simplified: a
    // true condition would otherwise select x and hide the clash of integer and boolean. The
    // condition must be Boolean too, which has its own message.
    const Fatal cases[] = {
        {"integer = boolean", [](Decls& d) { d.f.make_equal(d.x, d.p); },
         "x === p\nerror : internal type mismatch.\n"},
        {"boolean != integer", [](Decls& d) { d.f.make_not_equal(d.p, d.x); },
         "p === x\nerror : internal type mismatch.\n"},
        {"word widths", [](Decls& d) { d.f.make_equal(d.w, d.u); },
         "w === u\nerror : internal type mismatch.\n"},
        {"ite integer boolean", [](Decls& d) { d.f.make_ite(d.p, d.x, d.q); },
         "error : types of then 'integer' and else 'boolean' arguments to ITE do not match.\n"},
        {"ite widths", [](Decls& d) { d.f.make_ite(d.p, d.w, d.u); },
         "error : types of then 'word[8]' and else 'word[16]' arguments to ITE do not match.\n"},
        {"ite checks types first", [](Decls& d) { d.f.make_ite(d.f.make_true(), d.x, d.q); },
         "error : types of then 'integer' and else 'boolean' arguments to ITE do not match.\n"},
        {"ite condition", [](Decls& d) { d.f.make_ite(d.x, d.x, d.y); },
         "error : boolean arguments required.\n"},
    };
    run_fatal(cases, sizeof(cases) / sizeof(cases[0]));
}

// A term shared 60 levels deep prints as a tree of 2^60 leaves; the
// mismatch message cuts each side after TERM_TEXT_LIMIT characters.
TEST(EqualityAndIte, MismatchMessageIsBoundedOnSharedTerms) {
    auto r = test::run_in_child([] {
        Decls d;
        Term* t = d.x;
        // Each round uses t twice, so one node is added per round while the printed form doubles.
        for (int i = 0; i < 60; ++i) t = d.f.make_plus(t, t);
        d.f.make_equal(t, d.p);
    });
    EXPECT_EQ(r.status, 255);
    const std::string tail = "... === p\nerror : internal type mismatch.\n";
    // Without this guard a short output would make the size subtraction below wrap around, since
    // sizes are unsigned.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // Only the left side is long enough to be cut; p is printed in full and is part of tail.
    EXPECT_EQ(r.out.size(), TERM_TEXT_LIMIT + tail.size());
}

TEST(FunctionsVariablesArrays, Errors) {
    const Fatal cases[] = {
        {"argument type",
         [](Decls& d) {
             DataType t = fun({INT, REAL});
             d.f.declare_variable("f", t);
             // An integer is accepted where a real is expected, but not the reverse.
             std::vector<Term*> a = {d.r};
             d.f.make_UIF("f", a);
         },
         "error : argument 1 to 'f' has wrong type 'real', expected 'integer'.\n"},
        {"argument count",
         [](Decls& d) {
             DataType t = fun({INT, REAL});
             d.f.declare_variable("f", t);
             // Two sorts mean one argument and a result, so two arguments are one too many.
             std::vector<Term*> a = {d.x, d.y};
             d.f.make_UIF("f", a);
         },
         "error : wrong number of arguments to 'f'.\n"},
        {"undeclared function",
         [](Decls& d) {
             std::vector<Term*> a;
             d.f.make_UIF("h", a);
         },
         "error : function 'h' undeclared.\n"},
        {"not a function",
         [](Decls& d) {
             std::vector<Term*> a;
             d.f.make_UIF("x", a);
         },
         "error : 'x' is not an UIF or UIP.\n"},
        {"undeclared variable", [](Decls& d) { d.f.make_variable("nothere"); },
         "error : variable/constant 'nothere' undeclared.\n"},
        {"function as variable",
         [](Decls& d) {
             DataType t = fun({INT, REAL});
             d.f.declare_variable("f", t);
             d.f.make_variable("f");
         },
         "error : 'f' is not a variable or constant.\n"},
        {"read of a write",
         [](Decls& d) {
             DataType arr(SimpleDataType::TYPE_ARRAY, 0);
             arr.add_type(INT, 0);
             arr.add_type(INT, 0);
             d.f.declare_variable("a", arr);
             Term* w = d.f.make_array_write(d.f.make_variable("a"), d.x, d.y);
             // Only an array variable can be read, so w, itself an array write, is refused.
             d.f.make_array_read(w, d.x);
         },
         "error : array read needs an array variable.\n"},
        {"write over a read",
         [](Decls& d) {
             Term* s = d.f.make_plus(d.x, d.y);
             d.f.make_array_write(s, d.x, d.y);
         },
         "error : array write needs an array variable.\n"},
    };
    run_fatal(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Declarations, Errors) {
    const Fatal cases[] = {
        {"redeclared with another type",
         [](Decls& d) {
             DataType re(REAL, 0);
             d.f.declare_variable("x", re);
         },
         "error : variable 'x' already declared.\n"},
        {"boolean argument",
         [](Decls& d) {
             // A Boolean may be the result, as in lt2, but not an argument.
             DataType t = fun({INT, BOOL, INT});
             d.f.declare_variable("f", t);
         },
         "error : function 'f' has a boolean argument.\n"},
        {"constant redeclared",
         [](Decls& d) {
             std::vector<std::string> n = {"c", "x"};
             d.f.declare_constants(n);
         },
         "error : constant 'x' already declared.\n"},
        {"define compound",
         [](Decls& d) {
             DataType t = fun({INT, INT});
             d.f.declare_define("dd", t, d.x);
         },
         "error : define 'dd' has compound type.\n"},
        {"define again with another term",
         [](Decls& d) {
             d.f.declare_define("dd", d.x);
             // Repeating a define is accepted only with the same term, and dd already stands for
             // x.
             d.f.declare_define("dd", d.y);
         },
         "error : defined symbol 'dd' is already declared.\n"},
        {"define over a variable",
         [](Decls& d) { d.f.declare_define("x", d.y); },
         "error : defined symbol 'x' is already declared.\n"},
        {"define type mismatch",
         [](Decls& d) {
             DataType b(BOOL, 0);
             d.f.declare_define("dd", b, d.x);
         },
         "error : type mismatch in definition of define 'dd'.\n"},
        {"define integer variable as real",
         [](Decls& d) {
             DataType re(REAL, 0);
             d.f.declare_define("dd", re, d.x);
         },
         "error : type mismatch in definition of define 'dd'.\n"},
    };
    run_fatal(cases, sizeof(cases) / sizeof(cases[0]));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
