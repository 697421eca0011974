// Every word operator at widths 1 to 4 on every operand pair, through the
// solver "bv": with the operands fixed by equalities (so nothing folds), the
// result has the value of the SMT-LIB 2 definition, division by zero
// included, and any other value is refuted. The signed modulo the Formula
// expands is checked against the definition on its own as well.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bv_kit.h"
#include "bv_test_support.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvz::BvKit;

// ---- the SMT-LIB 2 definitions over w-bit values ----
struct Smt2 {
    // The width must stay between 1 and 63: `ones` shifts a 64-bit one by `w`, and `msb` shifts by
    // `w - 1`. Operands are expected as unsigned values already below 2^w; the methods mask only
    // where a result can leave that range.
    unsigned w;
    uint64_t ones() const { return (1ull << w) - 1; }
    bool msb(uint64_t a) const { return (a >> (w - 1)) & 1; }
    // Unsigned wraparound followed by the mask gives the two's complement. At width 4, 3 becomes
    // 13, while 0 and the minimum 8 map to themselves.
    uint64_t neg(uint64_t a) const { return (0 - a) & ones(); }
    // The zero test must come first, since dividing by zero is undefined in C++. No mask is
    // needed, because a quotient never exceeds `a`.
    uint64_t udiv(uint64_t a, uint64_t b) const { return b == 0 ? ones() : a / b; }
    uint64_t urem(uint64_t a, uint64_t b) const { return b == 0 ? a : a % b; }
    // Divides magnitudes and negates the quotient when the signs differ, so it truncates toward
    // zero: at width 4, 9 (-7) by 2 gives 7 / 2 = 3, then 13 (-3). Zero counts as a non-negative
    // divisor, so a negative dividend over zero yields neg(15) = 1 and any other yields 15. The
    // overflow -8 / -1 gives udiv(8, 1) = 8, which is -8 again.
    uint64_t sdiv(uint64_t s, uint64_t t) const {
        if (!msb(s) && !msb(t)) return udiv(s, t);
        if (msb(s) && !msb(t)) return neg(udiv(neg(s), t));
        if (!msb(s) && msb(t)) return neg(udiv(s, neg(t)));
        return udiv(neg(s), neg(t));
    }
    // The sign of the remainder follows the dividend; the divisor counts only by its magnitude.
    // With a zero divisor `urem` returns the magnitude of `s`, and the second negation restores
    // `s` itself.
    uint64_t srem(uint64_t s, uint64_t t) const {
        if (!msb(s) && !msb(t)) return urem(s, t);
        if (msb(s) && !msb(t)) return neg(urem(neg(s), t));
        if (!msb(s) && msb(t)) return urem(s, neg(t));
        return neg(urem(neg(s), neg(t)));
    }
    // Unlike `srem`, a nonzero result takes the sign of the divisor.
    uint64_t smod(uint64_t s, uint64_t t) const {
        const uint64_t abs_s = msb(s) ? neg(s) : s, abs_t = msb(t) ? neg(t) : t;
        const uint64_t u = urem(abs_s, abs_t);
        // A zero remainder has to leave before the mixed-sign cases, which would otherwise add the
        // divisor and return `t` instead of 0.
        if (u == 0 || (!msb(s) && !msb(t))) return u;
        // At width 4, 9 (-7) smod 2 has u = 1, and (15 + 2) & 15 = 1. For t = 0 the sum is just
        // neg(u), which is `s`.
        if (msb(s) && !msb(t)) return (neg(u) + t) & ones();
        // At width 4, 7 smod 14 (-2) has u = 1 and gives 15, which is -1.
        if (!msb(s) && msb(t)) return (u + t) & ones();
        return neg(u);
    }
    // The shift amount is a full operand, so at width 4 it runs up to 15. Amounts of `w` or more
    // push out every bit, here and in `lshr`.
    uint64_t shl(uint64_t a, uint64_t b) const { return b >= w ? 0 : (a << b) & ones(); }
    uint64_t lshr(uint64_t a, uint64_t b) const { return b >= w ? 0 : a >> b; }
    uint64_t ashr(uint64_t a, uint64_t b) const {
        if (!msb(a)) return lshr(a, b);
        // The shifted mask fills the vacated top bits with the sign. At width 4, 10 by 1 gives 5 |
        // 120 = 125, masked to 13. With b = 0 the fill lies wholly above the word and the mask
        // drops it.
        return b >= w ? ones() : ((a >> b) | (ones() << (w - b))) & ones();
    }
    // Subtracts 2^w when the sign bit is set: 12 at width 4 reads as -4.
    int64_t sval(uint64_t a) const { return msb(a) ? (int64_t)a - (int64_t)(1ull << w) : (int64_t)a; }
};

