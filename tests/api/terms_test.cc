// Term construction and inspection through the C API: every constructor
// against the Formula constructor it forwards to (with the atom hook and
// the preprocessing flags), every node test against every node kind, the
// bit-vector checks, declarations, numbers, copying and rebuilding.
#include <fstream>
#include <functional>
#include <iterator>

#include "api_kit.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

using K = Term::nodetype_t;
using S = SimpleDataType;
using Flag = bool api::PreprocessFlags::*;

// An environment with symbols of every sort.
struct Fixture : ApiEnv {
    // Members are built in declaration order, after the ApiEnv base that var() needs. The order
    // shows in the term ids: a test below expects the id of p to be less than that of x, so keep
    // the Booleans first.
    qorv_term p = var("p"), q = var("q");
    qorv_term x = var("x", QORV_INT), y = var("y", QORV_INT), r = var("r", QORV_REAL);
    // A word sort is coded as QORV_BV plus its width. w and v share width 8 so that they can be
    // combined, while u has width 16 and serves as the mismatched operand.
    qorv_term w = var("w", QORV_BV + 8), v = var("v", QORV_BV + 8), u = var("u", QORV_BV + 16);
    // The lambda runs on the spot because the declaration call takes a pointer to argument sorts,
    // and a member initializer has no other place for that local array. The array is gone once the
    // lambda returns.
    qorv_decl fd = [this] {
        qorv_type arg = QORV_INT;
        return qorv_declare_uif(e, "f", QORV_INT, 1, &arg);
    }();
    // Uses fd and x, so it has to stay below both. The address of x serves as an argument array of
    // length one.
    qorv_term fx = qorv_make_uif(e, fd, &x);
    // The same formula the environment builds into. Expected terms are made through it directly,
    // which is what lets the tests compare node pointers with the results of the C API.
    Formula& fm = *env().formula;
    // Passes an atom through the environment's hook. Expected equalities and orderings need this
    // step to match what the API returns; word comparisons, connectives and arithmetic terms are
    // expected without it.
    Term* canon(Term* t) { return env().canonize_atom(t); }
};

// One constructor call made in two ways on the same fixture. The results are compared as pointers,
// so a row relies on the formula returning the same node when the same term is built twice.
struct ConstructorRow {
    const char* name;
    std::function<qorv_term(Fixture&)> api;
    std::function<Term*(Fixture&)> expected;
    // A pointer to a member, so the loop can read the same flag from the earlier copy, the
    // environment and its shared part.
    Flag flag;  // the flag the call raises, or null
};

