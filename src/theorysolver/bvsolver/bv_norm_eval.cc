// Evaluation rules: an operator or comparison over word constants folds to
// a constant of the term's width (exact integers, reduced modulo 2^width by
// make_word_constant) or to a truth value.
//
// Division by zero is the one function the whole solver uses: x udiv 0 is
// all ones, x urem 0 is x; the signed forms follow from their construction
// (x sdiv 0 is all ones for x >= 0 and 1 for x < 0, x srem 0 is x).
#include "theorysolver/bvsolver/bv_norm_kit.h"
#include "theorysolver/bvsolver/bv_norm_rules.h"

namespace qorv {

using namespace bvnorm;

namespace {

bool both_const(const Term* t) { return is_const(arg0(t)) && is_const(arg1(t)); }

Term* truth(Formula* f, bool v) { return v ? f->make_true() : f->make_false(); }

// The magnitude of a constant: a itself, or for a negative a the rule `neg`
// applied to the term -a.
Term* magnitude(Formula* f, eval_neg& neg, Term* a, bool negative) {
    return negative ? neg(f->make_word_neg(a)) : a;
}

// Signed comparison of two constants of width w: when the signs differ, a
// is the smaller exactly when it is negative.
bool signed_less(const Term* a, const Term* b, unsigned w, bool or_equal) {
    const bool sa = sign_bit(a, w);
    if (sa != sign_bit(b, w)) return sa;
    return or_equal ? value_of(a) <= value_of(b) : value_of(a) < value_of(b);
}

}  // namespace

// Two constants of one width and value are one term; comparing the values
// also answers right for constants that were named apart.
Term* eval_eq::rewrite(Term* t) {
    if (!arg0(t)->is_word() || !both_const(t)) return t;
    return truth(formula, value_of(arg0(t)) == value_of(arg1(t)));
}

Term* eval_ult::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return truth(formula, value_of(arg0(t)) < value_of(arg1(t)));
}

Term* eval_ule::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return truth(formula, value_of(arg0(t)) <= value_of(arg1(t)));
}

Term* eval_slt::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return truth(formula, signed_less(arg0(t), arg1(t), arg0(t)->get_width(), false));
}

Term* eval_sle::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return truth(formula, signed_less(arg0(t), arg1(t), arg0(t)->get_width(), true));
}

Term* eval_add::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return constant(formula, value_of(arg0(t)) + value_of(arg1(t)), t->get_width());
}

// c1 + (c2 + y) -> (c1 + c2) + y; the inner sum is folded when the result
// is walked.
Term* eval_add2::rewrite(Term* t) {
    Term* inner = arg1(t);
    if (!is_const(arg0(t)) || !is_kind(inner, Term::TERM_WORD_ADD) || !is_const(arg0(inner))) return t;
    Term* sum = formula->make_word_add(arg0(t), arg0(inner));
    return formula->make_word_add(sum, arg1(inner));
}

Term* eval_sub::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return constant(formula, value_of(arg0(t)) - value_of(arg1(t)), t->get_width());
}

Term* eval_mul::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return constant(formula, value_of(arg0(t)) * value_of(arg1(t)), t->get_width());
}

Term* eval_neg::rewrite(Term* t) {
    if (!is_const(arg0(t))) return t;
    return constant(formula, -value_of(arg0(t)), t->get_width());
}

Term* eval_udiv::rewrite(Term* t) {
    if (!both_const(t)) return t;
    const mpz_class& b = value_of(arg1(t));
    if (b == 0) return ones(formula, t->get_width());
    return constant(formula, value_of(arg0(t)) / b, t->get_width());
}

Term* eval_urem::rewrite(Term* t) {
    if (!both_const(t)) return t;
    const mpz_class& b = value_of(arg1(t));
    if (b == 0) return constant(formula, value_of(arg0(t)), t->get_width());
    return constant(formula, value_of(arg0(t)) % b, t->get_width());
}

