// Rewrite rules for comparisons and equalities between words. Results are
// built inner terms first, left to right, one constructor call per
// statement (argument evaluation order would otherwise decide the ids).
// Constant arithmetic in a result is built as terms and folded when the
// result is walked.
#include "theorysolver/bvsolver/bv_norm_kit.h"
#include "theorysolver/bvsolver/bv_norm_rules.h"

namespace qorv {

using namespace bvnorm;

namespace {

bool is_add(const Term* t) { return is_kind(t, Term::TERM_WORD_ADD); }
bool is_sub(const Term* t) { return is_kind(t, Term::TERM_WORD_SUB); }
bool is_not(const Term* t) { return is_kind(t, Term::TERM_WORD_NOT); }

// (a = b) and (c = d), the equalities built in that order.
Term* both_equal(Formula* f, Term* a, Term* b, Term* c, Term* d) {
    Term* e1 = f->make_equal(a, b);
    Term* e2 = f->make_equal(c, d);
    return f->make_and(e1, e2);
}

// not (x = c)
Term* not_equal(Formula* f, Term* x, Term* c) {
    Term* e = f->make_equal(x, c);
    return f->make_not(e);
}

}  // namespace

// ---- unsigned less-than ----

// x <u 0 -> false
Term* rule1::rewrite(Term* t) { return is_zero(arg1(t)) ? formula->make_false() : t; }

// 0 <u x -> not (x = 0)
Term* rule2::rewrite(Term* t) {
    if (!is_zero(arg0(t))) return t;
    return not_equal(formula, arg1(t), arg0(t));
}

// x <u 1 -> x = 0
Term* rule3::rewrite(Term* t) {
    if (!is_one(arg1(t))) return t;
    Term* x = arg0(t);
    Term* z = zero(formula, x->get_width());
    return formula->make_equal(x, z);
}

// ones <u x -> false
Term* rule4::rewrite(Term* t) { return is_ones(arg0(t)) ? formula->make_false() : t; }

// x <u ones -> not (x = ones)
Term* rule5::rewrite(Term* t) {
    if (!is_ones(arg1(t))) return t;
    return not_equal(formula, arg0(t), arg1(t));
}

// x <u x -> false
Term* rule6::rewrite(Term* t) { return arg0(t) == arg1(t) ? formula->make_false() : t; }

// x <u y, w(x) = 1 -> (x = 0) and (y = 1)
Term* rule7::rewrite(Term* t) {
    return arg0(t)->get_width() == 1 ? one_bit_less(formula, arg0(t), 0, arg1(t), 1) : t;
}

// c <u popcount((ones + x) & x), the same x twice -> (c + 1) <u popcount(x).
// Not for c = ones, where the left side is false and c + 1 wraps to 0
// (rule4, earlier in the list, answers that case).
Term* rule110::rewrite(Term* t) {
    Term* c = arg0(t);
    Term* p = arg1(t);
    if (!is_const(c) || is_ones(c) || !is_kind(p, Term::TERM_WORD_POPCOUNT)) return t;
    Term* a = arg0(p);
    if (!is_kind(a, Term::TERM_WORD_AND) || !is_add(arg0(a))) return t;
    Term* sum = arg0(a);
    Term* x = arg1(a);
    if (!is_ones(arg0(sum)) || arg1(sum) != x) return t;
    Term* o = one(formula, c->get_width());
    Term* c1 = formula->make_word_add(c, o);
    Term* px = formula->make_word_popcount(x);
    return formula->make_word_ult(c1, px);
}

// ---- unsigned at-most ----

// 0 <=u x -> true
Term* rule8::rewrite(Term* t) { return is_zero(arg0(t)) ? formula->make_true() : t; }

// x <=u 0 -> x = 0
Term* rule9::rewrite(Term* t) { return is_zero(arg1(t)) ? formula->make_equal(arg0(t), arg1(t)) : t; }

// ones <=u x -> x = ones
Term* rule10::rewrite(Term* t) { return is_ones(arg0(t)) ? formula->make_equal(arg1(t), arg0(t)) : t; }

// x <=u ones -> true
Term* rule11::rewrite(Term* t) { return is_ones(arg1(t)) ? formula->make_true() : t; }

// x <=u x -> true
Term* rule12::rewrite(Term* t) { return arg0(t) == arg1(t) ? formula->make_true() : t; }

// x <=u y -> not (y <u x)
Term* rule13::rewrite(Term* t) {
    Term* lt = formula->make_word_ult(arg1(t), arg0(t));
    return formula->make_not(lt);
}

// Registered after rule13, which leaves no unsigned at-most comparison.
Term* rule108::rewrite(Term* t) { return t; }
Term* rule109::rewrite(Term* t) { return t; }

// ---- signed less-than ----

// x <s x -> false
Term* rule14::rewrite(Term* t) { return arg0(t) == arg1(t) ? formula->make_false() : t; }

// x <s y, w(x) = 1 -> (x = 1) and (y = 0)
Term* rule15::rewrite(Term* t) {
    return arg0(t)->get_width() == 1 ? one_bit_less(formula, arg0(t), 1, arg1(t), 0) : t;
}

// x <s 0 -> x[w-1:w-1] = 1
Term* rule16::rewrite(Term* t) { return is_zero(arg1(t)) ? top_bit_is(formula, arg0(t), 1) : t; }

// x <s ones (x < -1) -> (x[w-1:w-1] = 1) and not (x = ones): x is negative
// and not -1.
Term* rule17::rewrite(Term* t) {
    Term* m = arg1(t);
    if (!is_ones(m)) return t;
    Term* x = arg0(t);
    Term* negative = top_bit_is(formula, x, 1);
    Term* other = not_equal(formula, x, m);
    return formula->make_and(negative, other);
}

// ---- signed at-most ----

// x <=s x -> true
Term* rule18::rewrite(Term* t) { return arg0(t) == arg1(t) ? formula->make_true() : t; }

// x <=s y -> not (y <s x)
Term* rule19::rewrite(Term* t) {
    Term* lt = formula->make_word_slt(arg1(t), arg0(t));
    return formula->make_not(lt);
}

// Registered after rule19, which leaves no signed at-most comparison.
Term* rule20::rewrite(Term* t) { return t; }
Term* rule21::rewrite(Term* t) { return t; }
Term* rule22::rewrite(Term* t) { return t; }

// ---- equalities over sums and differences ----

namespace {

// (c1 + x) = c2, the sum on side `s` and the constant on the other
// -> x = (c2 - c1)
Term* const_sum_eq(Formula* f, Term* t, Term* s, Term* c2) {
    if (!is_add(s) || !is_const(arg0(s)) || !is_const(c2)) return t;
    Term* d = f->make_word_sub(c2, arg0(s));
    return f->make_equal(arg1(s), d);
}

}  // namespace

// (a + b) = a -> b = 0
Term* rule23::rewrite(Term* t) {
    Term* s = arg0(t);
    if (!is_add(s) || arg0(s) != arg1(t)) return t;
    return equals_zero(formula, arg1(s));
}

// (a + b) = b -> a = 0
Term* rule24::rewrite(Term* t) {
    Term* s = arg0(t);
    if (!is_add(s) || arg1(s) != arg1(t)) return t;
    return equals_zero(formula, arg0(s));
}

// a = (a + b) -> b = 0
Term* rule25::rewrite(Term* t) {
    Term* s = arg1(t);
    if (!is_add(s) || arg0(s) != arg0(t)) return t;
    return equals_zero(formula, arg1(s));
}

// b = (a + b) -> a = 0
Term* rule26::rewrite(Term* t) {
    Term* s = arg1(t);
    if (!is_add(s) || arg1(s) != arg0(t)) return t;
    return equals_zero(formula, arg0(s));
}

// (c1 + x) = c2 -> x = (c2 - c1)
Term* rule27::rewrite(Term* t) { return const_sum_eq(formula, t, arg0(t), arg1(t)); }

// c2 = (c1 + x) -> x = (c2 - c1)
Term* rule28::rewrite(Term* t) { return const_sum_eq(formula, t, arg1(t), arg0(t)); }

// Repeats rule27, which comes first in the list.
Term* rule40::rewrite(Term* t) { return const_sum_eq(formula, t, arg0(t), arg1(t)); }

// (a - b) = a -> b = 0
Term* rule45::rewrite(Term* t) {
    Term* d = arg0(t);
    if (!is_sub(d) || arg0(d) != arg1(t)) return t;
    return equals_zero(formula, arg1(d));
}

// (a - b) = b -> a = (b + b)
Term* rule46::rewrite(Term* t) {
    Term* d = arg0(t);
    Term* b = arg1(t);
    if (!is_sub(d) || arg1(d) != b) return t;
    Term* twice = formula->make_word_add(b, b);
    return formula->make_equal(arg0(d), twice);
}

// (x - c1) = c2 -> x = (c2 + c1)
Term* rule47::rewrite(Term* t) {
    Term* d = arg0(t);
    Term* c2 = arg1(t);
    if (!is_sub(d) || !is_const(arg1(d)) || !is_const(c2)) return t;
    Term* s = formula->make_word_add(c2, arg1(d));
    return formula->make_equal(arg0(d), s);
}

// (c1 - x) = c2 -> x = (c1 - c2)
Term* rule48::rewrite(Term* t) {
    Term* d = arg0(t);
    Term* c2 = arg1(t);
    if (!is_sub(d) || !is_const(arg0(d)) || !is_const(c2)) return t;
    Term* s = formula->make_word_sub(arg0(d), c2);
    return formula->make_equal(arg1(d), s);
}

// (a - b) = (b - c) -> ((b + b) - a) = c
Term* rule49::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_sub(l) || !is_sub(r) || arg1(l) != arg0(r)) return t;
    Term* b = arg1(l);
    Term* twice = formula->make_word_add(b, b);
    Term* d = formula->make_word_sub(twice, arg0(l));
    return formula->make_equal(d, arg1(r));
}

