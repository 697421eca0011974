/*
 * Checks single terms: the text they print, the predicates on their kind and type, how kind and id
 * share one machine word, and how nodes are allocated and released. Tests build terms through the
 * Formula of a shared fixture, where equal terms are stored once, and compare what they read back
 * with tables of expected values. Output written straight to stdout is produced in a child
 * process, so that the exact bytes can be compared. A few tests take bare nodes from
 * Term::allocate instead, and those must be handed back with Term::free, unless an insert into the
 * term bank has already released them.
 */
#include "core/term.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/formula.h"
#include "core/logger.h"
#include "core/symbol.h"
#include "support/child_process.h"
#include "support/test_scale.h"
#include "term_builders.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::app;
using test::bool_type;
using test::int_type;
using test::num;
using test::unsigned_leaf;
using test::var;
using test::word_type;
using T = Term;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto WORD = SimpleDataType::TYPE_WORD;

// Both added sorts are INT, matching the integer x and y that the read and write cases use with
// this array.
DataType array_type() {
    DataType t(SimpleDataType::TYPE_ARRAY, 0);
    t.add_type(INT, 0);
    t.add_type(INT, 0);
    return t;
}

// gtest builds a new one for each test, so no test sees terms of another. Members are initialized
// in declaration order, and f must stay first because the initializers below it call into it. The
// two suites are aliases of this type and so start from the same leaves.
struct Fixture : ::testing::Test {
    Formula f;
    Term* p = var(f, "p");
    Term* q = var(f, "q");
    Term* x = var(f, "x", int_type());
    Term* y = var(f, "y", int_type());
    Term* w = var(f, "w", word_type(8));
    Term* v = var(f, "v", word_type(8));
    Term* one = num(f, "1");
};

using TermPrint = Fixture;

// The expected text follows the stored operand order, which need not be the order of the call: 1 +
// x prints as x + 1, and p | q as q | p, while p -> q and w || v stay as given.
TEST_F(TermPrint, EveryPrintForm) {
    Term* arr = test::leaf(f, T::TERM_ARRAY_VAR, "arr", array_type());
    // The last sort added is the result, so these three INTs describe a function of two integers
    // with an integer result.
    DataType fun(INT, 0);
    fun.add_type(INT, 0);
    fun.add_type(INT, 0);
    const struct {
        Term* t;
        const char* text;
    } cases[] = {
        {f.make_binary_operator(T::TERM_PLUS, x, one, INT, 0), "(x + 1)"},
        {f.make_binary_operator(T::TERM_PLUS, one, x, INT, 0), "(x + 1)"},
        {f.make_binary_operator(T::TERM_IMPLIES, p, q, BOOL, 0), "(p -> q)"},
        {f.make_binary_operator(T::TERM_IFF, p, q, BOOL, 0), "(q <-> p)"},
        {f.make_binary_operator(T::TERM_OR, p, q, BOOL, 0), "(q | p)"},
        {f.make_binary_operator(T::TERM_WORD_OR, w, v, WORD, 8), "(w || v)"},
        {f.make_binary_operator(T::TERM_WORD_SLT, w, v, BOOL, 0), "(w ~< v)"},
        {f.make_binary_operator(T::TERM_WORD_CONCAT, w, v, WORD, 16), "(w :: v)"},
        {f.make_ternary_operator(T::TERM_ITE, p, x, y, INT, 0), "ITE(p, x, y)"},
        {f.make_ternary_operator(T::TERM_WORD_SELECT, w, unsigned_leaf(f, 7), unsigned_leaf(f, 0),
                                 WORD, 8),
         "(w)[7u:0u]"},
        {app(f, "g", DataType(INT, 0), {}), "g()"},
        {app(f, "h", fun, {x, y}), "h(x, y)"},
        {f.make_binary_operator(T::TERM_ARRAY_READ, arr, x, INT, 0), "read(arr, x)"},
        {f.make_ternary_operator(T::TERM_ARRAY_WRITE, arr, x, y, INT, 0), "write(arr, x, y)"},
        {f.make_not(p), "!(p)"},
        {f.make_unary_operator(T::TERM_NEGATE, x, INT, 0), "-(x)"},
        {f.make_unary_operator(T::TERM_WORD_ZEXT, w, WORD, 16), "zext(w)"},
        {f.make_unary_operator(T::TERM_WORD_SEXT, w, WORD, 16), "sext16(w)"},
        {f.make_unary_operator(T::TERM_WORD_NOT, w, WORD, 8), "~~(w)"},
        {f.make_unary_operator(T::TERM_WORD_POPCOUNT, w, WORD, 8), "popcount(w)"},
        {num(f, "1/2", DataType(SimpleDataType::TYPE_REAL, 0)), "1/2"},
        {num(f, "0d8_255", word_type(8)), "0d8_255"},
        {f.make_true(), "true"},
        {f.make_binary_operator(T::TERM_AND, f.make_not(p),
                                f.make_binary_operator(T::TERM_EQUAL, x, one, BOOL, 0), BOOL, 0),
         "((x = 1) & !(p))"},
    };
    // Both ways to text must agree. Streaming a Term* relies on its own operator<<; without that
    // overload the standard one would print the address.
    for (const auto& c : cases) {
        EXPECT_EQ(c.t->to_str(), c.text);
        std::ostringstream os;
        os << c.t;
        EXPECT_EQ(os.str(), c.text);
    }
    // A node of kind 0 that never enters the formula's term bank, hence the explicit free.
    Term* bare = Term::allocate(static_cast<T::nodetype_t>(0));
    EXPECT_EQ(bare->to_str(), "?");
    Term::free(bare);
}

