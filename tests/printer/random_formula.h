// Random formulas for the printer round trips, built through the Formula's
// declarations and constructors: Boolean structure, linear arithmetic over
// integers and reals, uninterpreted functions and predicates, bit-vectors of
// widths 4, 8 and 16, and if-then-else of every sort.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "core/formula.h"

namespace qorv::test {

// The names of the generator's symbols, by role.
struct RandomNames {
    // The constructor and the generator use these lists by position or by random pick, so an
    // alternative set must keep bools, ints and reals non-empty.
    std::vector<std::string> bools{"p0", "p1", "p2"};
    std::vector<std::string> ints{"i0", "i1", "i2"};
    std::vector<std::string> reals{"r0", "r1"};
    // Two names per width, in the order 4, 8, 16. The constructor reads entry 2 * index(w) + i, so
    // for w = 8 and i = 1 it takes entry 3, w8x1. A replacement list needs six entries in the same
    // order.
    std::vector<std::string> words{"w4x0", "w4x1", "w8x0", "w8x1", "w16x0", "w16x1"};
    std::string fi = "fi", gr = "gr", P = "P", h8 = "h8";

    // Reserved words of the SMT-LIB 1 and native languages and symbols only
    // the SMT-LIB reader takes as they are: every printer must write them so
    // that they read back as themselves.
    static RandomNames awkward() {
        // Starts from the default set and replaces each list with one of the same length, as the
        // words are indexed by position.
        RandomNames n;
        n.bools = {"let", "ITE", "x'"};
        n.ints = {"Int", "_u", "write"};
        n.reals = {"bit1", "VAR"};
        n.words = {"U", "bvbin01", "bv5", "FRAC", "true", "a.b'"};
        n.fi = "store";
        n.gr = "read";
        n.P = "and";
        n.h8 = "bvhexff";
        return n;
    }

    // Names outside the plain names of every language: blanks, quotes,
    // backslashes, line ends and bytes above ASCII.
    static RandomNames hostile() {
        RandomNames n;
        n.bools = {"a b", "say\"hi", "it's"};
        n.ints = {"a-b", "\\", "x\ny"};
        // The letter t is no hex digit, so it ends the escape before it; a letter from a to f
        // there would be read as part of the byte.
        n.reals = {"\xc3\xa9t\xc3\xa9", "\"r\""};
        // The last name is a single byte that is not valid UTF-8 on its own.
        n.words = {"$w", "w:4", "?w8", "#8", "@16", "\xff"};
        n.fi = "f i";
        n.gr = "'g'";
        n.P = "P\\'";
        n.h8 = "h\t8";
        return n;
    }
};

// Draws terms by recursive descent: boolean, integer, real and word call one another with depth -
// 1 and stop at variables or constants once depth reaches 0. The terms are built in the caller's
// Formula, which must outlive the generator. The constructor declares the symbols there, and
// nothing here sets the root term.
class RandomFormula {
public:
    // `with_nand`: also build nand nodes (SMT-LIB 1 writes them as
    // (not (and ...)), which reads back as another node).
    RandomFormula(Formula& f, uint32_t seed, bool with_nand, const RandomNames& names = RandomNames())
        : f(f), rng(seed), nand(with_nand), names(names) {
        using T = SimpleDataType;
        for (const std::string& n : names.bools) bools.push_back(declare(n, {{T::TYPE_BOOLEAN, 0}}));
        for (const std::string& n : names.ints) ints.push_back(declare(n, {{T::TYPE_INTEGER, 0}}));
        for (const std::string& n : names.reals) reals.push_back(declare(n, {{T::TYPE_REAL, 0}}));
        // The inner loop takes two names per width, and index(w) selects both the target list and
        // the names' place in names.words.
        for (int w : {4, 8, 16})
            for (int i = 0; i < 2; ++i)
                words[index(w)].push_back(declare(names.words[size_t(2 * index(w) + i)], {{T::TYPE_WORD, w}}));
        // The last sort in each list is the result: gr takes two reals and gives a real, P takes
        // an integer and gives a Boolean. No term is kept for these; applications refer to them by
        // name.
        declare_function(names.fi, {{T::TYPE_INTEGER, 0}, {T::TYPE_INTEGER, 0}});
        declare_function(names.gr, {{T::TYPE_REAL, 0}, {T::TYPE_REAL, 0}, {T::TYPE_REAL, 0}});
        declare_function(names.P, {{T::TYPE_INTEGER, 0}, {T::TYPE_BOOLEAN, 0}});
        declare_function(names.h8, {{T::TYPE_WORD, 8}, {T::TYPE_WORD, 8}});
    }

