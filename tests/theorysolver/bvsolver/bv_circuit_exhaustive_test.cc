// Every operator the clausifier encodes (all hooked kinds but the array
// ones), exhaustively at widths 1 to 4 with variable and constant operands
// (zero divisors included), then on random inputs at widths 5 to 16: with the
// input bits assumed, the model gives the evaluator's value, and assuming
// any output bit flipped is unsatisfiable.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "bv_test_support.h"
#include "support/test_scale.h"

namespace qorv::test::bvtest {
namespace {
namespace QORV_UNITY_ID {

using ::qorv::bv::bit_vector;
using ::qorv::bv::zsolver::minisat_dsink;

// Compares the solver's encoding of each operator with direct evaluation. A table entry builds a
// term from operand terms and a width; a circuit object encodes that term, assumes values for its
// inputs, solves once for the output value and then again to show that no other value fits. One
// test enumerates the operands at small widths, the other draws them from a seeded generator.
// Circuits can be reused across inputs because the values are passed as assumptions and are not
// written as clauses.
struct Op {
    const char* name;
    int arity;      // word operands
    bool boolean;   // operands are Booleans (connectives)
    // The width serves makers whose result depends on it: at w = 4, zext and sext extend to 6 bits
    // and select takes bits 3 down to 2. Unary makers ignore the second term.
    std::function<Term*(Formula&, Term*, Term*, unsigned w)> make;
};

std::vector<Op> operators(Formula&) {
    typedef Formula F;
    // The member pointer is captured by value because the returned closure outlives this call.
    auto bin = [](Term* (F::*m)(Term*, Term*)) {
        return [m](F& f, Term* a, Term* b, unsigned) { return (f.*m)(a, b); };
    };
    auto un = [](Term* (F::*m)(Term*)) { return [m](F& f, Term* a, Term*, unsigned) { return (f.*m)(a); }; };
    return {
        {"neg", 1, false, un(&F::make_word_neg)},
        {"not", 1, false, un(&F::make_word_not)},
        {"popcount", 1, false, un(&F::make_word_popcount)},
        {"zext", 1, false, [](F& f, Term* a, Term*, unsigned w) { return f.make_word_zext(a, w + 2); }},
        {"sext", 1, false, [](F& f, Term* a, Term*, unsigned w) { return f.make_word_sext(a, w + 2); }},
        {"select", 1, false,
         [](F& f, Term* a, Term*, unsigned w) { return f.make_word_select(a, w - 1, w / 2); }},
        {"add", 2, false, bin(&F::make_word_add)},
        {"sub", 2, false, bin(&F::make_word_sub)},
        {"mul", 2, false, bin(&F::make_word_mul)},
        {"udiv", 2, false, bin(&F::make_word_udiv)},
        {"urem", 2, false, bin(&F::make_word_urem)},
        {"sdiv", 2, false, bin(&F::make_word_sdiv)},
        {"srem", 2, false, bin(&F::make_word_srem)},
        {"lsl", 2, false, bin(&F::make_word_lsl)},
        {"lsr", 2, false, bin(&F::make_word_lsr)},
        {"asr", 2, false, bin(&F::make_word_asr)},
        {"or", 2, false, bin(&F::make_word_or)},
        {"and", 2, false, bin(&F::make_word_and)},
        {"xor", 2, false, bin(&F::make_word_xor)},
        {"concat", 2, false, bin(&F::make_word_concat)},
        {"equal", 2, false, bin(&F::make_equal)},
        {"ult", 2, false, bin(&F::make_word_ult)},
        {"ule", 2, false, bin(&F::make_word_ule)},
        {"slt", 2, false, bin(&F::make_word_slt)},
        {"sle", 2, false, bin(&F::make_word_sle)},
        {"ite", 2, false,
         [](F& f, Term* a, Term* b, unsigned) { return f.make_ite(variable(f, "c", 0), a, b); }},
        {"iff", 2, true, bin(&F::make_iff)},
        {"implies", 2, true, bin(&F::make_implies)},
        {"bool-or", 2, true, bin(&F::make_or)},
        {"bool-and", 2, true, bin(&F::make_and)},
        {"bool-not", 1, true, un(&F::make_not)},
    };
}

// One operator at one width, clausified into its own sink.
struct Circuit {
    Formula& f;
    minisat_dsink sink{0};
    // Its cached literals are variables of the sink above, so the two must stay paired.
    word_clausifier wc{&f};
    int solves = 0;
    explicit Circuit(Formula& formula) : f(formula) {}