TEST_F(TermPrint, ModuloPrintsUnsupportedWithoutLogging) {
    Term* smod = f.make_binary_operator(T::TERM_WORD_SMOD, w, v, WORD, 8);
    // The term is printed into a string first, so anything logged meanwhile would reach stdout
    // ahead of the text and break the exact match below. The bar marks where the text ends.
    auto r = test::run_in_child([&] {
        std::ostringstream os;
        os << smod;
        std::cout << os.str() << "|";
    });
    EXPECT_EQ(r.out, "(w unsupported v)|");
    // Asked directly, the operator text logs the kind code on a line of its own.
    r = test::run_in_child([&] { std::cout << term_op_symbol(smod) << "|"; });
    // The 32 is the numeric value of the node kind, so renumbering the kinds changes this
    // expectation.
    EXPECT_EQ(r.out, "32\nunsupported|");
    EXPECT_STREQ(term_op_symbol(x), "x");
    EXPECT_STREQ(term_op_symbol(f.make_true()), "true");
}

TEST_F(TermPrint, LoggerShowsTermsOnlyAtItsVerbosity) {
    Term* t = f.make_binary_operator(T::TERM_AND, p, q, BOOL, 0);
    // The message at level 1 must vanish as a whole, its term and line end included; a stray
    // newline would already fail the comparison.
    auto r = test::run_in_child([&] {
        the_logger() << loglevel(1) << "hidden " << t << EndLog;
        the_logger() << loglevel(0) << "shown " << t << EndLog;
    });
    EXPECT_EQ(r.out, "shown (q & p)\n");
}

TEST_F(TermPrint, DeepChainPrintsWithoutRecursion) {
    Term* chain = q;
    const int depth = test::deep(1000000);
    // Each step nests the chain on the left, so a printer that called itself for each operand
    // would need a stack frame per level.
    for (int i = 0; i < depth; ++i) chain = f.make_implies(chain, p);
    const std::string s = chain->to_str();
    // The innermost q is one character, and each level adds an opening parenthesis and the six
    // characters of " -> p)". Depth 2 gives ((q -> p) -> p), which is 1 + 7 * 2 = 15.
    ASSERT_EQ(s.size(), 1u + 7u * depth);
    EXPECT_EQ(s.substr(0, 3), "(((");
    EXPECT_EQ(s.substr(s.size() - 12), " -> p) -> p)");
}

