// The circuits of the basic bit-blaster: every hook over every input at
// widths 1 to 4 (its bit formulas evaluated with the input bits fixed must
// spell the value the word evaluator computes), the documented division,
// shift and comparison cases, and the sharing through the cache.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "support/test_scale.h"
#include "theorysolver/bvsolver/basic/bv_circuits.h"
#include "theorysolver/bvsolver/basic/bv_elim.h"
#include "theorysolver/bvsolver/bvb_blast_support.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bv::apply_op;
using test::bv::declare;
using test::bvb::BlastEvaluator;

const std::vector<std::string> BINARY = {"bvadd", "bvsub", "bvmul", "bvudiv", "bvurem", "bvsdiv",
                                         "bvsrem", "bvshl", "bvlshr", "bvashr", "bvand", "bvor",
                                         "bvxor", "=", "bvult", "bvule", "bvslt", "bvsle"};

// Blasts t and checks it against the evaluator under every assignment.
void expect_exhaustive(BVElim& elim, Term* t) {
    elim.bit_blast(t);
    const BVElim::Bits* bits = elim.find_in_cache(t);
    ASSERT_NE(bits, nullptr) << t;
    EXPECT_EQ(bits->size(), t->is_word() ? t->get_width() : 1u) << t;
    BlastEvaluator eval(elim, {t});
    EXPECT_EQ(eval.exhaustive(), "") << t;
}

// Nodes are built as written (raw): no constructor folds them first.
Term* node(Formula& f, const std::string& op, std::vector<Term*> kids, std::vector<unsigned> nums = {}) {
    return apply_op(f, op, nums, kids, true);
}

class CircuitsByWidth : public ::testing::TestWithParam<unsigned> {};

TEST_P(CircuitsByWidth, BinaryHooksOverVariablesAndConstants) {
    const unsigned w = GetParam();
    Formula f;
    Term* x = declare(f, "x", w);
    Term* y = declare(f, "y", w);
    BVElim elim(&f);
    for (const std::string& op : BINARY) {
        SCOPED_TRACE(op);
        expect_exhaustive(elim, node(f, op, {x, y}));
        // The same term twice: the division copies must stay apart.
        expect_exhaustive(elim, node(f, op, {x, x}));
        // Constant operands on either side fold as the gates are made.
        for (uint64_t c = 0; c < (uint64_t(1) << w); ++c) {
            Term* k = f.make_word_constant(mpq_class(static_cast<unsigned long>(c)), w);
            expect_exhaustive(elim, node(f, op, {x, k}));
            expect_exhaustive(elim, node(f, op, {k, y}));
        }
    }
}

TEST_P(CircuitsByWidth, UnaryHooksSelectionsExtensionsAndConcatenations) {
    const unsigned w = GetParam();
    Formula f;
    Term* x = declare(f, "x", w);
    BVElim elim(&f);
    expect_exhaustive(elim, node(f, "bvneg", {x}));
    expect_exhaustive(elim, node(f, "bvnot", {x}));
    for (unsigned n = w; n <= w + 3; ++n) {
        expect_exhaustive(elim, node(f, "zext", {x}, {n}));
        expect_exhaustive(elim, node(f, "sext", {x}, {n}));
    }
    for (unsigned hi = 0; hi < w; ++hi)
        for (unsigned lo = 0; lo <= hi; ++lo) expect_exhaustive(elim, node(f, "extract", {x}, {hi, lo}));
    for (unsigned v = 1; v <= 3; ++v) {
        Term* z = declare(f, "z" + std::to_string(v), v);
        expect_exhaustive(elim, node(f, "concat", {x, z}));
        expect_exhaustive(elim, node(f, "concat", {z, x}));
    }
    // Compound operands: bits that are formulas, not variables.
    Term* y = declare(f, "y", w);
    Term* sum = node(f, "bvadd", {x, y});
    Term* prod = node(f, "bvmul", {sum, y});
    expect_exhaustive(elim, node(f, "bvsdiv", {prod, node(f, "bvneg", {sum})}));
    expect_exhaustive(elim, node(f, "bvslt", {node(f, "bvashr", {prod, sum}), x}));
}

INSTANTIATE_TEST_SUITE_P(Widths, CircuitsByWidth, ::testing::Values(1u, 2u, 3u, 4u));