// Walks a table in which each row runs on a fixture of its own, then checks both the returned node
// and which flags the calls switched on.
TEST(Terms, EveryConstructorForwardsToTheFormula) {
    const Flag pur = &api::PreprocessFlags::purification;
    const Flag ite = &api::PreprocessFlags::ite_removal;
    // Some rows pin down details that are easy to miss. The API's ugt, ugeq and sgt are expected
    // as ult, ule and slt with the operands swapped, while sgeq is expected as word_sge with the
    // operands in place. An application f(x) raises purification under gt, plus and negate but not
    // under equal, and ite raises its flag for integer branches but not for Boolean ones.
    const std::vector<ConstructorRow> rows = {
        {"true", [](Fixture& s) { return qorv_make_true(s.e); }, [](Fixture& s) { return s.fm.make_true(); }, nullptr},
        {"false", [](Fixture& s) { return qorv_make_false(s.e); }, [](Fixture& s) { return s.fm.make_false(); }, nullptr},
        {"and", [](Fixture& s) { return qorv_make_and(s.e, s.p, s.q); }, [](Fixture& s) { return s.fm.make_and(T(s.p), T(s.q)); }, nullptr},
        {"or", [](Fixture& s) { return qorv_make_or(s.e, s.p, s.q); }, [](Fixture& s) { return s.fm.make_or(T(s.p), T(s.q)); }, nullptr},
        {"not", [](Fixture& s) { return qorv_make_not(s.e, s.p); }, [](Fixture& s) { return s.fm.make_not(T(s.p)); }, nullptr},
        {"iff", [](Fixture& s) { return qorv_make_iff(s.e, s.p, s.q); }, [](Fixture& s) { return s.fm.make_iff(T(s.p), T(s.q)); }, nullptr},
        {"implies", [](Fixture& s) { return qorv_make_implies(s.e, s.p, s.q); }, [](Fixture& s) { return s.fm.make_implies(T(s.p), T(s.q)); }, nullptr},
        {"xor", [](Fixture& s) { return qorv_make_xor(s.e, s.p, s.q); }, [](Fixture& s) { return s.fm.make_xor(T(s.p), T(s.q)); }, nullptr},
        {"equal", [](Fixture& s) { return qorv_make_equal(s.e, s.x, s.r); }, [](Fixture& s) { return s.canon(s.fm.make_equal(T(s.x), T(s.r))); }, nullptr},
        {"equal f(x)", [](Fixture& s) { return qorv_make_equal(s.e, s.fx, s.y); }, [](Fixture& s) { return s.canon(s.fm.make_equal(T(s.fx), T(s.y))); }, nullptr},
        {"lt", [](Fixture& s) { return qorv_make_lt(s.e, s.x, s.y); }, [](Fixture& s) { return s.canon(s.fm.make_lt(T(s.x), T(s.y))); }, nullptr},
        {"leq", [](Fixture& s) { return qorv_make_leq(s.e, s.x, s.r); }, [](Fixture& s) { return s.canon(s.fm.make_leq(T(s.x), T(s.r))); }, nullptr},
        {"gt f(x)", [](Fixture& s) { return qorv_make_gt(s.e, s.fx, s.y); }, [](Fixture& s) { return s.canon(s.fm.make_gt(T(s.fx), T(s.y))); }, pur},
        {"geq", [](Fixture& s) { return qorv_make_geq(s.e, s.x, s.y); }, [](Fixture& s) { return s.canon(s.fm.make_geq(T(s.x), T(s.y))); }, nullptr},
        {"numerals fold", [](Fixture& s) { return qorv_make_lt(s.e, s.num("1"), s.num("2")); }, [](Fixture& s) { return s.fm.make_true(); }, nullptr},
        {"plus", [](Fixture& s) { return qorv_make_plus(s.e, s.x, s.num("1")); }, [](Fixture& s) { return s.fm.make_plus(T(s.x), T(s.num("1"))); }, nullptr},
        {"plus f(x)", [](Fixture& s) { return qorv_make_plus(s.e, s.fx, s.num("1")); }, [](Fixture& s) { return s.fm.make_plus(T(s.fx), T(s.num("1"))); }, pur},
        {"minus", [](Fixture& s) { return qorv_make_minus(s.e, s.x, s.y); }, [](Fixture& s) { return s.fm.make_minus(T(s.x), T(s.y)); }, nullptr},
        {"times", [](Fixture& s) { return qorv_make_times(s.e, s.num("3"), s.x); }, [](Fixture& s) { return s.fm.make_times(T(s.num("3")), T(s.x)); }, nullptr},
        {"divide", [](Fixture& s) { return qorv_make_divide(s.e, s.r, s.num("2")); }, [](Fixture& s) { return s.fm.make_divide(T(s.r), T(s.num("2"))); }, nullptr},
        {"negate f(x)", [](Fixture& s) { return qorv_make_negate(s.e, s.fx); }, [](Fixture& s) { return s.fm.make_negate(T(s.fx)); }, pur},
        {"ite int", [](Fixture& s) { return qorv_make_ite(s.e, s.p, s.x, s.y); }, [](Fixture& s) { return s.fm.make_ite(T(s.p), T(s.x), T(s.y)); }, ite},
        {"ite bool", [](Fixture& s) { return qorv_make_ite(s.e, s.p, s.q, qorv_make_not(s.e, s.q)); }, [](Fixture& s) { return s.fm.make_ite(T(s.p), T(s.q), s.fm.make_not(T(s.q))); }, nullptr},
        {"uif of sum", [](Fixture& s) { qorv_term a = qorv_make_plus(s.e, s.x, s.num("1")); return qorv_make_uif(s.e, s.fd, &a); },
         [](Fixture& s) { std::vector<Term*> a{s.fm.make_plus(T(s.x), T(s.num("1")))}; return s.fm.make_UIF(api::live_symbol(s.fd), a); }, pur},
        {"uif of number", [](Fixture& s) { qorv_term a = s.num("3"); return qorv_make_uif(s.e, s.fd, &a); },
         [](Fixture& s) { std::vector<Term*> a{T(s.num("3"))}; return s.fm.make_UIF(api::live_symbol(s.fd), a); }, nullptr},
        {"bv plus", [](Fixture& s) { return qorv_make_bv_plus(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_add(T(s.w), T(s.v)); }, nullptr},
        {"bv minus", [](Fixture& s) { return qorv_make_bv_minus(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_sub(T(s.w), T(s.v)); }, nullptr},
        {"bv times", [](Fixture& s) { return qorv_make_bv_times(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_mul(T(s.w), T(s.v)); }, nullptr},
        {"bv udiv", [](Fixture& s) { return qorv_make_bv_udiv(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_udiv(T(s.w), T(s.v)); }, nullptr},
        {"bv urem", [](Fixture& s) { return qorv_make_bv_urem(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_urem(T(s.w), T(s.v)); }, nullptr},
        {"bv sdiv", [](Fixture& s) { return qorv_make_bv_sdiv(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_sdiv(T(s.w), T(s.v)); }, nullptr},
        {"bv srem", [](Fixture& s) { return qorv_make_bv_srem(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_srem(T(s.w), T(s.v)); }, nullptr},
        {"bv smod", [](Fixture& s) { return qorv_make_bv_smod(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_smod(T(s.w), T(s.v)); }, nullptr},
        {"bv and", [](Fixture& s) { return qorv_make_bv_and(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_and(T(s.w), T(s.v)); }, nullptr},
        {"bv or", [](Fixture& s) { return qorv_make_bv_or(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_or(T(s.w), T(s.v)); }, nullptr},
        {"bv xor", [](Fixture& s) { return qorv_make_bv_xor(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_xor(T(s.w), T(s.v)); }, nullptr},
        {"bv lsl", [](Fixture& s) { return qorv_make_bv_lsl(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_lsl(T(s.w), T(s.v)); }, nullptr},
        {"bv lsr", [](Fixture& s) { return qorv_make_bv_lsr(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_lsr(T(s.w), T(s.v)); }, nullptr},
        {"bv asr", [](Fixture& s) { return qorv_make_bv_asr(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_asr(T(s.w), T(s.v)); }, nullptr},
        {"bv ult", [](Fixture& s) { return qorv_make_bv_ult(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_ult(T(s.w), T(s.v)); }, nullptr},
        {"bv uleq", [](Fixture& s) { return qorv_make_bv_uleq(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_ule(T(s.w), T(s.v)); }, nullptr},
        {"bv ugt", [](Fixture& s) { return qorv_make_bv_ugt(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_ult(T(s.v), T(s.w)); }, nullptr},
        {"bv ugeq", [](Fixture& s) { return qorv_make_bv_ugeq(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_ule(T(s.v), T(s.w)); }, nullptr},
        {"bv slt", [](Fixture& s) { return qorv_make_bv_slt(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_slt(T(s.w), T(s.v)); }, nullptr},
        {"bv sleq", [](Fixture& s) { return qorv_make_bv_sleq(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_sle(T(s.w), T(s.v)); }, nullptr},
        {"bv sgt", [](Fixture& s) { return qorv_make_bv_sgt(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_slt(T(s.v), T(s.w)); }, nullptr},
        {"bv sgeq", [](Fixture& s) { return qorv_make_bv_sgeq(s.e, s.w, s.v); }, [](Fixture& s) { return s.fm.make_word_sge(T(s.w), T(s.v)); }, nullptr},
        {"bv concat", [](Fixture& s) { return qorv_make_bv_concat(s.e, s.w, s.u); }, [](Fixture& s) { return s.fm.make_word_concat(T(s.w), T(s.u)); }, nullptr},
        {"bv not", [](Fixture& s) { return qorv_make_bv_not(s.e, s.w); }, [](Fixture& s) { return s.fm.make_word_not(T(s.w)); }, nullptr},
        {"bv neg", [](Fixture& s) { return qorv_make_bv_neg(s.e, s.w); }, [](Fixture& s) { return s.fm.make_word_neg(T(s.w)); }, nullptr},
        {"bv zext", [](Fixture& s) { return qorv_make_bv_zext(s.e, s.w, 16); }, [](Fixture& s) { return s.fm.make_word_zext(T(s.w), 16); }, nullptr},
        {"bv sext", [](Fixture& s) { return qorv_make_bv_sext(s.e, s.w, 12); }, [](Fixture& s) { return s.fm.make_word_sext(T(s.w), 12); }, nullptr},
        {"bv select", [](Fixture& s) { return qorv_make_bv_select(s.e, s.w, 6, 2); }, [](Fixture& s) { return s.fm.make_word_select(T(s.w), 6, 2); }, nullptr},
    };
    for (const ConstructorRow& row : rows) {
        // A fresh fixture per row, since a flag set by one row would otherwise still be set in the
        // next and could no longer be seen to rise.
        Fixture s;
        // A copy, not a reference: it must keep the state from before the call. Whatever building
        // the fixture itself set is thereby left out of the comparison.
        const api::PreprocessFlags before = s.env().flags;
        qorv_term got = row.api(s);
        // Stops the test here on an error term, because the lines below use the term behind the
        // handle.
        ASSERT_FALSE(QORV_ERROR_TERM(got)) << row.name;
        // Pointer equality, which is stronger than equal printing. The expected side also runs
        // before the flags are read, so it too may raise nothing beyond the row's flag.
        EXPECT_EQ(T(got), row.expected(s)) << row.name << ": " << repr(got);
        // The list needs one element type to be deduced, and the cast gives the third entry the
        // same type as the other two.
        for (Flag f : {pur, ite, static_cast<Flag>(&api::PreprocessFlags::canonization)}) {
            const bool raised = s.env().flags.*f && !(before.*f);
            // Demands that the named flag rises and the others do not. For "gt f(x)" purification
            // must give true and the other two false; for a row with null all three must be false.
            // No row names canonization, so it must not rise in any of them.
            EXPECT_EQ(raised, f == row.flag) << row.name;
            // The shared copy of the flags must agree with the environment's, whether or not the
            // flag was raised.
            EXPECT_EQ(s.env().shared->flags.*f, s.env().flags.*f) << row.name;
        }
    }
}

// Order matters here: the calls that must leave the flag alone come first, and one check after
// them covers them together. Only then comes the call that raises it.
TEST(Terms, PurificationFlagCases) {
    Fixture s;
    // Addition over a variable and a number holds no application, so it raises nothing by itself,
    // although the same sum raises the flag once it becomes an argument of f.
    qorv_term sum = qorv_make_plus(s.e, s.x, s.num("1"));
    qorv_make_equal(s.e, s.fx, s.num("1"));
    qorv_make_uif(s.e, s.fd, &s.x);
    qorv_term three = s.num("3");
    // A number as argument counts like a plain variable: f(3) needs no purification, whereas f(x +
    // 1) does.
    qorv_make_uif(s.e, s.fd, &three);
    EXPECT_FALSE(s.env().flags.purification);
    qorv_make_uif(s.e, s.fd, &sum);
    EXPECT_TRUE(s.env().flags.purification);
}

// Pairs refusals with accepted calls on the same constructors, so that a constructor refusing
// everything would fail as well.
TEST(Terms, BitVectorConstructorsRefuseWrongOperands) {
    Fixture s;
    using B = qorv_term (*)(qorv_env, qorv_term, qorv_term);
    // All of these share one signature, so a single loop can apply the same operand rules to
    // arithmetic, bitwise, shift and comparison constructors alike.
    const B binary[] = {qorv_make_bv_plus, qorv_make_bv_minus, qorv_make_bv_times, qorv_make_bv_udiv,
                        qorv_make_bv_urem, qorv_make_bv_sdiv,  qorv_make_bv_srem,  qorv_make_bv_smod,
                        qorv_make_bv_and,  qorv_make_bv_or,    qorv_make_bv_xor,   qorv_make_bv_lsl,
                        qorv_make_bv_lsr,  qorv_make_bv_asr,   qorv_make_bv_ult,   qorv_make_bv_uleq,
                        qorv_make_bv_ugt,  qorv_make_bv_ugeq,  qorv_make_bv_slt,   qorv_make_bv_sleq,
                        qorv_make_bv_sgt,  qorv_make_bv_sgeq};
    // Mismatched pairs are mostly tried in both orders, so that a check on the left operand alone
    // would be noticed. The pairs (x, y) and (p, p) agree in sort and must still be refused,
    // because matching is not enough: both operands have to be words.
    for (B make : binary) {
        // widths 8 and 16, Boolean, integer operands
        for (auto [l, r] : {std::pair{s.w, s.u}, {s.u, s.w}, {s.w, s.p}, {s.p, s.w}, {s.w, s.x}, {s.x, s.y}, {s.p, s.p}})
            EXPECT_TRUE(QORV_ERROR_TERM(make(s.e, l, r)));
        // A null handle must come back as an error term and not be used as an operand.
        EXPECT_TRUE(QORV_ERROR_TERM(make(s.e, s.w, qorv_null_term)));
        // The accepted case, two words of width 8. Without it the refusals above would prove
        // little.
        EXPECT_FALSE(QORV_ERROR_TERM(make(s.e, s.w, s.v)));
    }
    // Concatenation is the exception to the equal-width rule: widths 8 and 16 are accepted and add
    // up to 24. Both operands must still be words.
    EXPECT_EQ(qorv_term_get_type(qorv_make_bv_concat(s.e, s.w, s.u)), QORV_BV + 24);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_concat(s.e, s.w, s.p)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_not(s.e, s.x)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_neg(s.e, s.p)));
    // The number given to an extension is the resulting width, not the count of added bits: 8 bits
    // extended with 16 give 16, not 24.
    EXPECT_EQ(qorv_term_get_type(qorv_make_bv_zext(s.e, s.w, 16)), QORV_BV + 16);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_zext(s.e, s.u, 8)));   // would shrink
    // Growing from 8 bits would be fine in principle; here the target width itself is refused as
    // too large.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_sext(s.e, s.w, 70000)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_zext(s.e, s.x, 16)));
    // The bounds of a selection are high, then low, and both are included: 7 down to 0 gives 7 - 0
    // + 1 = 8 bits, and 3 down to 3 gives a single bit.
    EXPECT_EQ(qorv_term_get_type(qorv_make_bv_select(s.e, s.w, 7, 0)), QORV_BV + 8);
    EXPECT_EQ(qorv_term_get_type(qorv_make_bv_select(s.e, s.w, 3, 3)), QORV_BV + 1);
    // Bits of w are numbered 0 to 7, so 8 is the first index outside. The next line has the high
    // bound below the low one.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_select(s.e, s.w, 8, 0)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_select(s.e, s.w, 3, 4)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_select(s.e, s.x, 0, 0)));
    // Equalities join one sort (an integer and a real count as one).
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_equal(s.e, s.w, s.u)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_equal(s.e, s.w, s.x)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_equal(s.e, s.p, s.x)));
    EXPECT_FALSE(QORV_ERROR_TERM(qorv_make_equal(s.e, s.w, s.v)));
    EXPECT_FALSE(QORV_ERROR_TERM(qorv_make_and(s.e, s.p, s.q)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_and(s.e, s.p, qorv_null_term)));
}

// Each node test answers 1 for exactly its kinds.
TEST(Terms, NodeTestsAgainstEveryKind) {
    using Test = int (*)(qorv_term);
    // Pairs a node test with the kinds it must accept. On a node of any other kind the expected
    // answer is 0.
    struct Pred {
        const char* name;
        Test test;
        // Left empty where no node in the loop may satisfy the test. The greater-than word tests
        // are such cases, and so is the Boolean ite, which is checked on its own after the loop.
        // "number" lists two kinds, since an unsigned node counts as a number too.
        std::vector<K> kinds;
    };
    const std::vector<Pred> preds = {
        {"true", qorv_term_is_true, {K::TERM_TRUE}},
        {"false", qorv_term_is_false, {K::TERM_FALSE}},
        {"and", qorv_term_is_and, {K::TERM_AND}},
        {"or", qorv_term_is_or, {K::TERM_OR}},
        {"not", qorv_term_is_not, {K::TERM_NOT}},
        {"iff", qorv_term_is_iff, {K::TERM_IFF}},
        {"implies", qorv_term_is_implies, {K::TERM_IMPLIES}},
        {"xor", qorv_term_is_xor, {K::TERM_XOR}},
        {"variable", qorv_term_is_variable, {K::TERM_VARIABLE}},
        {"uif", qorv_term_is_uif, {K::TERM_UIF}},
        {"equal", qorv_term_is_equal, {K::TERM_EQUAL}},
        {"lt", qorv_term_is_lt, {K::TERM_LT}},
        {"leq", qorv_term_is_leq, {K::TERM_LEQ}},
        {"gt", qorv_term_is_gt, {K::TERM_GT}},
        {"geq", qorv_term_is_geq, {K::TERM_GEQ}},
        {"plus", qorv_term_is_plus, {K::TERM_PLUS}},
        {"minus", qorv_term_is_minus, {K::TERM_MINUS}},
        {"times", qorv_term_is_times, {K::TERM_TIMES}},
        {"negate", qorv_term_is_negate, {K::TERM_NEGATE}},
        {"number", qorv_term_is_number, {K::TERM_NUMBER, K::TERM_UNSIGNED}},
        {"bool ite", qorv_term_is_bool_ite, {}},
        {"term ite", qorv_term_is_term_ite, {K::TERM_ITE}},
        {"bv concat", qorv_term_is_bv_concat, {K::TERM_WORD_CONCAT}},
        {"bv select", qorv_term_is_bv_select, {K::TERM_WORD_SELECT}},
        {"bv or", qorv_term_is_bv_or, {K::TERM_WORD_OR}},
        {"bv xor", qorv_term_is_bv_xor, {K::TERM_WORD_XOR}},
        {"bv and", qorv_term_is_bv_and, {K::TERM_WORD_AND}},
        {"bv not", qorv_term_is_bv_not, {K::TERM_WORD_NOT}},
        {"bv lsl", qorv_term_is_bv_lsl, {K::TERM_WORD_LSL}},
        {"bv lsr", qorv_term_is_bv_lsr, {K::TERM_WORD_LSR}},
        {"bv asr", qorv_term_is_bv_asr, {K::TERM_WORD_ASR}},
        {"bv zext", qorv_term_is_bv_zext, {K::TERM_WORD_ZEXT}},
        {"bv sext", qorv_term_is_bv_sext, {K::TERM_WORD_SEXT}},
        {"bv plus", qorv_term_is_bv_plus, {K::TERM_WORD_ADD}},
        {"bv minus", qorv_term_is_bv_minus, {K::TERM_WORD_SUB}},
        {"bv times", qorv_term_is_bv_times, {K::TERM_WORD_MUL}},
        {"bv udiv", qorv_term_is_bv_udiv, {K::TERM_WORD_UDIV}},
        {"bv urem", qorv_term_is_bv_urem, {K::TERM_WORD_UREM}},
        {"bv sdiv", qorv_term_is_bv_sdiv, {K::TERM_WORD_SDIV}},
        {"bv srem", qorv_term_is_bv_srem, {K::TERM_WORD_SREM}},
        {"bv smod", qorv_term_is_bv_smod, {K::TERM_WORD_SMOD}},
        {"bv ult", qorv_term_is_bv_ult, {K::TERM_WORD_ULT}},
        {"bv uleq", qorv_term_is_bv_uleq, {K::TERM_WORD_ULE}},
        {"bv slt", qorv_term_is_bv_slt, {K::TERM_WORD_SLT}},
        {"bv sleq", qorv_term_is_bv_sleq, {K::TERM_WORD_SLE}},
        {"bv ugt", qorv_term_is_bv_ugt, {}},
        {"bv ugeq", qorv_term_is_bv_ugeq, {}},
        {"bv sgt", qorv_term_is_bv_sgt, {}},
        {"bv sgeq", qorv_term_is_bv_sgeq, {}},
    };
    Fixture s;
    Formula& f = s.fm;
    Term* p = T(s.p);
    Term* x = T(s.x);
    Term* w = T(s.w);
    // One node of each kind, built without simplification, with its arity
    // and type code.
    struct Node {
        Term* t;
        // Also the number of children the loop reads back, and the first argument index that must
        // be refused.
        int arity;
        int type;
    };
    // The leaves and the application f(x). The unsigned 3 is added by hand because it is a
    // separate kind from the numeral 1/2, yet has to report the integer sort.
    std::vector<Node> nodes = {{f.make_true(), 0, QORV_BOOL}, {f.make_false(), 0, QORV_BOOL},
                               {p, 0, QORV_BOOL},           {x, 0, QORV_INT},
                               {T(s.num("1/2")), 0, QORV_REAL}, {T(s.fx), 1, QORV_INT},
                               {f.make_unsigned(3), 0, QORV_INT}};
    // NAND has no entry in the table above, so this node checks that all the tests answer 0 for
    // it.
    for (K k : {K::TERM_IFF, K::TERM_IMPLIES, K::TERM_OR, K::TERM_XOR, K::TERM_AND, K::TERM_NAND})
        nodes.push_back({f.make_binary_operator(k, p, T(s.q), S::TYPE_BOOLEAN, 0), 2, QORV_BOOL});
    nodes.push_back({f.make_unary_operator(K::TERM_NOT, p, S::TYPE_BOOLEAN, 0), 1, QORV_BOOL});
    // Runs over a range of enumerators, so it depends on their order: the kinds from EQUAL to GEQ
    // must be neighbours and all be binary predicates. A kind inserted between them would be built
    // and tested here too.
    for (unsigned k = K::TERM_EQUAL; k <= K::TERM_GEQ; k++)
        nodes.push_back({f.make_binary_operator(static_cast<K>(k), x, T(s.y), S::TYPE_BOOLEAN, 0), 2, QORV_BOOL});
    // The range ends with DIVIDE, which no test in the table accepts. The raw builder takes the
    // sort it is given, so the quotient is recorded as an integer here.
    for (unsigned k = K::TERM_PLUS; k <= K::TERM_DIVIDE; k++)
        nodes.push_back({f.make_binary_operator(static_cast<K>(k), x, T(s.y), S::TYPE_INTEGER, 0), 2, QORV_INT});
    nodes.push_back({f.make_unary_operator(K::TERM_NEGATE, x, S::TYPE_INTEGER, 0), 1, QORV_INT});
    for (unsigned k = K::TERM_WORD_ULT; k <= K::TERM_WORD_SLE; k++)
        nodes.push_back({f.make_binary_operator(static_cast<K>(k), w, T(s.v), S::TYPE_BOOLEAN, 0), 2, QORV_BOOL});
    // The word kinds in this range differ in arity, so each must land in the right branch:
    // selection, one operand, or two operands. A new unary kind added to the range needs a place
    // in the second condition.
    for (unsigned k = K::TERM_WORD_NEG; k <= K::TERM_WORD_CONCAT; k++) {
        const auto kind = static_cast<K>(k);
        if (k == K::TERM_WORD_SELECT) {
            // Selection keeps its bounds as children, which makes the arity 3. Bits 3 down to 1
            // give a width of 3 - 1 + 1 = 3.
            nodes.push_back({f.make_word_select(w, 3, 1), 3, QORV_BV + 3});
        } else if (k == K::TERM_WORD_NEG || (k >= K::TERM_WORD_ZEXT && k <= K::TERM_WORD_NOT)) {
            // Width 8 is stated by the caller, even for the extensions. Only inspection is tested
            // here, so the width need not be what a checked constructor would compute.
            nodes.push_back({f.make_unary_operator(kind, w, S::TYPE_WORD, 8), 1, QORV_BV + 8});
        } else {
            // The same holds for concatenation: this raw node is recorded with width 8, whereas
            // the API constructor would give two 8-bit words the sum of their widths.
            nodes.push_back({f.make_binary_operator(kind, w, T(s.v), S::TYPE_WORD, 8), 2, QORV_BV + 8});
        }
    }
    nodes.push_back({f.make_unary_operator(K::TERM_WORD_POPCOUNT, w, S::TYPE_WORD, 8), 1, QORV_BV + 8});
    nodes.push_back({f.make_ternary_operator(K::TERM_ITE, p, x, T(s.y), S::TYPE_INTEGER, 0), 3, QORV_INT});
    // Kept out of the list because it has the same kind as the integer ite just added. The loop
    // decides by kind alone and would expect the term ite test to accept it; what separates the
    // two is the sort.
    Term* bool_ite = f.make_ternary_operator(K::TERM_ITE, p, T(s.q), p, S::TYPE_BOOLEAN, 0);

    for (const Node& n : nodes) {
        qorv_term h = handle_of(s.e, n.t);
        EXPECT_EQ(qorv_term_arity(h), n.arity) << n.t;
        EXPECT_EQ(qorv_term_get_type(h), n.type) << n.t;
        for (const Pred& pr : preds) {
            // The expectation comes from the kind the node really has, not from the position in
            // the list. An empty kind list makes this false for every node.
            const bool want = std::find(pr.kinds.begin(), pr.kinds.end(), n.t->get_kind()) != pr.kinds.end();
            EXPECT_EQ(pr.test(h), want ? 1 : 0) << pr.name << " on " << n.t;
        }
        for (int i = 0; i < n.arity; i++) EXPECT_EQ(T(qorv_term_get_arg(h, i)), n.t->get_child(i));
        // One past the last argument. For a leaf this is index 0, so leaves must refuse every
        // index tried.
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_term_get_arg(h, n.arity)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_term_get_arg(h, -1)));
    }
    // With a Boolean sort the two ite tests swap their answers compared with the integer ite in
    // the loop.
    EXPECT_EQ(qorv_term_is_bool_ite(handle_of(s.e, bool_ite)), 1);
    EXPECT_EQ(qorv_term_is_term_ite(handle_of(s.e, bool_ite)), 0);
}

TEST(Terms, InspectionOfArgumentsAtomsAndDeclarations) {
    Fixture s;
    qorv_type args4[] = {QORV_INT, QORV_INT, QORV_INT, QORV_BOOL};
    qorv_decl g = qorv_declare_uif(s.e, "g", QORV_BOOL, 4, args4);
    // Arguments of mixed sorts with x repeated. The Boolean comes last, so reading index 3 back
    // shows that the position and the sort are both kept.
    qorv_term a4[] = {s.x, s.y, s.x, s.p};
    qorv_term gx = qorv_make_uif(s.e, g, a4);
    EXPECT_EQ(qorv_term_arity(gx), 4);
    EXPECT_EQ(T(qorv_term_get_arg(gx, 3)), T(s.p));
    // Handles are compared by their repr field: asking a term for its declaration must lead back
    // to the very one it was built from.
    EXPECT_EQ(qorv_term_get_decl(gx).repr, g.repr);
    // Declaring x again with the same sort yields the existing declaration, so the two handles can
    // be compared.
    EXPECT_EQ(qorv_term_get_decl(s.x).repr, qorv_declare_variable(s.e, "x", QORV_INT).repr);
    // A number is a leaf like x but has no declaration, which is reported as an error handle.
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_term_get_decl(s.num("3"))));
    // A Boolean application and a Boolean variable are atoms, a conjunction is not. The variable
    // test is narrower: gx is Boolean but applied, and x is a variable but an integer, so both
    // fail it.
    EXPECT_EQ(qorv_term_is_atom(gx), 1);
    EXPECT_EQ(qorv_term_is_atom(s.p), 1);
    EXPECT_EQ(qorv_term_is_atom(qorv_make_and(s.e, s.p, s.q)), 0);
    EXPECT_EQ(qorv_term_is_boolean_var(s.p), 1);
    EXPECT_EQ(qorv_term_is_boolean_var(s.x), 0);
    EXPECT_EQ(qorv_term_is_boolean_var(gx), 0);
    // There is no separate greater-than node: w > v is stored as v < w, so the less-than test
    // accepts it.
    EXPECT_EQ(qorv_term_is_bv_ult(qorv_make_bv_ugt(s.e, s.w, s.v)), 1);
    // A literal on purpose worth noticing: u has the code QORV_BV + 16, so 20 fixes QORV_BV at 4
    // and fails if the numbering of the sorts moves.
    EXPECT_EQ(qorv_term_get_type(s.u), 20);

    EXPECT_EQ(qorv_decl_get_arity(g), 4);
    EXPECT_EQ(qorv_decl_get_arg_type(g, 3), QORV_BOOL);
    // Valid indices are 0 to 3. Both an index one past the end and a negative one give QORV_OTHER.
    EXPECT_EQ(qorv_decl_get_arg_type(g, 4), QORV_OTHER);
    EXPECT_EQ(qorv_decl_get_arg_type(g, -1), QORV_OTHER);
    EXPECT_EQ(qorv_decl_get_return_type(g), QORV_BOOL);
    qorv_decl xd = qorv_term_get_decl(s.x);
    EXPECT_EQ(qorv_decl_get_arity(xd), 0);
    EXPECT_EQ(qorv_decl_get_return_type(xd), QORV_INT);
    char* name = qorv_decl_get_name(g);
    EXPECT_STREQ(name, "g");
    // The name is handed over to the caller, who releases it with free.
    std::free(name);
    EXPECT_EQ(qorv_decl_get_name(qorv_error_decl), nullptr);

    // Ids: one per term, in creation order.
    EXPECT_EQ(qorv_term_id(s.x), qorv_term_id(qorv_make_variable(s.e, xd)));
    // Follows from the member order in Fixture, where p is created before x.
    EXPECT_LT(qorv_term_id(s.p), qorv_term_id(s.x));
    EXPECT_EQ(repr(s.x), "x");
    EXPECT_EQ(qorv_term_repr(qorv_null_term), nullptr);
    char* xn = qorv_term_get_name(s.e, s.x);
    EXPECT_STREQ(xn, "x");
    std::free(xn);
    // Only a named term has a name; for a sum the result is null, so there is nothing to free.
    EXPECT_EQ(qorv_term_get_name(s.e, qorv_make_plus(s.e, s.x, s.y)), nullptr);
}

TEST(Terms, DeclarationsAreIdentifiedByNameAndFullType) {
    ApiEnv a;
    qorv_decl x = a.decl("x", QORV_INT);
    EXPECT_EQ(a.decl("x", QORV_INT).repr, x.repr);
    EXPECT_EQ(a.decl("x", QORV_OTHER).repr, x.repr);  // code 1 declares an integer
    EXPECT_TRUE(QORV_ERROR_DECL(a.decl("x", QORV_REAL)));
    EXPECT_EQ(qorv_decl_get_return_type(x), QORV_INT);
    // A function declared with zero arguments and a variable of the same name and sort are one
    // declaration. With a count of 0 the argument array may be null.
    EXPECT_EQ(qorv_declare_uif(a.e, "r", QORV_REAL, 0, nullptr).repr, a.decl("r", QORV_REAL).repr);
    qorv_type two[] = {QORV_INT, QORV_REAL};
    qorv_decl h = qorv_declare_uif(a.e, "h", QORV_BOOL, 2, two);
    EXPECT_EQ(qorv_declare_uif(a.e, "h", QORV_BOOL, 2, two).repr, h.repr);
    // The same name with another result sort is refused, and so is the next line, where a count of
    // 1 reads only the first entry and thus describes a different function.
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_uif(a.e, "h", QORV_INT, 2, two)));
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_uif(a.e, "h", QORV_BOOL, 1, two)));
    // Codes outside the known sorts are refused: a negative one here, and a word of width 70000 on
    // the next line.
    EXPECT_TRUE(QORV_ERROR_DECL(a.decl("neg", -1)));
    EXPECT_TRUE(QORV_ERROR_DECL(a.decl("wide", QORV_BV + 70000)));
    EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, nullptr, QORV_INT)));
    // A declaration without arguments is one variable, however it is applied.
    qorv_decl r = a.decl("r", QORV_REAL);
    // With no arguments the array may be null, and application and variable give the same node.
    EXPECT_EQ(T(qorv_make_uif(a.e, r, nullptr)), T(qorv_make_variable(a.e, r)));
    // h takes two arguments, so it can be neither used as a variable nor applied to a null array.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_variable(a.e, h)));
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_uif(a.e, h, nullptr)));
}

TEST(Terms, NumbersAndBitVectorLiterals) {
    ApiEnv a;
    struct Row {
        const char* text;
        const char* printed;  // null: the null term
        // Not read when printed is null, which is why those rows carry 0. The sort follows the
        // value and not the spelling: "1e3" is the integer 1000, and "1/2e3" is 1/2 times 1000, so
        // the integer 500.
        int type;
    };
    // The header's grammar: every form it names, and texts just outside it.
    const Row rows[] = {
        {"12", "12", QORV_INT},         {"-3/4", "-3/4", QORV_REAL}, {"6/4", "3/2", QORV_REAL},
        {"2.5", "5/2", QORV_REAL},      {"1e3", "1000", QORV_INT},   {"0b4_1010", "0d4_10", QORV_BV + 4},
        {"0d8_255", "0d8_255", QORV_BV + 8}, {"0h8_ff", "0d8_255", QORV_BV + 8}, {"0o3_7", "0d3_7", QORV_BV + 3},
        {"0h8_FF", "0d8_255", QORV_BV + 8}, {"0d8_0", "0d8_0", QORV_BV + 8},
        {"-0", "0", QORV_INT},          {"007", "7", QORV_INT},      {".5", "1/2", QORV_REAL},
        {"5.", "5", QORV_INT},          {"-.5", "-1/2", QORV_REAL},  {"1.5e-2", "3/200", QORV_REAL},
        {"1E3", "1000", QORV_INT},      {"1e+3", "1000", QORV_INT},  {"25e-1", "5/2", QORV_REAL},
        {"1/2e3", "500", QORV_INT},     {"-6/-4", nullptr, 0},       {"1/-2", nullptr, 0},
        {"1e", nullptr, 0},             {"1e+", nullptr, 0},         {"1e-", nullptr, 0},
        {"e3", nullptr, 0},             {"-e3", nullptr, 0},         {"1e3.5", nullptr, 0},
        {"1e 3", nullptr, 0},           {"1 2", nullptr, 0},         {" 12", nullptr, 0},
        {"12 ", nullptr, 0},            {"+12", nullptr, 0},         {"--1", nullptr, 0},
        {"-", nullptr, 0},              {".", nullptr, 0},           {"-.", nullptr, 0},
        {"1/", nullptr, 0},             {"/2", nullptr, 0},          {"1//2", nullptr, 0},
        {"1.5/2", nullptr, 0},          {"1/2.5", nullptr, 0},       {"1/0", nullptr, 0},
        {"0/0", nullptr, 0},            {"1/00", nullptr, 0},        {"0x10", nullptr, 0},
        {"abc", nullptr, 0},            {"", nullptr, 0},            {"1.2.3", nullptr, 0},
        {"1e1000001", nullptr, 0},      {"1e99999999", nullptr, 0},  {"1e-99999999", nullptr, 0},
        {"0d8_256", nullptr, 0},        {"0b4_102", nullptr, 0},     {"0d_1", nullptr, 0},
        {"0q8_1", nullptr, 0},          {"0d99999_1", nullptr, 0},   {"0d8_", nullptr, 0},
        {"0d0_0", nullptr, 0},          {"1d8_1", nullptr, 0},       {"xh8_f", nullptr, 0},
        {"0D8_1", nullptr, 0},          {"0d8_-1", nullptr, 0},      {"0d8_ 1", nullptr, 0},
        {"0d8_1_1", nullptr, 0},        {"0d-8_1", nullptr, 0},      {"0d8", nullptr, 0},
    };
    // Word literals are written as base letter, width, underscore, digits, and print in decimal:
    // "0b4_1010" is 8 + 2 = 10 in 4 bits, so "0d4_10". The digits must suit the base and the value
    // must fit the width, hence "0b4_102" is refused, and "0d8_256" too, since 8 bits end at 255.
    for (const Row& r : rows) {
        qorv_term t = a.num(r.text);
        if (r.printed == nullptr) {
            EXPECT_TRUE(QORV_ERROR_TERM(t)) << r.text;
            continue;
        }
        ASSERT_FALSE(QORV_ERROR_TERM(t)) << r.text;
        // Printing is in lowest terms, so "6/4" comes back as "3/2" and "1.5e-2" as "3/200".
        EXPECT_EQ(repr(t), r.printed) << r.text;
        EXPECT_EQ(qorv_term_get_type(t), r.type) << r.text;
        // Holds for word literals as well as for integers and reals.
        EXPECT_EQ(qorv_term_is_number(t), 1);
    }
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_number(a.e, nullptr)));
}