struct WordOp {
    const char* name;
    // Unary operators take the second operand too and ignore it, so one loop can drive the whole
    // table.
    std::function<Term*(Formula&, Term*, Term*)> make;
    // Must return a value below 2^(result width), because the test uses it as an index into the
    // equalities over the result.
    std::function<uint64_t(const Smt2&, uint64_t, uint64_t)> value;
    // Only concat uses 2. Popcount fits in the operand width, as a count of at most w is below
    // 2^w.
    unsigned width_factor;  // result width / operand width
};

const std::vector<WordOp>& word_ops() {
    static const std::vector<WordOp> ops = {
        {"bvneg", [](Formula& f, Term* x, Term*) { return f.make_word_neg(x); }, [](const Smt2& s, uint64_t a, uint64_t) { return s.neg(a); }, 1},
        {"bvnot", [](Formula& f, Term* x, Term*) { return f.make_word_not(x); }, [](const Smt2& s, uint64_t a, uint64_t) { return ~a & s.ones(); }, 1},
        {"bvadd", [](Formula& f, Term* x, Term* y) { return f.make_word_add(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return (a + b) & s.ones(); }, 1},
        {"bvsub", [](Formula& f, Term* x, Term* y) { return f.make_word_sub(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return (a - b) & s.ones(); }, 1},
        {"bvmul", [](Formula& f, Term* x, Term* y) { return f.make_word_mul(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return (a * b) & s.ones(); }, 1},
        {"bvudiv", [](Formula& f, Term* x, Term* y) { return f.make_word_udiv(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.udiv(a, b); }, 1},
        {"bvurem", [](Formula& f, Term* x, Term* y) { return f.make_word_urem(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.urem(a, b); }, 1},
        {"bvsdiv", [](Formula& f, Term* x, Term* y) { return f.make_word_sdiv(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.sdiv(a, b); }, 1},
        {"bvsrem", [](Formula& f, Term* x, Term* y) { return f.make_word_srem(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.srem(a, b); }, 1},
        {"bvsmod", [](Formula& f, Term* x, Term* y) { return f.make_word_smod(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.smod(a, b); }, 1},
        {"bvshl", [](Formula& f, Term* x, Term* y) { return f.make_word_lsl(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.shl(a, b); }, 1},
        {"bvlshr", [](Formula& f, Term* x, Term* y) { return f.make_word_lsr(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.lshr(a, b); }, 1},
        {"bvashr", [](Formula& f, Term* x, Term* y) { return f.make_word_asr(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.ashr(a, b); }, 1},
        {"bvand", [](Formula& f, Term* x, Term* y) { return f.make_word_and(x, y); }, [](const Smt2&, uint64_t a, uint64_t b) { return a & b; }, 1},
        {"bvor", [](Formula& f, Term* x, Term* y) { return f.make_word_or(x, y); }, [](const Smt2&, uint64_t a, uint64_t b) { return a | b; }, 1},
        {"bvxor", [](Formula& f, Term* x, Term* y) { return f.make_word_xor(x, y); }, [](const Smt2&, uint64_t a, uint64_t b) { return a ^ b; }, 1},
        {"concat", [](Formula& f, Term* x, Term* y) { return f.make_word_concat(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return a << s.w | b; }, 2},
        {"popcount", [](Formula& f, Term* x, Term*) { return f.make_word_popcount(x); }, [](const Smt2&, uint64_t a, uint64_t) { return (uint64_t)__builtin_popcountll(a); }, 1},
    };
    return ops;
}

// Kept apart from `WordOp` because a comparison yields an atom with a truth value, not a word
// whose value can be read back.
struct Compare {
    const char* name;
    std::function<Term*(Formula&, Term*, Term*)> make;
    std::function<bool(const Smt2&, uint64_t, uint64_t)> holds;
};

TEST(BvExhaustive, SignedModuloExpansionFollowsTheDefinition) {
    for (unsigned w = 1; w <= 4; ++w) {
        Formula f;
        Term* x = test::bvtest::variable(f, "x", w);
        Term* y = test::bvtest::variable(f, "y", w);
        // One expansion per width is evaluated under every pair of values, with no solver
        // involved, so a failure here points at the term itself.
        Term* m = f.make_word_smod(x, y);
        const Smt2 s{w};
        for (uint64_t a = 0; a <= s.ones(); ++a)
            for (uint64_t b = 0; b <= s.ones(); ++b)
                EXPECT_EQ(test::bvtest::eval(m, {{x, a}, {y, b}}), s.smod(a, b)) << a << " smod " << b << " at " << w;
    }
    // -4 smod 2 at width 4.
    EXPECT_EQ(Smt2{4}.smod(12, 2), 0u);
}

TEST(BvExhaustive, EveryOperatorOnEveryOperandPair) {
    // Counts solver verdicts. The widths have 4 + 16 + 64 + 256 = 340 pairs; 18 operators and 4
    // comparisons with two verdicts each make 14960 in a full run.
    int checks = 0;
    for (unsigned w = 1; w <= 4; ++w) {
        const Smt2 s{w};
        for (const WordOp& op : word_ops()) {
            BvKit k;
            Term* x = k.word("x", w);
            Term* y = k.word("y", w);
            Term* r = op.make(k.f, x, y);
            const unsigned rw = w * op.width_factor;
            // `z` names the result, so its value can be read from the solver and denied through an
            // equality.
            Term* z = k.word("z", rw);
            Term* def = k.f.make_equal(z, r);
            std::vector<Term*> xs, ys, zs, atoms{def};
            // The index equals the constant: `xs[v]` is the atom x = v, which lets the loops below
            // pick atoms by operand value.
            for (uint64_t v = 0; v <= s.ones(); ++v) {
                xs.push_back(k.f.make_equal(x, k.num(v, w)));
                ys.push_back(k.f.make_equal(y, k.num(v, w)));
            }
            // Runs over the result width, so concat at width 4 gets 256 equalities.
            for (uint64_t v = 0; v < (1ull << rw); ++v) zs.push_back(k.f.make_equal(z, k.num(v, rw)));
            atoms.insert(atoms.end(), xs.begin(), xs.end());
            atoms.insert(atoms.end(), ys.begin(), ys.end());
            atoms.insert(atoms.end(), zs.begin(), zs.end());
            k.tell(atoms);
            for (uint64_t a = 0; a <= s.ones(); ++a) {
                for (uint64_t b = 0; b <= s.ones(); ++b) {
                    const uint64_t expected = op.value(s, a, b);
                    k.decide();
                    k.assign({k.lit(xs[a]), k.lit(ys[b]), k.lit(def)});
                    // Stops the test on failure, since the value read next is meaningful only in a
                    // consistent state.
                    ASSERT_TRUE(k.check()) << op.name << " " << a << " " << b << " at " << w;
                    EXPECT_EQ((uint64_t)k.value(z), expected) << op.name << " " << a << " " << b << " at " << w;
                    // Added on top of the same assignment. Both operands are fixed, so denying the
                    // expected value leaves no other and a single refutation rules out all wrong
                    // results.
                    k.assign({k.lit(zs[expected], false)});
                    EXPECT_FALSE(k.check()) << op.name << " " << a << " " << b << " at " << w;
                    const std::vector<Lit> c = k.conflict();
                    // The assignment was consistent until this literal was added, so an
                    // explanation without it would be wrong.
                    EXPECT_NE(std::find(c.begin(), c.end(), k.lit(zs[expected], false)), c.end());
                    k.backtrack(0);
                    checks += 2;
                }
            }
        }
        const Compare compares[] = {
            {"bvult", [](Formula& f, Term* x, Term* y) { return f.make_word_ult(x, y); }, [](const Smt2&, uint64_t a, uint64_t b) { return a < b; }},
            {"bvule", [](Formula& f, Term* x, Term* y) { return f.make_word_ule(x, y); }, [](const Smt2&, uint64_t a, uint64_t b) { return a <= b; }},
            {"bvslt", [](Formula& f, Term* x, Term* y) { return f.make_word_slt(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.sval(a) < s.sval(b); }},
            {"bvsle", [](Formula& f, Term* x, Term* y) { return f.make_word_sle(x, y); }, [](const Smt2& s, uint64_t a, uint64_t b) { return s.sval(a) <= s.sval(b); }},
        };
        for (const Compare& cmp : compares) {
            BvKit k;
            Term* x = k.word("x", w);
            Term* y = k.word("y", w);
            Term* atom = cmp.make(k.f, x, y);
            // bvsle is built as a negated bvslt.
            const bool negated = atom->get_kind() == Term::TERM_NOT;
            // The solver is told the bare atom, so the negation is stripped here and accounted for
            // in `holds` below.
            if (negated) atom = atom->get_child(0);
            std::vector<Term*> xs, ys, atoms{atom};
            for (uint64_t v = 0; v <= s.ones(); ++v) {
                xs.push_back(k.f.make_equal(x, k.num(v, w)));
                ys.push_back(k.f.make_equal(y, k.num(v, w)));
                atoms.push_back(xs.back());
                atoms.push_back(ys.back());
            }
            k.tell(atoms);
            for (uint64_t a = 0; a <= s.ones(); ++a) {
                for (uint64_t b = 0; b <= s.ones(); ++b) {
                    // The inequality acts as exclusive or: for bvsle on 2 and 1 the comparison is
                    // false, so the atom under the negation must be true.
                    const bool holds = cmp.holds(s, a, b) != negated;
                    // The right polarity must be accepted and the opposite one refuted; testing
                    // one alone would miss a solver that accepts or rejects everything.
                    for (bool value : {holds, !holds}) {
                        k.decide();
                        k.assign({k.lit(xs[a]), k.lit(ys[b]), k.lit(atom, value)});
                        EXPECT_EQ(k.check(), value == holds) << cmp.name << " " << a << " " << b << " at " << w;
                        // Each polarity needs its own round, or the same atom would be assigned
                        // both ways.
                        k.backtrack(0);
                        checks++;
                    }
                }
            }
        }
    }
    std::printf("%d exhaustive checks\n", checks);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