    Term* boolean(int depth) {
        if (depth <= 0) return pick(bools);
        // Draws 13 to 15 reach the default and give a plain variable, so some branches end before
        // depth runs out and the shapes vary.
        switch (below(16)) {
            case 0: return f.make_not(boolean(depth - 1));
            // Operands are drawn last to first, one statement each (in an
            // argument list the compiler would choose the order).
            case 1: {
                Term* b = boolean(depth - 1);
                return f.make_and(boolean(depth - 1), b);
            }
            case 2: {
                Term* b = boolean(depth - 1);
                return f.make_or(boolean(depth - 1), b);
            }
            case 3: {
                Term* b = boolean(depth - 1);
                return f.make_xor(boolean(depth - 1), b);
            }
            case 4: {
                Term* b = boolean(depth - 1);
                return f.make_iff(boolean(depth - 1), b);
            }
            case 5: {
                Term* b = boolean(depth - 1);
                return f.make_implies(boolean(depth - 1), b);
            }
            case 6: {
                // Without nand this draw builds a Boolean if-then-else instead, so one seed gives
                // different formulas for the two settings.
                if (nand) {
                    Term* b = boolean(depth - 1);
                    return f.make_nand(boolean(depth - 1), b);
                }
                Term* e = boolean(depth - 1);
                Term* t = boolean(depth - 1);
                return f.make_ite(boolean(depth - 1), t, e);
            }
            case 7: {
                // Drawn in its own statement, before the operands, so that the order of draws
                // stays fixed; the range 0 to 5 matches the cases of compare.
                const unsigned op = below(6);
                Term* b = integer(depth - 1);
                return compare(integer(depth - 1), b, op);
            }
            case 8: {
                const unsigned op = below(6);
                Term* b = real(depth - 1);
                return compare(real(depth - 1), b, op);
            }
            case 9: return word_compare(depth - 1);
            case 10: {
                std::vector<Term*> args{integer(depth - 1)};
                return f.make_UIF(names.P, args);
            }
            case 11: {
                // Elements of a braced list are evaluated left to right, so here the draws need no
                // separate statements.
                std::vector<Term*> v{integer(depth - 1), integer(depth - 1), integer(depth - 1)};
                return f.make_distinct(v);
            }
            case 12: return below(2) ? f.make_true() : f.make_false();
            default: return pick(bools);
        }
    }

    Term* integer(int depth) {
        // Three leaves in four are variables, the rest constants from -20 to 20. The cast to int
        // comes before the subtraction because an unsigned 3 - 20 would wrap around.
        if (depth <= 0) return below(4) ? pick(ints) : f.make_number(mpq_class(int(below(41)) - 20));
        switch (below(8)) {
            case 0: {
                Term* b = integer(depth - 1);
                return f.make_plus(integer(depth - 1), b);
            }
            case 1: {
                Term* b = integer(depth - 1);
                return f.make_minus(integer(depth - 1), b);
            }
            case 2: {
                // One factor is always a constant, from -5 to 5 and possibly 0, which keeps the
                // products linear; the draw below puts it on either side.
                Term* n = f.make_number(mpq_class(int(below(11)) - 5));
                Term* t = integer(depth - 1);
                return below(2) ? f.make_times(n, t) : f.make_times(t, n);
            }
            case 3: return f.make_negate(integer(depth - 1));
            case 4: {
                Term* e = integer(depth - 1);
                Term* t = integer(depth - 1);
                return f.make_ite(boolean(depth - 1), t, e);
            }
            case 5: {
                std::vector<Term*> args{integer(depth - 1)};
                return f.make_UIF(names.fi, args);
            }
            default: return integer(0);
        }
    }

    Term* real(int depth) {
        if (depth <= 0) return below(3) ? pick(reals) : fraction();
        switch (below(8)) {
            case 0: {
                // One time in three the second operand is an integer term, so sums of mixed sorts
                // occur too.
                Term* b = below(3) ? real(depth - 1) : integer(depth - 1);
                return f.make_plus(real(depth - 1), b);
            }
            case 1: {
                Term* b = real(depth - 1);
                return f.make_minus(real(depth - 1), b);
            }
            case 2: {
                Term* b = real(depth - 1);
                return f.make_times(fraction(), b);
            }
            case 3: {
                // The divisor is a constant from 1 to 5: never zero, and the term stays linear.
                Term* divisor = f.make_number(mpq_class(int(below(5)) + 1));
                return f.make_divide(real(depth - 1), divisor);
            }
            case 4: return f.make_negate(real(depth - 1));
            case 5: {
                Term* e = real(depth - 1);
                Term* t = real(depth - 1);
                return f.make_ite(boolean(depth - 1), t, e);
            }
            case 6: {
                std::vector<Term*> args{real(depth - 1), real(depth - 1)};
                return f.make_UIF(names.gr, args);
            }
            default: return real(0);
        }
    }