// (a - b) = (a - c) -> b = c
Term* rule50::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_sub(l) || !is_sub(r) || arg0(l) != arg0(r)) return t;
    return formula->make_equal(arg1(l), arg1(r));
}

// (a - b) = (c - a) -> ((a + a) - b) = c
Term* rule51::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_sub(l) || !is_sub(r) || arg0(l) != arg1(r)) return t;
    Term* a = arg0(l);
    Term* twice = formula->make_word_add(a, a);
    Term* d = formula->make_word_sub(twice, arg1(l));
    return formula->make_equal(d, arg0(r));
}

// (a - b) = (c - b) -> a = c
Term* rule52::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_sub(l) || !is_sub(r) || arg1(l) != arg1(r)) return t;
    return formula->make_equal(arg0(l), arg0(r));
}

namespace {

// (l0 + l1) = (r0 + r1) with l_i the same term as r_j: the other two are
// equal.
Term* common_summand(Formula* f, Term* t, unsigned i, unsigned j) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_add(l) || !is_add(r) || l->get_child(i) != r->get_child(j)) return t;
    return f->make_equal(l->get_child(1 - i), r->get_child(1 - j));
}

}  // namespace

// (a + b) = (a + c) -> b = c
Term* rule53::rewrite(Term* t) { return common_summand(formula, t, 0, 0); }
// (a + b) = (b + c) -> a = c
Term* rule54::rewrite(Term* t) { return common_summand(formula, t, 1, 0); }
// (a + b) = (c + a) -> b = c
Term* rule55::rewrite(Term* t) { return common_summand(formula, t, 0, 1); }
// (a + b) = (c + b) -> a = c
Term* rule56::rewrite(Term* t) { return common_summand(formula, t, 1, 1); }

