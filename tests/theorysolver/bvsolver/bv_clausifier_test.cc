// The word clausifier with its gates and circuits: folding and Tseitin
// clauses, the sizes of the circuits, the literals of constants, selections
// and extensions, caching, refused terms, the division, shift, multiply and
// population-count cases, and a million-deep chain.
#include <gtest/gtest.h>

#include <sstream>

#include "bv_test_support.h"
#include "core/logger.h"
#include "core/term_builders.h"

namespace qorv::test::bvtest {
namespace {
namespace QORV_UNITY_ID {

using ::qorv::bv::bit_vector;
using ::qorv::bv::zsolver::minisat_dsink;
namespace circuits = ::qorv::bv;
constexpr auto PLAIN = DirectSink::CONSTRUCT_PLAIN;
constexpr auto ADDER = DirectSink::CONSTRUCT_ADDER;
constexpr auto ARITH = DirectSink::CONSTRUCT_ARITH;
const l_bool T = lb_True, F = lb_False;

typedef std::vector<std::vector<l_bool>> Clauses;

TEST(BvGates, FoldOrWriteTseitinClauses) {
    RecordingSink s;
    const l_bool a = s.newAtom(0, PLAIN), b = s.newAtom(0, PLAIN), c = s.newAtom(0, PLAIN);
    const int base = (int)s.atoms.size();
    struct Fold {
        l_bool got, want;
    };
    const Fold folds[] = {
        {circuits::make_and_gate(s, a, a, 0, PLAIN), a},    {circuits::make_and_gate(s, a, -a, 0, PLAIN), F},
        {circuits::make_and_gate(s, F, b, 0, PLAIN), F},    {circuits::make_and_gate(s, T, b, 0, PLAIN), b},
        {circuits::make_and_gate(s, a, T, 0, PLAIN), a},    {circuits::make_or_gate(s, a, T, 0, PLAIN), T},
        {circuits::make_or_gate(s, F, b, 0, PLAIN), b},     {circuits::make_or_gate(s, a, F, 0, PLAIN), a},
        {circuits::make_or_gate(s, a, a, 0, PLAIN), a},     {circuits::make_or_gate(s, a, -a, 0, PLAIN), T},
        {circuits::make_xor_gate(s, F, b, 0, PLAIN), b},    {circuits::make_xor_gate(s, T, b, 0, PLAIN), -b},
        {circuits::make_xor_gate(s, a, F, 0, PLAIN), a},    {circuits::make_xor_gate(s, a, T, 0, PLAIN), -a},
        {circuits::make_xor_gate(s, a, a, 0, PLAIN), F},    {circuits::make_xor_gate(s, a, -a, 0, PLAIN), T},
        {circuits::make_ite_gate(s, F, a, b, 0, PLAIN), b}, {circuits::make_ite_gate(s, T, a, b, 0, PLAIN), a},
        {circuits::make_ite_gate(s, c, b, b, 0, PLAIN), b}, {circuits::make_ite_gate(s, c, T, F, 0, PLAIN), c},
        {circuits::make_ite_gate(s, c, F, T, 0, PLAIN), -c},
    };
    for (size_t i = 0; i < sizeof folds / sizeof folds[0]; i++) EXPECT_EQ(folds[i].got, folds[i].want) << i;
    EXPECT_EQ((int)s.atoms.size(), base);
    EXPECT_TRUE(s.clauses.empty());

    const l_bool m1 = circuits::make_and_gate(s, a, -b, 4, ADDER);
    EXPECT_EQ(s.clauses, (Clauses{{-a, b, m1}, {a, -m1}, {-b, -m1}}));
    EXPECT_EQ(s.atoms.back().bit, 4);
    EXPECT_EQ(s.atoms.back().kind, ADDER);
    s.clauses.clear();
    const l_bool m2 = circuits::make_or_gate(s, a, b, 0, PLAIN);
    EXPECT_EQ(s.clauses, (Clauses{{-a, m2}, {-b, m2}, {a, b, -m2}}));
    s.clauses.clear();
    const l_bool m3 = circuits::make_xor_gate(s, a, b, 0, PLAIN);
    EXPECT_EQ(s.clauses, (Clauses{{-a, -b, -m3}, {a, b, -m3}, {-a, b, m3}, {a, -b, m3}}));
    s.clauses.clear();
    // No other case folds: a constant branch or a branch equal to the condition.
    const l_bool m4 = circuits::make_ite_gate(s, c, T, a, 0, PLAIN);
    EXPECT_EQ(s.clauses, (Clauses{{-c, F, m4}, {-c, T, -m4}, {c, -a, m4}, {c, a, -m4}}));
    s.clauses.clear();
    const l_bool m5 = circuits::make_ite_gate(s, c, c, a, 0, PLAIN);
    EXPECT_EQ(s.clauses, (Clauses{{-c, -c, m5}, {-c, c, -m5}, {c, -a, m5}, {c, a, -m5}}));
}

TEST(BvGates, ComparatorsEqualityAdderAndNegation) {
    RecordingSink s;
    bit_vector x, y, consts{T, F, T, F}, falses(4, F), empty;
    for (int i = 0; i < 4; i++) x.push_back(s.newAtom(i, PLAIN));
    for (int i = 0; i < 4; i++) y.push_back(s.newAtom(i, PLAIN));
    size_t vars = s.atoms.size();

    EXPECT_EQ(circuits::encode_ule(s, empty, empty, PLAIN), bit_vector{T});
    EXPECT_EQ(circuits::encode_ult(s, empty, empty), bit_vector{F});
    EXPECT_EQ(circuits::encode_equal(s, x, x), T);
    EXPECT_EQ(circuits::encode_adder(s, x, falses, ADDER), x);
    EXPECT_EQ(circuits::encode_negation(s, consts, ADDER), (bit_vector{T, T, F, T}));  // -5 = 11
    EXPECT_EQ(s.atoms.size(), vars);
    EXPECT_TRUE(s.clauses.empty());

    // x <= x folds nothing: one variable per position.
    circuits::encode_ule(s, x, x, PLAIN);
    EXPECT_EQ(s.atoms.size(), vars + 4);
    vars = s.atoms.size();

    // Negation: position 0 is the bit itself, then one xor and one and each.
    s.clauses.clear();
    const bit_vector n = circuits::encode_negation(s, x, ADDER);
    EXPECT_EQ(n[0], x[0]);
    EXPECT_EQ(s.atoms.size(), vars + 6);
    EXPECT_EQ(s.clauses.size(), 3u * (4 + 3));
    vars = s.atoms.size();

    // An 8-bit addition: position 0 one xor and one and (7 clauses), the
    // others a full cell of two variables and 14 clauses.
    bit_vector p, q;
    for (int i = 0; i < 8; i++) p.push_back(s.newAtom(i, PLAIN));
    for (int i = 0; i < 8; i++) q.push_back(s.newAtom(i, PLAIN));
    vars = s.atoms.size();
    s.clauses.clear();
    circuits::encode_adder(s, p, q, ADDER);
    EXPECT_EQ(s.atoms.size(), vars + 16);
    EXPECT_EQ(s.clauses.size(), 7u + 7 * 14);
    for (size_t i = vars; i < s.atoms.size(); i++) EXPECT_EQ(s.atoms[i].kind, ADDER);
    EXPECT_EQ(s.atoms[vars + 2].bit, 1);
    EXPECT_EQ(s.atoms.back().bit, 7);

    // The operand must not be shorter than the first.
    EXPECT_THROW(circuits::encode_adder(s, p, x, ADDER), std::out_of_range);
}

// A signed comparison of constants still makes its variable, and the
// clauses that survive the sink force it.
TEST(BvGates, SignedComparisonOfConstantsIsForced) {
    for (int a = -4; a < 4; a++) {
        for (int b = -4; b < 4; b++) {
            for (const bool strict : {false, true}) {
                minisat_dsink s(0);
                bit_vector x, y;
                for (int i = 0; i < 3; i++) {
                    x.push_back((a >> i) & 1 ? T : F);
                    y.push_back((b >> i) & 1 ? T : F);
                }
                const bit_vector r = circuits::encode_signed_compare(s, x, y, strict);
                ASSERT_TRUE(r[0].is_literal());
                EXPECT_EQ(s.bit_levels.size(), 3u);
                vec<Lit> none;
                ASSERT_EQ(s.solve(none, 0, false, -1, false), l_True);
                EXPECT_EQ(s.solver.value(r[0].var()) == l_Undef ? s.model(r[0].var()) : s.solver.value(r[0].var()),
                          lbool(strict ? a < b : a <= b))
                    << a << " " << b;
            }
        }
    }
}

struct ClausifierFixture : ::testing::Test {
    Formula f;
    RecordingSink sink;
    word_clausifier wc{&f};
    Term* word(const std::string& name, unsigned w) { return variable(f, name, w); }
    Term* number(uint64_t v, unsigned w) { return f.make_word_constant(mpq_class(std::to_string(v)), w); }
    const bit_vector& bits(Term* t) {
        if (!wc.is_cached(t)) wc(t, &sink);
        return *wc.lookup(t);
    }
};

TEST_F(ClausifierFixture, ConstantsVariablesSelectionsAndExtensions) {
    Term* x = word("x", 4);
    Term* atom = f.make_equal(x, number(5, 4));
    wc(atom, &sink);
    EXPECT_EQ(*wc.lookup(number(5, 4)), (bit_vector{T, F, T, F}));
    const bit_vector& xb = *wc.lookup(x);
    ASSERT_EQ(xb.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(xb[i], l_bool::of_var(i));  // the constant is encoded first: no atoms
        EXPECT_EQ(sink.atoms[i].bit, i);
        EXPECT_EQ(sink.atoms[i].kind, PLAIN);
    }

    Term* y = word("y", 8);
    const bit_vector& yb = bits(y);
    EXPECT_EQ(bits(f.make_word_select(y, 7, 4)), bit_vector(yb.begin() + 4, yb.end()));
    EXPECT_EQ(bits(f.make_word_zext(y, 8)), yb);
    EXPECT_EQ(bits(f.make_word_sext(y, 8)), yb);
    bit_vector z = yb;
    z.resize(10, F);
    EXPECT_EQ(bits(f.make_word_zext(y, 10)), z);
    z.resize(8);
    z.resize(10, yb[7]);
    EXPECT_EQ(bits(f.make_word_sext(y, 10)), z);
    bit_vector cat = xb;
    cat.insert(cat.end(), yb.begin(), yb.end());
    EXPECT_EQ(bits(f.make_word_concat(y, x)), cat);
    bit_vector inverted = yb;
    for (l_bool& b : inverted) b = -b;
    EXPECT_EQ(bits(f.make_word_not(y)), inverted);
}

TEST_F(ClausifierFixture, CachingEncodesSharedSubTermsOnce) {
    Term* x = word("x", 6);
    Term* y = word("y", 6);
    Term* sum = f.make_word_add(x, y);
    Term* a1 = f.make_word_ult(sum, x);
    const l_bool l1 = wc(a1, &sink);
    const size_t vars = sink.atoms.size(), clauses = sink.clauses.size();
    EXPECT_EQ(wc(a1, &sink), l1);
    EXPECT_EQ(sink.atoms.size(), vars);
    EXPECT_EQ(sink.clauses.size(), clauses);

    RecordingSink other;
    word_clausifier alone(&f);
    alone(sum, &other);
    const size_t sum_vars = other.atoms.size();
    Term* a2 = f.make_equal(sum, y);
    wc(a2, &sink);
    RecordingSink fresh;
    word_clausifier both(&f);
    both(a2, &fresh);
    // a2 reuses the sum: its own cost is that of a2 without the sum.
    EXPECT_EQ(sink.atoms.size() - vars, fresh.atoms.size() - sum_vars);
}

TEST_F(ClausifierFixture, ImplicationIsTrueWhenItsPremiseIsFalse) {
    Term* p = variable(f, "p", 0);
    Term* q = f.make_word_ult(word("u", 3), word("v", 3));
    Term* imp = f.make_implies(p, q);
    minisat_dsink s(0);
    word_clausifier w(&f);
    const l_bool l = w(imp, &s);
    const l_bool pl = (*w.lookup(p))[0];
    vec<Lit> as;
    as.push(minisat_dsink::to_lit(-pl));
    as.push(minisat_dsink::to_lit(-l));
    EXPECT_EQ(s.solve(as, 0, false, -1, false), l_False);
}

TEST_F(ClausifierFixture, RefusedTermsGetNoBits) {
    Term* x = word("x", 8);
    Term* y = word("y", 8);
    struct Case {
        Term* atom;
        Term* refused;
        bool message;
    };
    // The constructor expands a signed modulo: build the node directly.
    Term* smod = Term::allocate(Term::TERM_WORD_SMOD);
    smod->set_child(0, x);
    smod->set_child(1, y);
    smod->set_output_type(SimpleDataType(SimpleDataType::TYPE_WORD, 8));
    smod = f.get_term_bank().insert(smod);
    Term* narrow = word("n", 4);
    Term* mixed = f.make_word_add(x, narrow);  // the constructor does not check widths
    // The constructor refuses such a selection: build the node directly.
    Term* outside = Term::allocate(Term::TERM_WORD_SELECT);
    outside->set_child(0, x);
    outside->set_child(1, unsigned_leaf(f, 9));
    outside->set_child(2, unsigned_leaf(f, 2));
    outside->set_output_type(SimpleDataType(SimpleDataType::TYPE_WORD, 8));
    outside = f.get_term_bank().insert(outside);
    const Case cases[] = {
        {f.make_equal(smod, y), smod, true},
        {f.make_equal(mixed, y), mixed, false},
        {f.make_equal(f.make_word_zext(outside, 8), y), outside, false},
    };
    // The message goes to the log at level 2: nothing on standard output at
    // the verbosity of a library caller.
    Logger& log = the_logger();
    for (const Case& c : cases) {
        for (int verbosity : {0, 2}) {
            log.verbosity = verbosity;
            testing::internal::CaptureStdout();
            EXPECT_THROW(wc(c.atom, &sink), circuits::UnsupportedTerm) << c.refused;
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_FALSE(wc.is_cached(c.refused));
            EXPECT_FALSE(wc.is_cached(c.atom));
            std::ostringstream text;
            text << c.refused;
            EXPECT_EQ(out, verbosity > 0 && c.message ? "Unsupported term: " + text.str() + "\n" : "");
        }
    }
    log.verbosity = 0;
    // The clausifier stays usable.
    EXPECT_NO_THROW(wc(f.make_word_ult(x, y), &sink));
}

TEST_F(ClausifierFixture, ArrayWritesAreRefusedAndReadsGetFreeBits) {
    DataType array_type(SimpleDataType::TYPE_ARRAY, 0);
    array_type.add_type(SimpleDataType::TYPE_WORD, 4);
    array_type.add_type(SimpleDataType::TYPE_WORD, 4);
    f.declare_variable("a", array_type);
    Term* a = f.make_variable("a");
    Term* i = word("i", 4);
    Term* v = word("v", 4);
    // The arguments of a read are not visited: the read gets free bits,
    // shared by its occurrences.
    Term* read = f.make_array_read(a, i);
    wc(f.make_word_ult(read, v), &sink);
    EXPECT_FALSE(wc.is_cached(a));
    EXPECT_FALSE(wc.is_cached(i));
    const bit_vector rb = *wc.lookup(read);
    wc(f.make_equal(read, v), &sink);
    EXPECT_EQ(*wc.lookup(read), rb);
    // Those of a write are, and the array variable has no hook.
    Term* write = f.make_array_write(a, i, v);
    the_logger().verbosity = 2;
    testing::internal::CaptureStdout();
    EXPECT_THROW(wc(f.make_equal(write, v), &sink), circuits::UnsupportedTerm);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unsupported term: a\n");
    the_logger().verbosity = 0;
    EXPECT_FALSE(wc.is_cached(write));
}

// Runs t with the given variable values through a solve and reads its value.
uint64_t solved_value(Formula& f, Term* t, const Values& inputs) {
    minisat_dsink s(0);
    word_clausifier w(&f);
    w(t, &s);
    vec<Lit> as;
    bool consistent = true;
    for (const auto& [v, value] : inputs) {
        w(const_cast<Term*>(v), &s);
        assume_value(w, v, value, as, consistent);
    }
    EXPECT_TRUE(consistent);
    EXPECT_EQ(s.solve(as, 0, false, -1, false), l_True);
    return model_value(w, s, t);
}

TEST_F(ClausifierFixture, DivisionCases) {
    Term* a3 = word("a3", 3);
    Term* b3 = word("b3", 3);
    EXPECT_EQ(solved_value(f, f.make_word_udiv(a3, b3), {{a3, 7}, {b3, 2}}), 3u);
    EXPECT_EQ(solved_value(f, f.make_word_urem(a3, b3), {{a3, 7}, {b3, 2}}), 1u);
    Term* a = word("a4", 4);
    Term* b = word("b4", 4);
    const uint64_t m7 = 16 - 7, m2 = 16 - 2, m3 = 16 - 3, m1 = 15;
    EXPECT_EQ(solved_value(f, f.make_word_sdiv(a, b), {{a, m7}, {b, 2}}), m3);
    EXPECT_EQ(solved_value(f, f.make_word_srem(a, b), {{a, m7}, {b, 2}}), m1);
    EXPECT_EQ(solved_value(f, f.make_word_sdiv(a, b), {{a, 7}, {b, m2}}), m3);
    EXPECT_EQ(solved_value(f, f.make_word_srem(a, b), {{a, 7}, {b, m2}}), 1u);
    // The most negative dividend by -1 wraps.
    EXPECT_EQ(solved_value(f, f.make_word_sdiv(a, b), {{a, 8}, {b, 15}}), 8u);
    EXPECT_EQ(solved_value(f, f.make_word_srem(a, b), {{a, 8}, {b, 15}}), 0u);
    // Division by zero is a function: quotient all ones (1 for a negative
    // signed dividend), remainder the dividend.
    EXPECT_EQ(solved_value(f, f.make_word_udiv(a, b), {{a, 9}, {b, 0}}), 15u);
    EXPECT_EQ(solved_value(f, f.make_word_urem(a, b), {{a, 9}, {b, 0}}), 9u);
    EXPECT_EQ(solved_value(f, f.make_word_sdiv(a, b), {{a, 9}, {b, 0}}), 1u);
    EXPECT_EQ(solved_value(f, f.make_word_sdiv(a, b), {{a, 6}, {b, 0}}), 15u);
    EXPECT_EQ(solved_value(f, f.make_word_srem(a, b), {{a, 9}, {b, 0}}), 9u);

    // A constant zero divisor gives constants and the dividend's literals.
    Term* zero = number(0, 4);
    const size_t vars = sink.atoms.size();
    const bit_vector& ab = bits(a);
    EXPECT_EQ(bits(f.make_word_udiv(a, zero)), bit_vector(4, T));
    EXPECT_EQ(bits(f.make_word_urem(a, zero)), ab);
    EXPECT_EQ(sink.atoms.size(), vars + 4);  // a's own bits only

    // Equal dividends and a zero divisor give equal quotients.
    Term* c = word("c4", 4);
    Term* d = word("d4", 4);
    Term* phi = f.make_and(f.make_and(f.make_equal(a, c), f.make_equal(b, zero)),
                           f.make_not(f.make_equal(f.make_word_udiv(a, b), f.make_word_udiv(c, b))));
    minisat_dsink s(0);
    word_clausifier w(&f);
    vec<Lit> as;
    as.push(minisat_dsink::to_lit(w(phi, &s)));
    EXPECT_EQ(s.solve(as, 0, false, -1, false), l_False);
    (void)d;
}

TEST_F(ClausifierFixture, ShiftCases) {
    Term* x = word("x", 8);
    Term* s = word("s", 8);
    const bit_vector& xb = bits(x);
    for (uint64_t k : {8u, 9u, 200u}) {
        EXPECT_EQ(bits(f.make_word_lsl(x, number(k, 8))), bit_vector(8, F));
        EXPECT_EQ(bits(f.make_word_lsr(x, number(k, 8))), bit_vector(8, F));
        EXPECT_EQ(bits(f.make_word_asr(x, number(k, 8))), bit_vector(8, xb[7]));
    }
    bit_vector up = {F, F, F, xb[0], xb[1], xb[2], xb[3], xb[4]};
    EXPECT_EQ(bits(f.make_word_lsl(x, number(3, 8))), up);
    bit_vector down = {xb[3], xb[4], xb[5], xb[6], xb[7], xb[7], xb[7], xb[7]};
    EXPECT_EQ(bits(f.make_word_asr(x, number(3, 8))), down);
    // An unreduced constant shifts by its bits' value.
    EXPECT_EQ(bits(f.make_word_lsl(x, f.make_word_constant(259u, 8))), bits(f.make_word_lsl(x, number(3, 8))));

    // A variable amount of 8 or more forces zero through the zeroing stages.
    for (uint64_t k : {8u, 100u, 255u})
        EXPECT_EQ(solved_value(f, f.make_word_lsl(x, s), {{x, 0xa5}, {s, k}}), 0u) << k;
    EXPECT_EQ(solved_value(f, f.make_word_lsl(x, s), {{x, 0xa5}, {s, 3}}), (0xa5u << 3) & 0xff);
    EXPECT_EQ(solved_value(f, f.make_word_asr(x, s), {{x, 0xa5}, {s, 77}}), 0xffu);
}

TEST_F(ClausifierFixture, MultiplyAndPopulationCountCases) {
    Term* x = word("x", 8);
    const bit_vector& xb = bits(x);
    size_t vars = sink.atoms.size();
    EXPECT_EQ(bits(f.make_word_mul(number(1, 8), x)), xb);
    EXPECT_EQ(bits(f.make_word_mul(number(0, 8), x)), bit_vector(8, F));
    EXPECT_EQ(bits(f.make_word_mul(number(4, 8), x)), (bit_vector{F, F, xb[0], xb[1], xb[2], xb[3], xb[4], xb[5]}));
    EXPECT_EQ(sink.atoms.size(), vars);
    bits(f.make_word_mul(number(6, 8), x));
    for (size_t i = vars; i < sink.atoms.size(); i++) EXPECT_EQ(sink.atoms[i].kind, ARITH);

    Term* one = word("one", 1);
    EXPECT_EQ(bits(f.make_word_popcount(one)), bits(one));
    // Three bits take two passes (c = 1, 2); the masks are constants, so
    // the masking gates fold.
    Term* three = word("three", 3);
    for (uint64_t v = 0; v < 8; v++)
        EXPECT_EQ(solved_value(f, f.make_word_popcount(three), {{three, v}}), (uint64_t)__builtin_popcount(v));
}

// Counts what the clausifier writes, and keeps nothing.
struct CountingSink : DirectSink {
    int vars = 0;
    long clauses = 0;
    l_bool newAtom(int, construct_t) override { return l_bool::of_var(vars++); }
    void add_clause() override {
        clauses++;
        buffer.clear();
    }
};

// A million nested additions clausify without recursion; a shorter chain
// also solves to the right value.
TEST(BvClausifierScale, MillionDeepChain) {
    Formula f;
    Term* x = variable(f, "x", 1);
    Term* y = variable(f, "y", 1);
    Term* t = x;
    for (int i = 0; i < 1000000; i++) t = f.make_word_add(y, t);
    CountingSink counter;
    word_clausifier wc(&f);
    EXPECT_TRUE(wc(f.make_equal(t, x), &counter).is_literal());
    EXPECT_EQ(counter.vars, 2 + 2 * 1000000 + 1);  // per addition a xor and the dropped carry's and
    EXPECT_EQ(counter.clauses, 7l * 1000000 + 4);

    Term* u = x;
    for (int i = 0; i < 10001; i++) u = f.make_word_add(y, u);
    minisat_dsink sink(0);
    word_clausifier w(&f);
    Term* atom = f.make_equal(u, x);
    w(atom, &sink);
    for (uint64_t xv = 0; xv < 2; xv++) {
        for (uint64_t yv = 0; yv < 2; yv++) {
            vec<Lit> as;
            bool consistent = true;
            assume_value(w, x, xv, as, consistent);
            assume_value(w, y, yv, as, consistent);
            ASSERT_EQ(sink.solve(as, 0, false, -1, false), l_True);
            EXPECT_EQ(model_value(w, sink, u), xv ^ yv);
            EXPECT_EQ(model_value(w, sink, atom), yv == 0 ? 1u : 0u);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test::bvtest