// Rebuilding goes by the kind of the old node and takes new children, so results are compared with
// what the matching constructor returns for the same operands.
TEST(Terms, ReplaceArgumentsRebuildsThroughTheConstructors) {
    Fixture s;
    qorv_term sum = qorv_make_plus(s.e, s.x, s.y);
    qorv_term args[] = {s.y, s.num("0")};
    EXPECT_EQ(T(qorv_replace_args(s.e, sum, args)), T(s.y));  // y + 0 folds
    // Rebuilding x + y over two numerals evaluates the sum, so the result is the number 3 and not
    // a plus node.
    qorv_term nums[] = {s.num("1"), s.num("2")};
    EXPECT_EQ(repr(qorv_replace_args(s.e, sum, nums)), "3");
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_replace_args(s.e, sum, nullptr)));
    // A term without arguments ignores the array it is given.
    EXPECT_EQ(T(qorv_replace_args(s.e, s.x, nums)), T(s.x));  // a leaf stays

    // Word operands are checked as the constructors check them.
    qorv_term add = qorv_make_bv_plus(s.e, s.w, s.v);
    // Widths 8 and 16 under an addition, refused with an error term just as a direct call refuses
    // them.
    qorv_term bad[] = {s.w, s.u};
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_replace_args(s.e, add, bad)));
    qorv_term sel = qorv_make_bv_select(s.e, s.w, 6, 2);
    // The bounds are arguments of the selection and have to be passed along with the new operand.
    qorv_term sel_args[] = {s.u, qorv_term_get_arg(sel, 1), qorv_term_get_arg(sel, 2)};
    // The width comes from the bounds and not from the operand: 6 - 2 + 1 = 5, although the new
    // operand has 16 bits.
    EXPECT_EQ(qorv_term_get_type(qorv_replace_args(s.e, sel, sel_args)), QORV_BV + 5);
    // The bounds swapped: high 2 lies below low 6, so the rebuilt selection is refused.
    qorv_term sel_bad[] = {s.u, qorv_term_get_arg(sel, 2), qorv_term_get_arg(sel, 1)};
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_replace_args(s.e, sel, sel_bad)));
    qorv_term ext = qorv_make_bv_zext(s.e, s.w, 12);
    // The extension keeps its target width of 12, and u already has 16 bits, so rebuilding would
    // shrink it.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_replace_args(s.e, ext, &s.u)));
    qorv_term fy = qorv_replace_args(s.e, s.fx, &s.y);
    EXPECT_EQ(T(fy), T(qorv_make_uif(s.e, s.fd, &s.y)));
    qorv_term real_decl_arg = s.var("h_arg", QORV_INT);  // an integer where a real is declared
    qorv_type real = QORV_REAL;
    qorv_decl hd = qorv_declare_uif(s.e, "h", QORV_INT, 1, &real);
    // An integer is accepted where a real is declared. The reverse, a real for an integer, is
    // among the fatal cases below.
    EXPECT_EQ(T(qorv_replace_args(s.e, qorv_make_uif(s.e, hd, &s.r), &real_decl_arg)),
              T(qorv_make_uif(s.e, hd, &real_decl_arg)));

    // Purification by the kind of the rebuilt node.
    EXPECT_FALSE(s.env().flags.purification);
    // The old sum held no application. Replacing x by f(x) gives f(x) + y, which needs
    // purification just as if it had been built directly.
    qorv_term with_app[] = {s.fx, s.y};
    qorv_replace_args(s.e, sum, with_app);
    EXPECT_TRUE(s.env().flags.purification);

    // Operands of the wrong sort for a connective, an arithmetic operator or
    // a function end the process, as they do in those constructors.
    const struct {
        const char* kind;
        std::function<void(Fixture&)> call;
        // The complete expected output, prefix and newline included, since it is compared for
        // equality.
        const char* message;
    } fatal[] = {
        {"and",
         [](Fixture& f) {
             qorv_term wrong[] = {f.x, f.p};
             qorv_replace_args(f.e, qorv_make_and(f.e, f.p, f.q), wrong);
         },
         "error : boolean arguments required.\n"},
        {"plus",
         [](Fixture& f) {
             qorv_term wrong[] = {f.p, f.x};
             qorv_replace_args(f.e, qorv_make_plus(f.e, f.x, f.y), wrong);
         },
         "error : numeric arguments required.\n"},
        {"application", [](Fixture& f) { qorv_replace_args(f.e, f.fx, &f.p); },
         "error : argument 1 to 'f' has wrong type 'boolean', expected 'integer'.\n"},
        {"application of a real", [](Fixture& f) { qorv_replace_args(f.e, f.fx, &f.r); },
         "error : argument 1 to 'f' has wrong type 'real', expected 'integer'.\n"},
    };
    for (const auto& c : fatal) {
        // The call ends its process, so it runs in a child to keep the test run alive. The fixture
        // is built inside the child as well.
        const ChildResult r = run_in_child([&] {
            Fixture f;
            c.call(f);
            // Reached only if the call returns. The status is then 0 and the check for 255 fails,
            // so a missing error cannot pass unnoticed.
            std::exit(0);
        });
        EXPECT_TRUE(r.exited) << c.kind;
        EXPECT_EQ(r.status, 255) << c.kind;
        EXPECT_EQ(r.out, c.message) << c.kind;
    }
}