    // A word of width 4, 8 or 16.
    Term* word(int width, int depth) {
        // Constants lie below 2 to the power min(width, 12): up to 15 for width 4, 255 for width 8
        // and 4095 for width 16, whose top four bits are therefore zero in constants.
        if (depth <= 0)
            return below(3) ? pick(words[index(width)])
                            : f.make_word_constant(below(1u << std::min(width, 12)), unsigned(width));
        // Drawn before the case is chosen, as the first operand of most cases and the fallback
        // where a case does not fit the width. Cases that build from other widths drop it, but its
        // draws still advance the generator.
        Term* a = word(width, depth - 1);
        switch (below(20)) {
            case 0: return f.make_word_add(a, word(width, depth - 1));
            case 1: return f.make_word_sub(a, word(width, depth - 1));
            case 2: return f.make_word_mul(a, word(width, depth - 1));
            // Divisors are arbitrary words here, zero included, unlike in real.
            case 3: return f.make_word_udiv(a, word(width, depth - 1));
            case 4: return f.make_word_urem(a, word(width, depth - 1));
            case 5: return f.make_word_sdiv(a, word(width, depth - 1));
            case 6: return f.make_word_srem(a, word(width, depth - 1));
            case 7: return f.make_word_and(a, word(width, depth - 1));
            case 8: return f.make_word_or(a, word(width, depth - 1));
            case 9: return f.make_word_xor(a, word(width, depth - 1));
            case 10: return f.make_word_lsl(a, word(width, depth - 1));
            case 11: return f.make_word_lsr(a, word(width, depth - 1));
            case 12: return f.make_word_asr(a, word(width, depth - 1));
            case 13: return f.make_word_not(a);
            case 14: return f.make_word_neg(a);
            case 15: {
                Term* e = word(width, depth - 1);
                return f.make_ite(boolean(depth - 1), a, e);
            }
            case 16: {
                // The halves would have width 2, which has no variables: index(2) gives 2, the
                // list of 16-bit words.
                if (width == 4) return a;
                Term* low = word(width / 2, depth - 1);
                return f.make_word_concat(word(width / 2, depth - 1), low);
            }
            case 17: {
                if (width == 16) return a;
                // Selects width bits from a word twice as wide. The low bit runs from 0 to width,
                // so for width 4 the highest choice is bits 7 to 4 of an 8-bit word, still inside
                // it.
                const unsigned lo = below(unsigned(width) + 1);
                return f.make_word_select(word(width * 2, depth - 1), lo + unsigned(width) - 1, lo);
            }
            case 18:
                if (width == 4) return a;
                return below(2) ? f.make_word_zext(word(width / 2, depth - 1), unsigned(width))
                                : f.make_word_sext(word(width / 2, depth - 1), unsigned(width));
            default:
                // The function is declared over 8-bit words only, so other widths fall back to the
                // operand.
                if (width != 8) return a;
                std::vector<Term*> args{a};
                return f.make_UIF(names.h8, args);
        }
    }

private:
    // Declares a symbol and returns its variable term, which the constructor stores for pick.
    Term* declare(const std::string& name, std::vector<std::pair<SimpleDataType::type_t, int>> sorts) {
        declare_function(name, std::move(sorts));
        return f.make_variable(name);
    }
    void declare_function(const std::string& name, std::vector<std::pair<SimpleDataType::type_t, int>> sorts) {
        DataType t;
        for (auto [cls, width] : sorts) t.add_type(cls, width);
        f.declare_variable(name, t);
    }
    // Any width other than 4 or 8 maps to 2, so callers must pass only 4, 8 or 16.
    static int index(int width) { return width == 4 ? 0 : width == 8 ? 1 : 2; }
    // Uniform over 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest unsigned
    // value. The standard does not fix how the distribution maps the engine's output, so a seed
    // repeats its formula only with the same standard library.
    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); }
    Term* pick(const std::vector<Term*>& v) { return v[below(unsigned(v.size()))]; }
    Term* fraction() {
        // The denominator, 1 to 4, is drawn first and is never zero; the numerator runs from -10
        // to 10.
        const int den = int(below(4)) + 1;
        return f.make_number(mpq_class(int(below(21)) - 10, den));
    }
    Term* compare(Term* a, Term* b, unsigned op) {
        switch (op) {
            case 0: return f.make_lt(a, b);
            case 1: return f.make_leq(a, b);
            case 2: return f.make_gt(a, b);
            case 3: return f.make_geq(a, b);
            case 4: return f.make_equal(a, b);
            default: return f.make_not_equal(a, b);
        }
    }
    Term* word_compare(int depth) {
        static const int widths[] = {4, 8, 16};
        const int w = widths[below(3)];
        // Both operands use the one width drawn above, as a comparison needs words of equal width.
        Term* a = word(w, depth);
        Term* b = word(w, depth);
        switch (below(9)) {
            case 0: return f.make_word_ult(a, b);
            case 1: return f.make_word_ule(a, b);
            case 2: return f.make_word_slt(a, b);
            case 3: return f.make_word_sle(a, b);
            case 4: return f.make_word_ugt(a, b);
            case 5: return f.make_word_uge(a, b);
            case 6: return f.make_word_sgt(a, b);
            case 7: return f.make_word_sge(a, b);
            default: return f.make_equal(a, b);
        }
    }

    Formula& f;
    // The single source of every draw: adding, removing or reordering one changes the terms that
    // follow it for the same seed.
    std::mt19937 rng;
    bool nand;
    // A copy, because the constructor's argument may be a temporary, while the function names are
    // needed on each later application.
    RandomNames names;
    std::vector<Term*> bools, ints, reals, words[3];
};

}  // namespace qorv::test