using TermNode = Fixture;

TEST_F(TermNode, Predicates) {
    Term* bool_ite = f.make_ternary_operator(T::TERM_ITE, p, p, q, BOOL, 0);
    Term* int_ite = f.make_ternary_operator(T::TERM_ITE, p, x, y, INT, 0);
    Term* obj = var(f, "o", DataType(SimpleDataType::TYPE_OBJECT, 0));
    DataType pred(WORD, 8);
    pred.add_type(BOOL, 0);
    Term* word_app = app(f, "pw", pred, {w});
    Term* nullary = app(f, "pn", bool_type(), {});
    struct Row {
        const char* name;
        Term* t;
        bool bool_op, term_ite, bool_ite, atom, word_atom, arith, symmetric;
        unsigned arity;
    };
    // The flags follow the order of the fields in Row. Some results are easy to guess wrong: an
    // integer ITE still counts as a Boolean operator, word and object variables count as
    // arithmetic while word addition does not, and an integer equality is an atom but not
    // arithmetic, unlike x < y.
    const Row rows[] = {
        {"bool ite", bool_ite, true, false, true, false, false, false, false, 3},
        {"int ite", int_ite, true, true, false, false, false, false, false, 3},
        {"bool var", p, false, false, false, true, false, false, false, 0},
        {"word var", w, false, false, false, false, false, true, false, 0},
        {"object var", obj, false, false, false, false, false, true, false, 0},
        {"true", f.make_true(), false, false, false, true, false, false, false, 0},
        {"not", f.make_not(p), true, false, false, false, false, false, false, 1},
        {"word eq", f.make_binary_operator(T::TERM_EQUAL, w, v, BOOL, 0), false, false, false,
         true, true, false, true, 2},
        {"int eq", f.make_binary_operator(T::TERM_EQUAL, x, y, BOOL, 0), false, false, false, true,
         false, false, true, 2},
        {"word pred", word_app, false, false, false, true, true, false, false, 1},
        {"nullary pred", nullary, false, false, false, true, false, false, false, 0},
        {"lt", f.make_binary_operator(T::TERM_LT, x, y, BOOL, 0), false, false, false, true,
         false, true, false, 2},
        {"word ult", f.make_binary_operator(T::TERM_WORD_ULT, w, v, BOOL, 0), false, false,
         false, true, true, false, false, 2},
        {"plus", f.make_binary_operator(T::TERM_PLUS, x, y, INT, 0), false, false, false, false,
         false, true, true, 2},
        {"word add", f.make_binary_operator(T::TERM_WORD_ADD, w, v, WORD, 8), false, false,
         false, false, false, false, false, 2},
        {"number", one, false, false, false, false, false, true, false, 0},
        {"unsigned", unsigned_leaf(f, 3), false, false, false, false, false, true, false, 0},
        {"nand", f.make_binary_operator(T::TERM_NAND, p, q, BOOL, 0), true, false, false, false,
         false, false, true, 2},
    };
    for (const Row& r : rows) {
        // All rows share the same checks, so the name is what tells which row failed.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.t->is_boolean_operator(), r.bool_op);
        EXPECT_EQ(r.t->is_term_ite(), r.term_ite);
        EXPECT_EQ(r.t->is_bool_ite(), r.bool_ite);
        EXPECT_EQ(r.t->is_atom(), r.atom);
        EXPECT_EQ(r.t->is_word_atom(), r.word_atom);
        EXPECT_EQ(r.t->is_arithmetic(), r.arith);
        EXPECT_EQ(r.t->is_symmetric(), r.symmetric);
        EXPECT_EQ(r.t->get_arity(), r.arity);
    }
}