// (c1 + x) = (c2 + y) -> x = ((c2 - c1) + y)
Term* rule57::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_add(l) || !is_add(r) || !is_const(arg0(l)) || !is_const(arg0(r))) return t;
    Term* d = formula->make_word_sub(arg0(r), arg0(l));
    Term* s = formula->make_word_add(d, arg1(r));
    return formula->make_equal(arg1(l), s);
}

// (c1 + x) = (c2 - y) -> (y + x) = (c2 - c1)
Term* rule58::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_add(l) || !is_sub(r) || !is_const(arg0(l)) || !is_const(arg0(r))) return t;
    Term* s = formula->make_word_add(arg1(r), arg1(l));
    Term* d = formula->make_word_sub(arg0(r), arg0(l));
    return formula->make_equal(s, d);
}

// ---- equalities over bitwise operators and population counts ----

// (a & b) = ones -> (a = ones) and (b = ones)
Term* rule103::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* m = arg1(t);
    if (!is_kind(l, Term::TERM_WORD_AND) || !is_ones(m)) return t;
    Term* ma = ones(formula, arg0(l)->get_width());
    Term* e1 = formula->make_equal(arg0(l), ma);
    Term* mb = ones(formula, arg1(l)->get_width());
    Term* e2 = formula->make_equal(arg1(l), mb);
    return formula->make_and(e1, e2);
}

// (a or b) = 0 -> (a = 0) and (b = 0)
Term* rule104::rewrite(Term* t) {
    Term* l = arg0(t);
    if (!is_kind(l, Term::TERM_WORD_OR) || !is_zero(arg1(t))) return t;
    Term* e1 = equals_zero(formula, arg0(l));
    Term* e2 = equals_zero(formula, arg1(l));
    return formula->make_and(e1, e2);
}