// On magnitudes: A = |a| and B = |b| (the negation of a built first), the
// unsigned quotient, negated when the signs differ.
Term* eval_sdiv::rewrite(Term* t) {
    if (!both_const(t)) return t;
    const unsigned w = t->get_width();
    Term* a = arg0(t);
    Term* b = arg1(t);
    const bool sa = sign_bit(a, w);
    const bool sb = sign_bit(b, w);
    Term* ma = magnitude(formula, neg, a, sa);
    Term* mb = magnitude(formula, neg, b, sb);
    Term* q = udiv(formula->make_word_udiv(ma, mb));
    return sa == sb ? q : neg(formula->make_word_neg(q));
}

// The unsigned remainder of the magnitudes, with the sign of the dividend.
Term* eval_srem::rewrite(Term* t) {
    if (!both_const(t)) return t;
    const unsigned w = t->get_width();
    Term* a = arg0(t);
    Term* b = arg1(t);
    const bool sa = sign_bit(a, w);
    Term* ma = magnitude(formula, neg, a, sa);
    Term* mb = magnitude(formula, neg, b, sign_bit(b, w));
    Term* r = urem(formula->make_word_urem(ma, mb));
    return sa ? neg(formula->make_word_neg(r)) : r;
}

namespace {

// a shifted by b bits, left or right, at width w: 0 when b is at least w.
Term* shift(Formula* f, Term* t, bool left) {
    if (!both_const(t)) return t;
    const unsigned w = t->get_width();
    const mpz_class& b = value_of(arg1(t));
    if (b >= w) return zero(f, w);
    mpz_class r;
    if (left)
        mpz_mul_2exp(r.get_mpz_t(), value_of(arg0(t)).get_mpz_t(), b.get_ui());
    else
        mpz_fdiv_q_2exp(r.get_mpz_t(), value_of(arg0(t)).get_mpz_t(), b.get_ui());
    return constant(f, r, w);
}

}  // namespace

Term* eval_lsl::rewrite(Term* t) { return shift(formula, t, true); }

Term* eval_lsr::rewrite(Term* t) { return shift(formula, t, false); }

Term* eval_select::rewrite(Term* t) {
    if (!is_const(arg0(t))) return t;
    mpz_class r;
    mpz_fdiv_q_2exp(r.get_mpz_t(), value_of(arg0(t)).get_mpz_t(), sel_lo(t));
    return constant(formula, r, t->get_width());
}

Term* eval_concat::rewrite(Term* t) {
    if (!both_const(t)) return t;
    mpz_class r;
    mpz_mul_2exp(r.get_mpz_t(), value_of(arg0(t)).get_mpz_t(), arg1(t)->get_width());
    r += value_of(arg1(t));
    return constant(formula, r, t->get_width());
}

Term* eval_and::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return constant(formula, value_of(arg0(t)) & value_of(arg1(t)), t->get_width());
}

Term* eval_or::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return constant(formula, value_of(arg0(t)) | value_of(arg1(t)), t->get_width());
}

Term* eval_xor::rewrite(Term* t) {
    if (!both_const(t)) return t;
    return constant(formula, value_of(arg0(t)) ^ value_of(arg1(t)), t->get_width());
}

// 2^w - 1 - a, as -1 - a modulo 2^w.
Term* eval_not::rewrite(Term* t) {
    if (!is_const(arg0(t))) return t;
    return constant(formula, -1 - value_of(arg0(t)), t->get_width());
}

Term* eval_zext::rewrite(Term* t) {
    if (!is_const(arg0(t))) return t;
    return constant(formula, value_of(arg0(t)), t->get_width());
}

// A negative a of width v is a - 2^v; modulo 2^w that sets bits v to w - 1.
Term* eval_sext::rewrite(Term* t) {
    Term* a = arg0(t);
    if (!is_const(a)) return t;
    const unsigned v = a->get_width();
    if (!sign_bit(a, v)) return constant(formula, value_of(a), t->get_width());
    mpz_class high;
    mpz_ui_pow_ui(high.get_mpz_t(), 2, v);
    return constant(formula, value_of(a) - high, t->get_width());
}

}  // namespace qorv