// Covers a refused copy first and a successful one after it, on the same destination, so that the
// flags can be seen to change only with the second.
TEST(Terms, CopyFromAnotherEnvironmentMergesItsFlags) {
    ApiEnv src, dst;
    qorv_term c = src.var("c"), x = src.var("x", QORV_INT), y = src.var("y", QORV_INT);
    // Integer branches, so building this raises ite removal in the source. The destination must
    // learn of it through the copy, because none of its own constructors has seen an ite.
    qorv_term ite = qorv_make_ite(src.e, c, x, y);
    qorv_term atom = qorv_make_lt(src.e, ite, x);
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_copy_from(dst.e, atom, qorv_env{nullptr})));
    EXPECT_FALSE(dst.env().flags.ite_removal);
    qorv_term copy = qorv_make_copy_from(dst.e, atom, src.e);
    ASSERT_FALSE(QORV_ERROR_TERM(copy));
    // Each environment has its own terms: the copy must be another node that prints the same.
    EXPECT_NE(T(copy), T(atom));
    EXPECT_EQ(repr(copy), repr(atom));
    EXPECT_TRUE(dst.env().flags.ite_removal);
    // Canonization is set as well after the copy, although the constructor table above expects no
    // single constructor to raise it.
    EXPECT_TRUE(dst.env().flags.canonization);
    // The copy brought x into the destination as an integer, so declaring it again with that sort
    // has to succeed.
    EXPECT_EQ(qorv_term_get_type(qorv_make_variable(dst.e, dst.decl("x", QORV_INT))), QORV_INT);
}