TEST_F(TermNode, KindIdWordAndTypes) {
    Term* t = f.make_binary_operator(T::TERM_AND, p, q, BOOL, 0);
    // The first 32 bits of a term hold the kind in the low 6 bits and the id in the 26 above. Kind
    // 3 with id 5 would read 5 * 64 + 3 = 323. A member or virtual table pointer placed before
    // that word would break this, as would a kind above 63.
    const auto* words = reinterpret_cast<const uint32_t*>(t);
    EXPECT_EQ(words[0] & 0x3f, uint32_t(T::TERM_AND));
    EXPECT_EQ(words[0] >> 6, t->get_id());
    EXPECT_NE(t->get_id(), 0u);

    Term* half = num(f, "1/2", DataType(SimpleDataType::TYPE_REAL, 0));
    EXPECT_EQ(one->get_output_type(), SimpleDataType(INT, 0));
    EXPECT_EQ(half->get_output_type(), SimpleDataType(SimpleDataType::TYPE_REAL, 0));
    EXPECT_EQ(w->get_width(), 8u);
    EXPECT_EQ(f.make_unary_operator(T::TERM_WORD_ZEXT, w, WORD, 32)->get_width(), 32u);

    // The type word of Boolean operators and leaves is not settable.
    Term* fresh = Term::allocate(T::TERM_AND);
    fresh->set_output_type(SimpleDataType(INT, 0));
    EXPECT_EQ(fresh->get_output_type(), SimpleDataType(BOOL, 0));
    Term::free(fresh);
    Term* leaf = Term::allocate(T::TERM_VARIABLE);
    // The leaf borrows the symbol of x, and its type comes from there: the WORD type set next is
    // ignored and INT is still reported.
    leaf->set_symbol_ptr(x->get_symbol());
    leaf->set_output_type(SimpleDataType(WORD, 4));
    EXPECT_EQ(leaf->get_output_type(), SimpleDataType(INT, 0));
    EXPECT_EQ(leaf->get_symbol(), x->get_symbol());
    Term::free(leaf);
    EXPECT_EQ(t->get_symbol(), nullptr);
}

TEST_F(TermNode, PoolElementOfAReleasedDuplicateIsReusedFirst) {
    Term* kept = f.make_binary_operator(T::TERM_AND, p, q, BOOL, 0);
    Term* dup = Term::allocate(T::TERM_AND);
    // The children are set by hand, without the ordering a make call applies, so they are given as
    // the stored node prints them: q first, then p.
    dup->set_child(0, q);
    dup->set_child(1, p);
    // The bank answers with the node it already has and releases the offered one. From here dup is
    // only an address to compare with, until the allocation below hands the same element out again
    // as an OR node, which is what the final free returns.
    EXPECT_EQ(f.get_term_bank().insert(dup), kept);
    EXPECT_EQ(Term::allocate(T::TERM_OR), dup);  // same pool (bin), free list first
    Term::free(dup);
}

TEST_F(TermNode, ReleasingLeavesFreesTheirRecordsOnly) {
    // Duplicate offers of leaves with values and argument arrays: the
    // sanitizer build checks that the offers' records are released and that
    // the argument terms are not.
    DataType fun(INT, 0);
    // With the INT above this makes ten sorts, nine arguments and the result.
    for (int n = 0; n < 9; ++n) fun.add_type(INT, 0);
    std::vector<Term*> args(9, x);
    // The first round creates the leaves, and the later rounds offer equal ones again.
    for (int i = 0; i < 3; ++i) {
        Term* a = app(f, "wide", fun, args);
        EXPECT_EQ(a->get_arity(), 9u);
        EXPECT_EQ(a->get_child(8), x);
        // The value is above 2147483647, so it would not survive being held as a signed 32-bit
        // integer.
        EXPECT_EQ(unsigned_leaf(f, 4000000000u)->get_unsigned_val(), 4000000000u);
        EXPECT_EQ(*num(f, "12")->to_number(), 12);
    }
    // Reading x once more touches its memory, which would show if releasing an argument array had
    // also released the terms in it.
    EXPECT_EQ(x->to_str(), "x");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
