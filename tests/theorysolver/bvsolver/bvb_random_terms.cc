/*
 * Grows random word terms top-down: each operator picks its operands' widths so that the result
 * has the width asked for, then recurses with one less depth until a variable or constant ends the
 * branch. An atom draws one width and compares two such words. All choices come from the one
 * generator, so the same seed and the same calls repeat the same terms.
 */
#include "theorysolver/bvsolver/bvb_random_terms.h"

#include "theorysolver/bvsolver/bv_norm_support.h"

namespace qorv::test::bvb {

RandomTerms::RandomTerms(Formula& formula, uint64_t seed, unsigned max_w, unsigned n)
    : rng(seed), f(formula), max_width(max_w), names(n) {}

// max_width must be at least 1, because below takes a remainder by it.
unsigned RandomTerms::width() { return 1 + below(max_width); }

Term* RandomTerms::variable(unsigned w) {
    const std::string name = "v" + std::to_string(w) + "_" + std::to_string(below(names));
    // The first draw of a name declares it; later draws reuse that variable, so atoms come to
    // share variables.
    if (f.get_symbol_table().find_symbol(name)) return f.make_variable(name);
    return bv::declare(f, name, w);
}

Term* RandomTerms::constant(unsigned w) {
    // Small values, all ones and random ones alike.
    uint64_t v;
    switch (below(4)) {
        case 0: v = below(3); break;
        case 1: v = ~uint64_t(0); break;
        default: v = rng(); break;
    }
    // The mask keeps the value in range: at width 1 a drawn 2 becomes 0, and all ones becomes 1.
    return f.make_word_constant(mpq_class(mpz_class(std::to_string(v & bv::mask(w)))), w);
}

Term* RandomTerms::word(unsigned w, int depth) {
    if (depth <= 0 || below(10) < 3) return below(4) == 0 ? constant(w) : variable(w);
    const int d = depth - 1;
    // Above smod_max_width the short circuit skips the draw as well, so changing that limit
    // changes the terms that follow.
    if (w <= smod_max_width && below(8) == 0) {
        Term* b = word(w, d);  // the right operand first, as elsewhere here
        return f.make_word_smod(word(w, d), b);
    }
    const unsigned op = below(20);
    if (op < 13) {
        // x op x is rare on purpose: a division of a wide word by itself is
        // a hard instance for plain bit-blasting.
        Term* a = word(w, d);
        Term* b = word(w, d);
        // One redraw only, so equal operands stay possible.
        if (a == b) b = word(w, d);
        static Term* (Formula::*const make[13])(Term*, Term*) = {
            &Formula::make_word_add,  &Formula::make_word_sub, &Formula::make_word_mul,
            &Formula::make_word_udiv, &Formula::make_word_urem, &Formula::make_word_sdiv,
            &Formula::make_word_srem, &Formula::make_word_lsl, &Formula::make_word_lsr,
            &Formula::make_word_asr,  &Formula::make_word_and, &Formula::make_word_or,
            &Formula::make_word_xor};
        return (f.*make[op])(a, b);
    }
    switch (op) {
        case 13: return f.make_word_not(word(w, d));
        case 14: return f.make_word_neg(word(w, d));
        case 15:
        case 16: {
            // Width 1 has no narrower operand; recursing with d still ends.
            if (w == 1) return word(w, d);
            const unsigned v = 1 + below(w - 1);
            Term* a = word(v, d);
            return below(2) ? f.make_word_zext(a, w) : f.make_word_sext(a, w);
        }
        case 17: {
            if (w >= max_width) return word(w, d);
            const unsigned v = w + 1 + below(max_width - w);
            // The slice must fit: for w = 4 and v = 8, lo is 0 to 4, and lo = 4 selects bits 7
            // down to 4.
            const unsigned lo = below(v - w + 1);
            return f.make_word_select(word(v, d), lo + w - 1, lo);
        }
        default: {
            if (w == 1) return word(w, d);
            const unsigned high = 1 + below(w - 1);
            // Separate statements fix the order of the draws, which C++ leaves open for call
            // arguments.
            Term* a = word(high, d);
            Term* b = word(w - high, d);
            return f.make_word_concat(a, b);
        }
    }
}

Term* RandomTerms::atom(int depth) {
    const unsigned w = width();
    Term* a = word(w, depth);
    Term* b = word(w, depth);
    switch (below(9)) {
        case 0: return f.make_equal(a, b);
        case 1: return f.make_word_ult(a, b);
        case 2: return f.make_word_ule(a, b);
        case 3: return f.make_word_slt(a, b);
        case 4: return f.make_word_sle(a, b);
        case 5: return f.make_word_ugt(a, b);
        case 6: return f.make_word_uge(a, b);
        case 7: return f.make_word_sgt(a, b);
        default: return f.make_word_sge(a, b);
    }
}

uint64_t word_value(Term* t) { return low_u64(t->to_number()->get_num()); }

}  // namespace qorv::test::bvb