// The value a constant term's blast spells; fails when a bit is no constant.
uint64_t folded_value(BVElim& elim, Term* t) {
    elim.bit_blast(t);
    const BVElim::Bits& bits = *elim.find_in_cache(t);
    uint64_t v = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        const Term::nodetype_t k = bits[i]->get_kind();
        EXPECT_TRUE(k == Term::TERM_TRUE || k == Term::TERM_FALSE) << "bit " << i << " of " << t;
        if (k == Term::TERM_TRUE) v |= uint64_t(1) << i;
    }
    return v;
}

TEST(Circuits, DivisionExamplesFoldToTheirValues) {
    struct Case {
        const char* op;
        int a, b;
        unsigned w;
        uint64_t expected;
    };
    const Case cases[] = {
        {"bvudiv", 7, 2, 4, 3},    {"bvurem", 7, 2, 4, 1},     {"bvsdiv", 7, 2, 4, 3},
        {"bvsrem", 7, 2, 4, 1},    {"bvsdiv", -7, 2, 4, 0xD},  {"bvsrem", -7, 2, 4, 0xF},
        {"bvsdiv", 7, -2, 4, 0xD}, {"bvsrem", 7, -2, 4, 1},    {"bvsdiv", -8, -1, 4, 8},
        {"bvsrem", -8, -1, 4, 0},  {"bvudiv", 9, 0, 4, 0xF},   {"bvurem", 9, 0, 4, 9},
        {"bvsdiv", 5, 0, 4, 0xF},  {"bvsdiv", -5, 0, 4, 1},    {"bvsrem", -5, 0, 4, 0xB},
        {"bvsrem", 5, 0, 4, 5},    {"bvudiv", 0, 0, 1, 1},     {"bvsdiv", -1, 0, 1, 1},
        {"bvudiv", 200, 0, 8, 255}, {"bvsdiv", 0, 0, 8, 255},
    };
    for (const Case& c : cases) {
        Formula f;
        BVElim elim(&f);
        Term* a = f.make_word_constant(mpq_class(c.a), c.w);
        Term* b = f.make_word_constant(mpq_class(c.b), c.w);
        EXPECT_EQ(folded_value(elim, node(f, c.op, {a, b})), c.expected)
            << c.a << " " << c.op << " " << c.b << " on " << c.w << " bits";
    }
}

TEST(Circuits, DivisionAndRemainderShareOneDivider) {
    Formula f;
    Term* x = declare(f, "x", 6);
    Term* y = declare(f, "y", 6);
    for (const char* pair : {"u", "s"}) {
        const std::string div = std::string("bv") + pair + "div", rem = std::string("bv") + pair + "rem";
        BVElim elim(&f);
        Term* q = node(f, div, {x, y});
        Term* r = node(f, rem, {x, y});
        elim.bit_blast(q);
        ASSERT_NE(elim.find_in_cache(r), nullptr) << "the quotient's blast stores the remainder";
        const uint64_t runs = elim.hook_runs();
        const size_t terms = f.get_term_bank().size();
        elim.bit_blast(r);
        EXPECT_EQ(elim.hook_runs(), runs);
        EXPECT_EQ(f.get_term_bank().size(), terms);
        // The other way round: the remainder's hook stores the quotient too.
        BVElim again(&f);
        again.bit_blast(r);
        ASSERT_NE(again.find_in_cache(q), nullptr);
        const uint64_t runs_again = again.hook_runs();
        again.bit_blast(q);
        EXPECT_EQ(again.hook_runs(), runs_again);
    }
}

TEST(Circuits, SelfDivisionLeavesTheOperandsVectorAlone) {
    Formula f;
    Term* x = declare(f, "x", 3);
    BVElim elim(&f);
    elim.bit_blast(node(f, "bvudiv", {x, x}));
    elim.bit_blast(node(f, "bvsrem", {x, x}));
    EXPECT_EQ(elim.find_in_cache(x)->size(), 3u);
}

TEST(Circuits, SmallestCircuitsAreSingleGates) {
    Formula f;
    Term* x = declare(f, "x", 1);
    Term* y = declare(f, "y", 1);
    BVElim elim(&f);
    Term* prod = node(f, "bvmul", {x, y});
    Term* eq = node(f, "=", {x, y});
    elim.bit_blast(prod);
    elim.bit_blast(eq);
    Term* a = (*elim.find_in_cache(x))[0];
    Term* b = (*elim.find_in_cache(y))[0];
    EXPECT_EQ(*elim.find_in_cache(prod), BVElim::Bits{f.make_and(a, b)});
    EXPECT_EQ(*elim.find_in_cache(eq), BVElim::Bits{f.make_iff(a, b)});
}

