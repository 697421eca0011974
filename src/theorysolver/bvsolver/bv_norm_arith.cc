// Rewrite rules for word arithmetic and shifts: negation, addition,
// subtraction, multiplication, division and remainder, shifts. Sums and
// products keep a constant first and otherwise order their arguments by
// increasing id. Results are built inner terms first, left to right.
#include "theorysolver/bvsolver/bv_norm_kit.h"
#include "theorysolver/bvsolver/bv_norm_rules.h"

namespace qorv {

using namespace bvnorm;

namespace {

bool is_add(const Term* t) { return is_kind(t, Term::TERM_WORD_ADD); }
bool is_sub(const Term* t) { return is_kind(t, Term::TERM_WORD_SUB); }

// The index of the lowest set bit of a non-zero constant c, as a constant
// of width w(c).
Term* lowest_bit_index(Formula* f, const Term* c) {
    return constant(f, static_cast<long>(mpz_scan1(value_of(c).get_mpz_t(), 0)), c->get_width());
}

// The shift amounts of (x op c1) op c2 with c1 + c2 below 2^w(c1): the sum
// does not wrap, so one shift by it is the same as the two.
bool sum_fits(const Term* c1, const Term* c2) {
    mpz_class s = value_of(c1) + value_of(c2);
    return mpz_sizeinbase(s.get_mpz_t(), 2) <= c1->get_width();
}

// (x op c1) op c2 -> x op (c1 + c2) for the shift `kind` built by `make`,
// when the amounts are constants whose sum does not wrap.
Term* merge_shifts(Formula* f, Term* t, Term::nodetype_t kind, Term* (Formula::*make)(Term*, Term*)) {
    Term* inner = arg0(t);
    Term* c2 = arg1(t);
    if (!is_kind(inner, kind) || !is_const(arg1(inner)) || !is_const(c2)) return t;
    Term* c1 = arg1(inner);
    if (!sum_fits(c1, c2)) return t;
    Term* sum = f->make_word_add(c1, c2);
    return (f->*make)(arg0(inner), sum);
}

}  // namespace

// ---- negation ----

// -(-x) -> x
Term* rule59::rewrite(Term* t) { return is_kind(arg0(t), Term::TERM_WORD_NEG) ? arg0(arg0(t)) : t; }

// ---- addition ----

// 0 + x -> x
Term* rule29::rewrite(Term* t) { return is_zero(arg0(t)) ? arg1(t) : t; }

// x + 0 -> x
Term* rule30::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// x + c -> c + x
Term* rule31::rewrite(Term* t) { return is_const(arg1(t)) ? formula->make_word_add(arg1(t), arg0(t)) : t; }

// x + y, x not a constant, id(y) < id(x) -> y + x
Term* rule32::rewrite(Term* t) { return out_of_order(t) ? formula->make_word_add(arg1(t), arg0(t)) : t; }

// (x + c1) + c2 -> x + (c1 + c2)
Term* rule33::rewrite(Term* t) {
    Term* s = arg0(t);
    Term* c2 = arg1(t);
    if (!is_add(s) || !is_const(arg1(s)) || !is_const(c2)) return t;
    Term* c = formula->make_word_add(arg1(s), c2);
    return formula->make_word_add(arg0(s), c);
}

// c1 + (c2 + y) -> (c1 + c2) + y, as eval_add2 (which comes first).
Term* rule34::rewrite(Term* t) {
    Term* s = arg1(t);
    if (!is_const(arg0(t)) || !is_add(s) || !is_const(arg0(s))) return t;
    Term* c = formula->make_word_add(arg0(t), arg0(s));
    return formula->make_word_add(c, arg1(s));
}

// x + (c + y) -> c + (x + y)
Term* rule35::rewrite(Term* t) {
    Term* s = arg1(t);
    if (!is_add(s) || !is_const(arg0(s))) return t;
    Term* xy = formula->make_word_add(arg0(t), arg1(s));
    return formula->make_word_add(arg0(s), xy);
}

// c1 + (x - c2) -> (c1 - c2) + x
Term* rule36::rewrite(Term* t) {
    Term* d = arg1(t);
    if (!is_const(arg0(t)) || !is_sub(d) || !is_const(arg1(d))) return t;
    Term* c = formula->make_word_sub(arg0(t), arg1(d));
    return formula->make_word_add(c, arg0(d));
}

// c1 + (c2 - x) -> (c1 + c2) - x
Term* rule37::rewrite(Term* t) {
    Term* d = arg1(t);
    if (!is_const(arg0(t)) || !is_sub(d) || !is_const(arg0(d))) return t;
    Term* c = formula->make_word_add(arg0(t), arg0(d));
    return formula->make_word_sub(c, arg1(d));
}

// x + x -> 2 * x
Term* rule41::rewrite(Term* t) {
    Term* x = arg0(t);
    if (x != arg1(t)) return t;
    Term* two = constant(formula, 2L, t->get_width());
    return formula->make_word_mul(two, x);
}

// ---- subtraction ----

// x - x -> 0
Term* rule38::rewrite(Term* t) { return arg0(t) == arg1(t) ? zero(formula, t->get_width()) : t; }

// c1 - (c2 - x) -> (c1 - c2) + x
Term* rule39::rewrite(Term* t) {
    Term* d = arg1(t);
    if (!is_const(arg0(t)) || !is_sub(d) || !is_const(arg0(d))) return t;
    Term* c = formula->make_word_sub(arg0(t), arg0(d));
    return formula->make_word_add(c, arg1(d));
}

// Repeats rule38, which comes first in the list.
Term* rule42::rewrite(Term* t) { return arg0(t) == arg1(t) ? zero(formula, t->get_width()) : t; }

// x - 0 -> x
Term* rule43::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// 0 - x -> -x
Term* rule44::rewrite(Term* t) { return is_zero(arg0(t)) ? formula->make_word_neg(arg1(t)) : t; }

// ---- multiplication ----

// 0 * x -> 0
Term* rule60::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// 1 * x -> x
Term* rule61::rewrite(Term* t) { return is_one(arg0(t)) ? arg1(t) : t; }

// x * c -> c * x
Term* rule62::rewrite(Term* t) { return is_const(arg1(t)) ? formula->make_word_mul(arg1(t), arg0(t)) : t; }

// x * y, x not a constant, id(y) < id(x) -> y * x
Term* rule63::rewrite(Term* t) { return out_of_order(t) ? formula->make_word_mul(arg1(t), arg0(t)) : t; }

// c * x, c a power of two -> x << k. The index k is made first, whether c is
// a power of two or not (a zero c has no set bit and makes nothing).
Term* rule87::rewrite(Term* t) {
    Term* c = arg0(t);
    if (!is_const(c) || is_zero(c)) return t;
    Term* k = lowest_bit_index(formula, c);
    if (!is_power_of_two(c)) return t;
    return formula->make_word_lsl(arg1(t), k);
}

// ---- division and remainder ----

// 0 udiv x -> 0 holds only for x other than 0 (0 udiv 0 is all ones): the
// term stays.
Term* rule64::rewrite(Term* t) { return t; }

// x udiv 1 -> x
Term* rule65::rewrite(Term* t) { return is_one(arg1(t)) ? arg0(t) : t; }

// x udiv x -> 1 holds only for x other than 0: the term stays.
Term* rule66::rewrite(Term* t) { return t; }

// x udiv c, c a power of two -> x >> k. The index k is made first, as in
// rule87.
Term* rule86::rewrite(Term* t) {
    Term* c = arg1(t);
    if (!is_const(c) || is_zero(c)) return t;
    Term* k = lowest_bit_index(formula, c);
    if (!is_power_of_two(c)) return t;
    return formula->make_word_lsr(arg0(t), k);
}

// 0 urem x -> 0 (also for x = 0: the remainder is the dividend)
Term* rule67::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// x urem x -> 0
Term* rule68::rewrite(Term* t) { return arg0(t) == arg1(t) ? zero(formula, t->get_width()) : t; }

// 0 sdiv x -> 0 and x sdiv x -> 1 fail at x = 0, as their unsigned forms:
// the terms stay.
Term* rule69::rewrite(Term* t) { return t; }
Term* rule71::rewrite(Term* t) { return t; }

// x sdiv 1 -> x
Term* rule70::rewrite(Term* t) { return is_one(arg1(t)) ? arg0(t) : t; }

// 0 srem x -> 0
Term* rule72::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// x srem x -> 0
Term* rule73::rewrite(Term* t) { return arg0(t) == arg1(t) ? zero(formula, t->get_width()) : t; }

// ---- shifts ----

// 0 << x -> 0
Term* rule74::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// x << 0 -> x
Term* rule75::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// x << c, c >= w(x) -> 0
Term* rule76::rewrite(Term* t) {
    Term* c = arg1(t);
    return is_const(c) && value_of(c) >= t->get_width() ? zero(formula, t->get_width()) : t;
}

// (x << c1) << c2 -> x << (c1 + c2). In the list rule76 leaves both amounts
// below the width, so the sum cannot wrap; the guard keeps the rule sound on
// its own.
Term* rule77::rewrite(Term* t) {
    return merge_shifts(formula, t, Term::TERM_WORD_LSL, &Formula::make_word_lsl);
}

// 0 >> x -> 0
Term* rule78::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// x >> 0 -> x
Term* rule79::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// x >> c, c >= w(x) -> 0
Term* rule80::rewrite(Term* t) {
    Term* c = arg1(t);
    return is_const(c) && value_of(c) >= t->get_width() ? zero(formula, t->get_width()) : t;
}

// (x >> c1) >> c2 -> x >> (c1 + c2), guarded as rule77.
Term* rule81::rewrite(Term* t) {
    return merge_shifts(formula, t, Term::TERM_WORD_LSR, &Formula::make_word_lsr);
}

// 0 >>a x -> 0
Term* rule82::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// ones >>a x -> ones
Term* rule83::rewrite(Term* t) { return is_ones(arg0(t)) ? arg0(t) : t; }

// x >>a 0 -> x
Term* rule84::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// (x >>a c1) >>a c2 -> x >>a (c1 + c2), only when the sum does not wrap at
// the width of c1 (no earlier rule bounds the amounts of an arithmetic
// shift; a wrapped sum would shift by less).
Term* rule85::rewrite(Term* t) {
    return merge_shifts(formula, t, Term::TERM_WORD_ASR, &Formula::make_word_asr);
}

}  // namespace qorv
