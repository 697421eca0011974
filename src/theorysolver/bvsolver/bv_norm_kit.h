// Small pattern tests and constant makers shared by the rule files of the
// bit-vector normaliser. A word constant is a TERM_NUMBER term; its value is
// the numerator of its rational (a non-negative integer below 2^width).
#pragma once

#include <gmpxx.h>

#include "core/formula.h"
#include "core/term.h"

namespace qorv::bvnorm {

inline bool is_const(const Term* t) { return t->get_kind() == Term::TERM_NUMBER; }
inline bool is_kind(const Term* t, Term::nodetype_t k) { return t->get_kind() == k; }
inline const mpz_class& value_of(const Term* t) { return t->to_number()->get_num(); }

inline bool is_value(const Term* t, unsigned long v) { return is_const(t) && value_of(t) == v; }
inline bool is_zero(const Term* t) { return is_value(t, 0); }
inline bool is_one(const Term* t) { return is_value(t, 1); }
// All bits 1: the population count of the value equals the width.
inline bool is_ones(const Term* t) {
    return is_const(t) && mpz_popcount(value_of(t).get_mpz_t()) == t->get_width();
}
inline bool is_power_of_two(const Term* t) {
    return is_const(t) && mpz_popcount(value_of(t).get_mpz_t()) == 1;
}
// Bit w - 1 of a constant's value.
inline bool sign_bit(const Term* t, unsigned w) { return mpz_tstbit(value_of(t).get_mpz_t(), w - 1) != 0; }

inline Term* arg0(const Term* t) { return t->get_child(0); }
inline Term* arg1(const Term* t) { return t->get_child(1); }
inline Term* arg2(const Term* t) { return t->get_child(2); }

// The bounds of a selection x[h:l] (its second and third argument).
inline unsigned sel_hi(const Term* t) { return t->get_child(1)->get_unsigned_val(); }
inline unsigned sel_lo(const Term* t) { return t->get_child(2)->get_unsigned_val(); }

// The word constant of width w holding v modulo 2^w.
inline Term* constant(Formula* f, const mpz_class& v, unsigned w) {
    return f->make_word_constant(mpq_class(v), w);
}
inline Term* constant(Formula* f, long v, unsigned w) { return f->make_word_constant(mpq_class(v), w); }
inline Term* zero(Formula* f, unsigned w) { return constant(f, 0L, w); }
inline Term* one(Formula* f, unsigned w) { return constant(f, 1L, w); }
inline Term* ones(Formula* f, unsigned w) { return constant(f, -1L, w); }

// x op y with x not a constant and id(y) < id(x): the swap to y op x is due
// (sums, products and bitwise operators order their arguments this way).
inline bool out_of_order(const Term* t) {
    return !is_const(arg0(t)) && arg1(t)->get_id() < arg0(t)->get_id();
}

// Shared result shapes, each built inner terms first, left to right.

// x = 0, the 0 of the width of x.
inline Term* equals_zero(Formula* f, Term* x) {
    Term* z = zero(f, x->get_width());
    return f->make_equal(x, z);
}

// x[w-1:w-1] = bit, the bit a constant of width 1.
inline Term* top_bit_is(Formula* f, Term* x, long bit) {
    const unsigned w = x->get_width();
    Term* top = f->make_word_select(x, w - 1, w - 1);
    Term* b = constant(f, bit, 1);
    return f->make_equal(top, b);
}

// (x = xv) and (y = yv) over one-bit words: a one-bit comparison x < y.
inline Term* one_bit_less(Formula* f, Term* x, long xv, Term* y, long yv) {
    Term* cx = constant(f, xv, 1);
    Term* ex = f->make_equal(x, cx);
    Term* cy = constant(f, yv, 1);
    Term* ey = f->make_equal(y, cy);
    return f->make_and(ex, ey);
}

}  // namespace qorv::bvnorm