// Functions with Boolean arguments, which the API declares, are copied
// as they stand (the model's repair copies its literals the same way).
TEST(Terms, CopyKeepsFunctionsWithBooleanArguments) {
    // A refused sort could end the process, so the copy runs in a child and reports success
    // through the returned value.
    EXPECT_TRUE(passes_in_child([] {
        ApiEnv src, dst;
        qorv_term c = src.var("c"), x = src.var("x", QORV_INT);
        qorv_type mixed[] = {QORV_INT, QORV_BOOL};
        qorv_decl h = qorv_declare_uif(src.e, "h", QORV_INT, 2, mixed);
        qorv_decl q = qorv_declare_uif(src.e, "q", QORV_BOOL, 2, mixed);
        qorv_term hx[] = {x, c};
        // The Boolean positions hold a variable in one application and a negation in the other,
        // and h is nested inside q, so the copy has to descend through q(h(x, c), not c).
        qorv_term qh[] = {qorv_make_uif(src.e, h, hx), qorv_make_not(src.e, c)};
        qorv_term atom = qorv_make_uif(src.e, q, qh);
        qorv_term copy = qorv_make_copy_from(dst.e, atom, src.e);
        // The error check comes first, so the texts are compared only when there is a copy to
        // print.
        return !QORV_ERROR_TERM(copy) && repr(copy) == repr(atom);
    }));
}