// popcount(x) = 0 -> x = 0
Term* rule105::rewrite(Term* t) {
    Term* l = arg0(t);
    if (!is_kind(l, Term::TERM_WORD_POPCOUNT) || !is_zero(arg1(t))) return t;
    return equals_zero(formula, arg0(l));
}

namespace {

// popcount(x) <=u 1: x is 0 or a power of two.
Term* at_most_one_bit(Formula* f, Term* x) {
    Term* p = f->make_word_popcount(x);
    Term* o = one(f, x->get_width());
    return f->make_word_ule(p, o);
}

// ones + x, with x the given term.
bool is_minus_one_plus(const Term* s, const Term* x) {
    return is_add(s) && is_ones(arg0(s)) && arg1(s) == x;
}

}  // namespace

// (x & (ones + x)) = 0 -> popcount(x) <=u 1
Term* rule106::rewrite(Term* t) {
    Term* l = arg0(t);
    if (!is_kind(l, Term::TERM_WORD_AND) || !is_zero(arg1(t))) return t;
    if (!is_minus_one_plus(arg1(l), arg0(l))) return t;
    return at_most_one_bit(formula, arg0(l));
}

// ((ones + x) & x) = 0 -> popcount(x) <=u 1
Term* rule107::rewrite(Term* t) {
    Term* l = arg0(t);
    if (!is_kind(l, Term::TERM_WORD_AND) || !is_zero(arg1(t))) return t;
    if (!is_minus_one_plus(arg0(l), arg1(l))) return t;
    return at_most_one_bit(formula, arg1(l));
}

// ~x = c -> x = ~c
Term* rule127::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* c = arg1(t);
    if (!is_not(l) || !is_const(c)) return t;
    Term* nc = formula->make_word_not(c);
    return formula->make_equal(arg0(l), nc);
}

// c = ~x -> x = ~c
Term* rule128::rewrite(Term* t) {
    Term* c = arg0(t);
    Term* r = arg1(t);
    if (!is_not(r) || !is_const(c)) return t;
    Term* nc = formula->make_word_not(c);
    return formula->make_equal(arg0(r), nc);
}

// ~x = x -> false
Term* rule129::rewrite(Term* t) {
    return is_not(arg0(t)) && arg0(arg0(t)) == arg1(t) ? formula->make_false() : t;
}

// x = ~x -> false
Term* rule130::rewrite(Term* t) {
    return is_not(arg1(t)) && arg0(arg1(t)) == arg0(t) ? formula->make_false() : t;
}

// x = 0, w(x) = 1 -> not (x = 1)
Term* rule133::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!x->is_word() || x->get_width() != 1 || !is_zero(arg1(t))) return t;
    Term* o = one(formula, 1);
    return not_equal(formula, x, o);
}

// ---- equalities over concatenations and if-then-else ----

// concat(a, b) = concat(c, d), w(a) = w(c) -> (a = c) and (b = d)
Term* rule146::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* r = arg1(t);
    if (!is_kind(l, Term::TERM_WORD_CONCAT) || !is_kind(r, Term::TERM_WORD_CONCAT)) return t;
    if (arg0(l)->get_width() != arg0(r)->get_width()) return t;
    return both_equal(formula, arg0(l), arg0(r), arg1(l), arg1(r));
}

// concat(a, b) = k -> (a = k[w(k)-1 : w(b)]) and (b = k[w(b)-1 : 0])
Term* rule147::rewrite(Term* t) {
    Term* l = arg0(t);
    Term* k = arg1(t);
    if (!is_kind(l, Term::TERM_WORD_CONCAT) || !is_const(k)) return t;
    const unsigned wb = arg1(l)->get_width();
    Term* high = formula->make_word_select(k, k->get_width() - 1, wb);
    Term* e1 = formula->make_equal(arg0(l), high);
    Term* low = formula->make_word_select(k, wb - 1, 0);
    Term* e2 = formula->make_equal(arg1(l), low);
    return formula->make_and(e1, e2);
}

// ite(p, 1, 0) = 1, the branches of width 1 -> p
Term* rule155::rewrite(Term* t) {
    Term* l = arg0(t);
    if (!is_kind(l, Term::TERM_ITE) || !is_one(arg1(t))) return t;
    Term* e = arg2(l);
    if (!is_one(arg1(l)) || !is_zero(e) || e->get_width() != 1) return t;
    return arg0(l);
}

}  // namespace qorv