// Gates (connectives other than negation) under the bit formulas of t.
size_t gate_count(BVElim& elim, Term* t) {
    std::vector<Term*> stack(elim.find_in_cache(t)->begin(), elim.find_in_cache(t)->end());
    std::set<Term*> seen;
    size_t gates = 0;
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        if (!u->is_boolean_operator() || !seen.insert(u).second) continue;
        if (u->get_kind() != Term::TERM_NOT) ++gates;
        for (unsigned i = 0; i < u->get_arity(); ++i) stack.push_back(u->get_child(i));
    }
    return gates;
}

// The encoding size the search pays for: a full adder cell is two sum gates
// and one carry gate, a comparator cell one difference and one choice gate.
TEST(Circuits, AddersAndComparatorsStayWithinTheirGatesPerBit) {
    const unsigned w = 16;
    Formula f;
    Term* x = declare(f, "x", w);
    Term* y = declare(f, "y", w);
    BVElim elim(&f);
    const struct {
        const char* op;
        size_t max_gates;
    } cases[] = {{"bvadd", 3 * w}, {"bvsub", 3 * w}, {"bvult", 2 * w}, {"bvule", 2 * w}};
    for (const auto& c : cases) {
        Term* t = node(f, c.op, {x, y});
        elim.bit_blast(t);
        EXPECT_LE(gate_count(elim, t), c.max_gates) << c.op;
    }
}

// Words wider than 32 bits: amounts at and above the width shift every bit
// out (a constant amount is compared whole, not by its low 32 bits).
TEST(Circuits, ShiftsAtAndAboveTheWidthOfWideWords) {
    for (unsigned w : {33u, 40u, 64u}) {
        Formula f;
        Term* x = declare(f, "x", w);
        Term* s = declare(f, "s", w);
        BVElim elim(&f);
        std::vector<Term*> roots;
        for (const char* op : {"bvshl", "bvlshr", "bvashr"}) {
            roots.push_back(node(f, op, {x, s}));
            for (uint64_t k : {uint64_t(1), uint64_t(w) - 1, uint64_t(w), uint64_t(w) + 1,
                               (uint64_t(1) << 32) + 1}) {
                if (w < 64 && k >> w) continue;
                roots.push_back(node(f, op, {x, f.make_word_constant(mpq_class(mpz_class(std::to_string(k))), w)}));
            }
        }
        for (Term* r : roots) elim.bit_blast(r);
        BlastEvaluator eval(elim, roots);
        std::mt19937_64 rng(w);
        std::vector<uint64_t> a, b;
        const uint64_t amounts[] = {0, 1, w - 1, w, w + 1, uint64_t(1) << 32, (uint64_t(1) << 32) + 1};
        for (uint64_t amount : amounts) {
            for (int round = 0; round < 8; ++round) {
                const uint64_t xv = rng() & test::bv::mask(w);
                if (w < 64 && amount >> w) continue;
                // The variables are x and s in the order they occur.
                std::vector<uint64_t> values(eval.variables().size());
                for (size_t k = 0; k < values.size(); ++k) values[k] = eval.variables()[k] == x ? xv : amount;
                eval.run(values, a, b);
                EXPECT_EQ(a, b) << "width " << w << ", x " << xv << ", amount " << amount;
            }
        }
    }
}

TEST(Circuits, SignedComparisonFollowsTheSignBits) {
    Formula f;
    Term* x = declare(f, "x", 4);
    Term* y = declare(f, "y", 4);
    BVElim elim(&f);
    Term* slt = node(f, "bvslt", {x, y});
    elim.bit_blast(slt);
    // The unsigned comparison it is made from keeps its own entry.
    Term* ult = f.make_word_ult(x, y);
    ASSERT_NE(elim.find_in_cache(ult), nullptr);
    Term* sx = elim.find_in_cache(x)->back();
    Term* sy = elim.find_in_cache(y)->back();
    EXPECT_EQ((*elim.find_in_cache(slt))[0],
              f.make_ite(f.make_iff(sx, sy), (*elim.find_in_cache(ult))[0], sx));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