// The public header's comments as one line of words (comment marks and
// line breaks gone), so a message wrapped over lines is found whole.
std::string header_words() {
    std::ifstream in(QORV_TEST_INCLUDE_DIR "/quorvex");
    std::string words, word;
    // Extraction splits at any white space, line breaks included, and the words are joined by
    // single blanks. Only a mark standing alone is dropped; one attached to a word stays. A file
    // that cannot be opened gives an empty string.
    while (in >> word)
        if (word != "*" && word != "/*" && word != "*/") words += (words.empty() ? "" : " ") + word;
    return words;
}

// Each fatal error of term construction ends the process with its message,
// and the header names that message.
TEST(Terms, FatalConstructorErrorsAreNamedInTheHeader) {
    struct Row {
        // The bare text, without the "error : " prefix and the closing full stop that the output
        // adds, because the same string is also searched for in the header.
        const char* message;
        std::function<void(ApiEnv&)> call;
    };
    const Row rows[] = {
        {"Nonlinear multiplication not supported",
         [](ApiEnv& a) { qorv_make_times(a.e, a.var("x", QORV_INT), a.var("y", QORV_INT)); }},
        {"Nonlinear division not supported",
         [](ApiEnv& a) { qorv_make_divide(a.e, a.num("2"), a.var("y", QORV_REAL)); }},
        {"division by zero", [](ApiEnv& a) { qorv_make_divide(a.e, a.var("x", QORV_REAL), a.num("0")); }},
        {"variable 'x' already declared",
         [](ApiEnv& a) {
             ApiEnv src;
             qorv_term x = src.var("x", QORV_INT);
             // Declares x as a real in the destination before the copy brings in the integer x of
             // the source. This order makes the copy the call that fails.
             a.var("x", QORV_REAL);
             qorv_make_copy_from(a.e, qorv_make_leq(src.e, x, src.num("1")), src.e);
         }},
        {"numeric arguments required", [](ApiEnv& a) { qorv_make_plus(a.e, a.var("p"), a.num("1")); }},
        {"boolean arguments required", [](ApiEnv& a) { qorv_make_and(a.e, a.var("p"), a.num("1")); }},
        {"argument 1 to 'f' has wrong type 'real', expected 'integer'",
         [](ApiEnv& a) {
             qorv_type arg = QORV_INT;
             qorv_term r = a.var("r", QORV_REAL);
             qorv_make_uif(a.e, qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg), &r);
         }},
    };
    const std::string header = header_words();
    // Guards against an unread header: otherwise each row would report a missing message when the
    // real cause is the path.
    ASSERT_NE(header.find("qorv_make_copy_from"), std::string::npos) << "header not read";
    for (const Row& row : rows) {
        // Each row needs a child of its own, as the call is expected to end the process. The exit
        // with 0 shows up as a wrong status if the call returns instead.
        ChildResult r = run_in_child([&] {
            ApiEnv a;
            row.call(a);
            std::exit(0);
        });
        EXPECT_TRUE(r.exited && r.status == 255) << row.message;
        EXPECT_EQ(r.out, std::string("error : ") + row.message + ".\n");
        EXPECT_NE(header.find(row.message), std::string::npos) << "the header does not name \"" << row.message << "\"";
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
