// The norm_* rules: a second, smaller catalogue registered only by
// bv_normaliser::add_builtin_rules (which the solver does not call).
#include "theorysolver/bvsolver/bv_norm_kit.h"
#include "theorysolver/bvsolver/bv_norm_rules.h"

namespace qorv {

using namespace bvnorm;

// Addition: a constant second argument moves first, when the first is not
// a constant.
Term* norm_addsym::rewrite(Term* t) {
    if (is_const(arg0(t)) || !is_const(arg1(t))) return t;
    return formula->make_word_add(arg1(t), arg0(t));
}

// Addition with a zero argument: the other argument.
Term* norm_add0::rewrite(Term* t) {
    if (is_zero(arg0(t))) return arg1(t);
    return is_zero(arg1(t)) ? arg0(t) : t;
}

// x - 0 -> x
Term* norm_sub0::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// x - x -> 0
Term* norm_subself::rewrite(Term* t) { return arg0(t) == arg1(t) ? zero(formula, t->get_width()) : t; }

// A product with a zero argument: zero.
Term* norm_mul0::rewrite(Term* t) {
    return is_zero(arg0(t)) || is_zero(arg1(t)) ? zero(formula, t->get_width()) : t;
}

// A product with a one argument: the other argument.
Term* norm_mul1::rewrite(Term* t) {
    if (is_one(arg0(t))) return arg1(t);
    return is_one(arg1(t)) ? arg0(t) : t;
}

// A product with a constant power of two below 2^32 on either side (the
// first argument tried first): the other argument shifted left by the
// exponent, a constant of the product's width.
Term* norm_mul2::rewrite(Term* t) {
    for (unsigned i = 0; i < 2; ++i) {
        Term* c = t->get_child(i);
        if (!is_power_of_two(c) || mpz_sizeinbase(value_of(c).get_mpz_t(), 2) > 32) continue;
        const long k = static_cast<long>(mpz_scan1(value_of(c).get_mpz_t(), 0));
        Term* amount = constant(formula, k, t->get_width());
        return formula->make_word_lsl(t->get_child(1 - i), amount);
    }
    return t;
}

// Division by one: the dividend.
Term* norm_udiv1::rewrite(Term* t) { return is_one(arg1(t)) ? arg0(t) : t; }
Term* norm_sdiv1::rewrite(Term* t) { return is_one(arg1(t)) ? arg0(t) : t; }

// An equality between a sum and one of its two summands: the other summand
// equals zero.
Term* norm_eq01::rewrite(Term* t) {
    for (unsigned i = 0; i < 2; ++i) {
        Term* s = t->get_child(i);
        Term* other = t->get_child(1 - i);
        if (!is_kind(s, Term::TERM_WORD_ADD)) continue;
        if (arg0(s) == other) return equals_zero(formula, arg1(s));
        if (arg1(s) == other) return equals_zero(formula, arg0(s));
    }
    return t;
}

// One-bit x <s y -> (x = 1) and (y = 0), as rule15.
Term* norm_slt01::rewrite(Term* t) {
    return arg0(t)->get_width() == 1 ? one_bit_less(formula, arg0(t), 1, arg1(t), 0) : t;
}

// One-bit x <u y -> (x = 0) and (y = 1), as rule7.
Term* norm_ult01::rewrite(Term* t) {
    return arg0(t)->get_width() == 1 ? one_bit_less(formula, arg0(t), 0, arg1(t), 1) : t;
}

// x <s 0 -> the top bit of x is 1
Term* norm_slt02::rewrite(Term* t) { return is_zero(arg1(t)) ? top_bit_is(formula, arg0(t), 1) : t; }

// 0 <=s x -> the top bit of x is 0
Term* norm_sle01::rewrite(Term* t) { return is_zero(arg0(t)) ? top_bit_is(formula, arg1(t), 0) : t; }

// 0 <u x -> not (x = 0)
Term* norm_ult02::rewrite(Term* t) {
    if (!is_zero(arg0(t))) return t;
    Term* e = formula->make_equal(arg1(t), arg0(t));
    return formula->make_not(e);
}

// x <=u 0 -> x = 0
Term* norm_ule01::rewrite(Term* t) { return is_zero(arg1(t)) ? formula->make_equal(arg0(t), arg1(t)) : t; }

// 0 <=u x -> true
Term* norm_ule02::rewrite(Term* t) { return is_zero(arg0(t)) ? formula->make_true() : t; }

// A selection as wide as its word: the word.
Term* norm_select::rewrite(Term* t) { return t->get_width() == arg0(t)->get_width() ? arg0(t) : t; }

namespace {

// The operand that is the constant zero or all ones, with the other one:
// index of the constant, or 2 when neither is. Zero is tested against the
// rule's held rational.
unsigned special_operand(const Term* t, const mpq_class& zero_value, bool& is_zero_operand) {
    for (unsigned i = 0; i < 2; ++i) {
        const Term* c = t->get_child(i);
        if (!is_const(c)) continue;
        if (*c->to_number() == zero_value) {
            is_zero_operand = true;
            return i;
        }
        if (is_ones(c)) {
            is_zero_operand = false;
            return i;
        }
    }
    return 2;
}

}  // namespace

// 0 & x -> 0, ones & x -> x, either side
Term* norm_and01::rewrite(Term* t) {
    bool z = false;
    const unsigned i = special_operand(t, zero, z);
    if (i == 2) return t;
    return z ? t->get_child(i) : t->get_child(1 - i);
}

// 0 or x -> x, ones or x -> ones, either side
Term* norm_or01::rewrite(Term* t) {
    bool z = false;
    const unsigned i = special_operand(t, zero, z);
    if (i == 2) return t;
    return z ? t->get_child(1 - i) : t->get_child(i);
}

// 0 xor x -> x, ones xor x -> ~x, either side
Term* norm_xor01::rewrite(Term* t) {
    bool z = false;
    const unsigned i = special_operand(t, zero, z);
    if (i == 2) return t;
    return z ? t->get_child(1 - i) : formula->make_word_not(t->get_child(1 - i));
}

}  // namespace qorv
