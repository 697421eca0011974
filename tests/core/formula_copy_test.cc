/*
 * Checks how terms are rebuilt with new arguments and how they are copied from one Formula into
 * another. The rebuild tests stay inside one formula and contrast a variant that simplifies with
 * one that keeps the node as it is. The copy tests build a term in a source formula, pass it to
 * make_copy_from of a target, and compare text, types, ids and pointers; an equal pointer means
 * the target shares the term. Errors end the process, so those cases run in a child whose status
 * and output are compared.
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
constexpr auto WORD = SimpleDataType::TYPE_WORD;

// The name has to be declared before make_variable, which ends the process for an unknown name.
Term* declared(Formula& f, const std::string& name, DataType type) {
    f.declare_variable(name, type);
    return f.make_variable(name);
}

TEST(Rebuild, SimplifyTermWithArguments) {
    Formula f;
    Term* p = declared(f, "p", DataType(BOOL, 0));
    Term* q = declared(f, "q", DataType(BOOL, 0));
    Term* x = declared(f, "x", DataType(INT, 0));
    Term* y = declared(f, "y", DataType(INT, 0));
    Term* a = declared(f, "a", DataType(WORD, 8));
    Term* b = declared(f, "b", DataType(WORD, 8));
    Term* three = f.make_number("3");
    Term* two = f.make_number("2");
    using Args = std::vector<Term*>;
    struct Row {
        const char* name;
        Term* t;
        Args args;
        const char* want;
    };
    // The result follows the new arguments: and(p, q) rebuilt with p and true is p, and a negation
    // rebuilt over !(q) collapses to q. Some kinds are left alone even where a value is evident:
    // (x != x) does not become false, and (2 exp 3) does not become 8. Leaves take an empty list.
    const Row rows[] = {
        {"and with true", f.make_and(p, q), {p, f.make_true()}, "p"},
        {"or of equal", f.make_or(p, q), {p, p}, "p"},
        {"times", f.make_times(y, two), {x, three}, "(x * 3)"},
        {"not", f.make_not(p), {f.make_not(q)}, "q"},
        {"equal of numbers", f.make_equal(x, y), {three, three}, "true"},
        {"not-equal node stays", f.make_binary_operator(T::TERM_NOT_EQUAL, x, y, BOOL, 0), {x, x},
         "(x != x)"},
        {"exp stays", f.make_exp(x, y), {two, three}, "(2 exp 3)"},
        {"sle", f.make_binary_operator(T::TERM_WORD_SLE, a, b, BOOL, 0), {a, b}, "!((b ~< a))"},
        {"zext", f.make_word_zext(declared(f, "c", DataType(WORD, 4)), 32), {a}, "zext(a)"},
        {"select", f.make_word_select(a, 3, 1), {b, f.make_unsigned(7), f.make_unsigned(4)},
         "(b)[7u:4u]"},
        {"ite", f.make_ite(p, x, y), {f.make_true(), x, y}, "x"},
        {"number", three, {}, "3"},
        {"variable", x, {}, "x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Args args = r.args;
        EXPECT_EQ(f.simplify_term_with_arguments(r.t, args)->to_str(), r.want);
    }
    Term* zext = f.make_word_zext(a, 32);
    // The 32-bit result width comes from the node being rebuilt, since b itself has only 8 bits.
    Args wide = {b};
    EXPECT_EQ(f.simplify_term_with_arguments(zext, wide)->get_width(), 32u);
    // A function type without arguments is a lone result sort, so c0 is put into the symbol table
    // directly and applied through its Symbol. Rebuilding with an empty list must return the same
    // application.
    Symbol* c0 = f.get_symbol_table().add_symbol("c0", DataType(INT, 0), nullptr);
    Args none;
    Term* app0 = f.make_UIF(c0, none);
    EXPECT_EQ(f.simplify_term_with_arguments(app0, none), app0);
}

TEST(Rebuild, CopyTermWithArgumentsDoesNotSimplify) {
    Formula f;
    Term* p = declared(f, "p", DataType(BOOL, 0));
    Term* q = declared(f, "q", DataType(BOOL, 0));
    Term* x = declared(f, "x", DataType(INT, 0));
    // Equal arguments would let a simplifying variant return p; here the AND node has to survive.
    std::vector<Term*> same = {p, p};
    Term* t = f.copy_term_with_arguments(f.make_and(p, q), same);
    EXPECT_EQ(t->get_kind(), T::TERM_AND);
    EXPECT_EQ(t->to_str(), "(p & p)");
    std::vector<Term*> none;
    EXPECT_EQ(f.copy_term_with_arguments(x, none), x);
    // The last sort added is the result and those before it are the arguments, so f takes two
    // integers and returns an integer.
    DataType ft(INT, 0);
    ft.add_type(INT, 0);
    ft.add_type(INT, 0);
    f.declare_variable("f", ft);
    std::vector<Term*> xy = {x, f.make_number("1")};
    Term* fx1 = f.make_UIF("f", xy);
    std::vector<Term*> swapped = {f.make_number("1"), x};
    Term* f1x = f.copy_term_with_arguments(fx1, swapped);
    EXPECT_EQ(f1x->to_str(), "f(1, x)");
    // Rebuilding with the arguments it already has finds the existing term instead of making a
    // second one.
    EXPECT_EQ(f.copy_term_with_arguments(fx1, xy), fx1);
    EXPECT_EQ(f1x->get_output_type(), SimpleDataType(INT, 0));

    auto r = test::run_in_child([&] {
        std::vector<Term*> one = {p};
        f.simplify_term_with_arguments(f.make_and(p, q), one);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : wrong number of arguments to rebuild a term of arity 2.\n");
}

TEST(CopyFrom, DeclaresSharesAndReuses) {
    Formula src;
    Term* x = declared(src, "x", DataType(INT, 0));
    Term* t = src.make_plus(x, src.make_number("1"));
    Formula dst;
    Term* c = dst.make_copy_from(&src, t);
    EXPECT_EQ(c->to_str(), "(x + 1)");
    Symbol* sx = dst.get_symbol_table().find_symbol("x");
    ASSERT_NE(sx, nullptr);
    EXPECT_EQ(*sx->get_type(), DataType(INT, 0));
    EXPECT_EQ(dst.make_copy_from(&src, t), c);
    EXPECT_EQ(c->get_child(0), dst.make_variable("x"));

    // A target that declares x with the same type shares it.
    Formula same;
    Term* sx2 = declared(same, "x", DataType(INT, 0));
    EXPECT_EQ(same.make_copy_from(&src, t)->get_child(0), sx2);

    // Another type ends the process.
    auto r = test::run_in_child([&] {
        // x is real here but integer in src, and a name can have just one type in a formula.
        Formula other;
        declared(other, "x", DataType(SimpleDataType::TYPE_REAL, 0));
        other.make_copy_from(&src, t);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : variable 'x' already declared.\n");
}

TEST(CopyFrom, EveryKindFollowsTheTargetsConstructors) {
    Formula src;
    Term* p = declared(src, "p", DataType(BOOL, 0));
    Term* q = declared(src, "q", DataType(BOOL, 0));
    Term* x = declared(src, "x", DataType(INT, 0));
    Term* v = declared(src, "v", DataType(WORD, 8));
    Term* u = declared(src, "u", DataType(WORD, 8));
    DataType ft(INT, 0);
    ft.add_type(WORD, 8);
    ft.add_type(BOOL, 0);
    src.declare_variable("g", ft);
    std::vector<Term*> gargs = {x, v};
    Symbol* k0 = src.get_symbol_table().add_symbol("k0", DataType(INT, 0), nullptr);
    std::vector<Term*> none;
    // Some kinds reach the target in another shape than they were asked for: x != 2 becomes !((x =
    // 2)), x / 3 becomes x times 1/3, and v <= u on signed words becomes !((u ~< v)). The order
    // matters, because entries 0, 1 and the last are also picked by position below.
    const std::vector<Term*> terms = {
        src.make_nand(p, q),
        src.make_word_constant("0d8_7"),
        src.make_word_sext(v, 16),
        src.make_word_select(v, 5, 2),
        src.make_UIF("g", gargs),
        src.make_UIF(k0, none),
        src.make_ite(p, src.make_word_concat(v, u), src.make_word_concat(u, v)),
        src.make_binary_operator(T::TERM_NOT_EQUAL, x, src.make_number("2"), BOOL, 0),
        src.make_lt(src.make_divide(x, src.make_number("3")), src.make_negate(x)),
        src.make_word_sle(v, u),
        src.make_binary_operator(T::TERM_WORD_SMOD, v, u, WORD, 8),
    };
    Formula plain;
    Formula expanding;
    expanding.set_expand_connectives(true);
    const std::vector<std::string> want = {
        "(q nand p)",
        "0d8_7",
        "sext16(v)",
        "(v)[5u:2u]",
        "g(x, v)",
        "k0()",
        "ITE(p, (v :: u), (u :: v))",
        "!((x = 2))",
        "((x * 1/3) < -(x))",
        "!((u ~< v))",
    };
    // want has ten entries and terms has eleven; the signed modulo term at the end is checked
    // separately.
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i]);
        EXPECT_EQ(plain.make_copy_from(&src, terms[i])->to_str(), want[i]);
    }
    EXPECT_EQ(expanding.make_copy_from(&src, terms[0])->to_str(), "(!(q) | !(p))");
    EXPECT_EQ(plain.make_copy_from(&src, terms[1])->get_output_type(), SimpleDataType(WORD, 8));
    // A modulo node is expanded into the target's signed-modulo term.
    Term* smod = plain.make_copy_from(&src, terms.back());
    EXPECT_EQ(smod->get_kind(), T::TERM_ITE);
    EXPECT_EQ(smod, plain.make_word_smod(plain.make_variable("v"), plain.make_variable("u")));
}

// Word constants that the text form leaves unreduced or writes with a
// leading zero keep their text and value in the copy.
TEST(CopyFrom, WordConstantsKeepTheirText) {
    Formula src;
    Formula dst;
    // 0d8_300 lies above 255, the largest value of 8 bits, and 0d08_1 has a padded width; a copy
    // rebuilt from value and width alone would lose such spellings.
    for (const char* text : {"0d8_300", "0d08_1", "0h8_ff", "0b4_0101"}) {
        SCOPED_TRACE(text);
        Term* c = src.make_word_constant(text);
        Term* copy = dst.make_copy_from(&src, c);
        EXPECT_EQ(copy->to_str(), c->to_str());
        EXPECT_EQ(*copy->to_number(), *c->to_number());
        EXPECT_EQ(copy->get_output_type(), c->get_output_type());
        EXPECT_EQ(copy, dst.make_word_constant(text));
    }
}

TEST(CopyFrom, CreationOrderOfTheWalk) {
    Formula src;
    Term* a = declared(src, "a", DataType(INT, 0));
    Term* b = declared(src, "b", DataType(INT, 0));
    Term* t = src.make_minus(a, b);
    Formula dst;
    Term* c = dst.make_copy_from(&src, t);
    // Both children are pushed; the last (b) is on top and copied first.
    EXPECT_EQ(dst.make_variable("b")->get_id(), 1u);
    EXPECT_EQ(dst.make_variable("a")->get_id(), 2u);
    EXPECT_EQ(c->get_id(), 3u);
    EXPECT_EQ(dst.get_symbol_table().find_symbol("b")->get_id(), 1u);
}

TEST(CopyFrom, DeepChainsAndSharedDags) {
    Formula src;
    Term* p = declared(src, "p", DataType(BOOL, 0));
    Term* q = declared(src, "q", DataType(BOOL, 0));
    Term* chain = q;
    // The nesting is 100000 levels deep on the left, more than a walk with one call frame per
    // level could count on.
    for (int i = 0; i < 100000; ++i) chain = src.make_implies(chain, p);
    // Each level uses the previous one twice: 2^2000 paths, 4000 nodes.
    Term* shared = p;
    for (int i = 0; i < 2000; ++i) shared = src.make_xor(shared, src.make_not(shared));
    Formula dst;
    Term* c = dst.make_copy_from(&src, chain);
    EXPECT_EQ(c->to_str(), chain->to_str());
    // Measured after the first copy, which already brought p over, so the difference is 2000
    // negations plus 2000 xor terms.
    const size_t before = dst.get_term_bank().size();
    Term* s = dst.make_copy_from(&src, shared);
    EXPECT_EQ(dst.get_term_bank().size() - before, 4000u);  // each shared node once
    EXPECT_EQ(s->get_kind(), T::TERM_XOR);
}

TEST(CopyFrom, ArrayTermsAreRefused) {
    Formula src;
    // An array type is the array class followed by the index and element sorts, here both integer.
    DataType arr(SimpleDataType::TYPE_ARRAY, 0);
    arr.add_type(INT, 0);
    arr.add_type(INT, 0);
    src.declare_variable("m", arr);
    Term* x = declared(src, "x", DataType(INT, 0));
    Term* rd = src.make_array_read(src.make_variable("m"), x);
    auto r = test::run_in_child([&] {
        Formula dst;
        dst.make_copy_from(&src, rd);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : copying array terms is not supported.\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