    // Fixes the inputs, checks the output against the evaluator, then
    // refutes each flipped output bit (all of them, or one at random).
    void check(Term* t, Values inputs, std::mt19937* pick_one) {
        // Variables the caller left open (the condition of an if-then-else)
        // take alternating values.
        for (const Term* v : variables(t))
            if (!inputs.count(v)) inputs[v] = (uint64_t)(solves & 1);
        wc(t, &sink);
        vec<Lit> as;
        bool consistent = true;
        for (const auto& [v, value] : inputs) {
            // An input needs literals of its own before a value can be assumed for it, even if the
            // encoding of t did not visit it.
            wc(const_cast<Term*>(v), &sink);
            assume_value(wc, v, value, as, consistent);
        }
        ASSERT_TRUE(consistent);
        const uint64_t expected = eval(t, inputs);
        solves++;
        ASSERT_EQ(sink.solve(as, 0, false, -1, false), l_True) << t;
        // Read the model before the refutations below, which solve again.
        ASSERT_EQ(model_value(wc, sink, t), expected) << t;
        const bit_vector& out = *wc.lookup(t);
        size_t first = 0, last = out.size();
        // A draw of 13 on an 8-bit output checks bit 5 alone.
        if (pick_one) {
            first = (*pick_one)() % out.size();
            last = first + 1;
        }
        for (size_t i = first; i < last; i++) {
            const bool bit = (expected >> i) & 1;
            // The literal that holds when this bit is right: for expected 5 (binary 101), bit 1 is
            // 0, so b is the negation of out[1].
            const l_bool b = bit ? out[i] : -out[i];
            // A constant bit, such as the top bits of a zero extension, cannot be flipped by an
            // assumption; it must already be the right constant.
            if (!b.is_literal()) {
                ASSERT_EQ(b, lb_True) << t << " bit " << i;
                continue;
            }
            // The flipped bit is assumed on top of the inputs and popped afterwards, so each
            // refutation concerns one bit only.
            as.push(minisat_dsink::to_lit(-b));
            solves++;
            ASSERT_EQ(sink.solve(as, 0, false, -1, false), l_False) << t << " bit " << i;
            as.pop();
        }
    }
};

TEST(BvCircuits, ExhaustiveAtWidthsOneToFour) {
    Formula f;
    int solves = 0;
    for (const Op& op : operators(f)) {
        SCOPED_TRACE(op.name);
        for (unsigned w = 1; w <= (op.boolean ? 1u : 4u); w++) {
            // Width 0 declares a Boolean variable; n is still 2, so it takes both truth values.
            const unsigned vw = op.boolean ? 0 : w;
            // All operators share one formula, so the width is part of the name to keep variables
            // of different types apart.
            Term* x = variable(f, "x" + std::to_string(vw), vw);
            Term* y = variable(f, "y" + std::to_string(vw), vw);
            Circuit c(f);
            const uint64_t n = 1ull << w;
            auto constant = [&](uint64_t v) {
                return f.make_word_constant(mpq_class((unsigned)v), w);
            };
            Term* both = op.make(f, x, y, w);
            for (uint64_t a = 0; a < n; a++) {
                if (op.arity == 1) {
                    c.check(both, {{x, a}}, nullptr);
                    continue;
                }
                for (uint64_t b = 0; b < n; b++) {
                    c.check(both, {{x, a}, {y, b}}, nullptr);
                    // Constant word operands (the Boolean constructors fold
                    // constants, and the clausifier has no hook for them).
                    if (op.boolean) continue;
                    // Only the remaining variable is assumed; the constant is part of the circuit.
                    // At width 4 a binary word operator gets 3 * 256 checks from the pairs.
                    Term* left = op.make(f, constant(a), y, w);
                    Term* right = op.make(f, x, constant(b), w);
                    c.check(left, {{y, b}}, nullptr);
                    c.check(right, {{x, a}}, nullptr);
                }
                // One variable on both sides feeds equal literals to the gates, where they may
                // fold. A term that the constructor has already reduced to true is skipped.
                if (op.arity == 2 && op.make(f, x, x, w)->get_kind() != Term::TERM_TRUE)
                    c.check(op.make(f, x, x, w), {{x, a}}, nullptr);
            }
            solves += c.solves;
        }
    }
    // A floor on the work done, so that loops which stop covering the inputs do not pass
    // unnoticed.
    EXPECT_GT(solves, 10000);
}

TEST(BvCircuits, RandomInputsAtWidthsFiveToSixteen) {
    Formula f;
    // The output bit picked in each check comes from this generator too, so an extra draw anywhere
    // changes all later inputs.
    std::mt19937 rng(777);
    const int inputs = scaled(1000);
    for (const Op& op : operators(f)) {
        if (op.boolean) continue;
        SCOPED_TRACE(op.name);
        // Circuits are created on first use of a width and kept for the current operator only.
        std::map<unsigned, std::unique_ptr<Circuit>> circuits;
        for (int k = 0; k < inputs; k++) {
            const unsigned w = 5 + rng() % 12;
            auto& c = circuits[w];
            if (!c) c = std::make_unique<Circuit>(f);
            Term* x = variable(f, "x" + std::to_string(w), w);
            Term* y = variable(f, "y" + std::to_string(w), w);
            // Every tenth b is zero, to reach zero divisors that random draws would rarely give.
            const uint64_t a = rng() & mask(w), b = k % 10 == 0 ? 0 : rng() & mask(w);
            if (op.arity == 1) {
                c->check(op.make(f, x, y, w), {{x, a}}, &rng);
            } else if (k % 3 == 2) {
                // A constant operand, on either side: a circuit of its own.
                Term* cb = f.make_word_constant(mpq_class((unsigned)b), w);
                Term* ca = f.make_word_constant(mpq_class((unsigned)a), w);
                Circuit alone(f);
                // Both conditions must pick the same side, so that the assumed variable is the one
                // in the term: k = 5 gives x with constant b, k = 20 constant a with y.
                alone.check(k % 2 ? op.make(f, x, cb, w) : op.make(f, ca, y, w),
                            k % 2 ? Values{{x, a}} : Values{{y, b}}, &rng);
            } else {
                c->check(op.make(f, x, y, w), {{x, a}, {y, b}}, &rng);
            }
            // A failed ASSERT inside check returns from check alone, so the test has to stop
            // itself.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test::bvtest
