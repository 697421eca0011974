// Rewrite rules for bitwise operators, selections, concatenations and
// if-then-else. And, or and xor keep a constant first and otherwise order
// their arguments by increasing id; selections move towards the leaves;
// concatenation chains lean to the right. Results are built inner terms
// first, left to right.
#include "theorysolver/bvsolver/bv_norm_kit.h"
#include "theorysolver/bvsolver/bv_norm_rules.h"

namespace qorv {

using namespace bvnorm;

namespace {

bool is_not(const Term* t) { return is_kind(t, Term::TERM_WORD_NOT); }
bool is_concat(const Term* t) { return is_kind(t, Term::TERM_WORD_CONCAT); }

// One of the two arguments is the complement of the other, in the order
// x op ~x (`not_second`) or ~x op x.
bool complements(const Term* t, bool not_second) {
    const Term* n = not_second ? arg1(t) : arg0(t);
    const Term* x = not_second ? arg0(t) : arg1(t);
    return is_not(n) && arg0(n) == x;
}

}  // namespace

// ---- complement ----

// ~~x -> x
Term* rule88::rewrite(Term* t) { return is_not(arg0(t)) ? arg0(arg0(t)) : t; }

namespace {

// ~(a op b) -> ~a dual ~b, for op the kind `inner` and dual built by `make`.
Term* de_morgan(Formula* f, Term* t, Term::nodetype_t inner, Term* (Formula::*make)(Term*, Term*)) {
    Term* x = arg0(t);
    if (!is_kind(x, inner)) return t;
    Term* na = f->make_word_not(arg0(x));
    Term* nb = f->make_word_not(arg1(x));
    return (f->*make)(na, nb);
}

}  // namespace

// ~(a & b) -> ~a or ~b
Term* rule131::rewrite(Term* t) {
    return de_morgan(formula, t, Term::TERM_WORD_AND, &Formula::make_word_or);
}

// ~(a or b) -> ~a & ~b
Term* rule132::rewrite(Term* t) {
    return de_morgan(formula, t, Term::TERM_WORD_OR, &Formula::make_word_and);
}

// ---- and ----

// 0 & x -> 0
Term* rule89::rewrite(Term* t) { return is_zero(arg0(t)) ? arg0(t) : t; }

// ones & x -> x
Term* rule90::rewrite(Term* t) { return is_ones(arg0(t)) ? arg1(t) : t; }

// x & x -> x
Term* rule91::rewrite(Term* t) { return arg0(t) == arg1(t) ? arg0(t) : t; }

// x & ~x -> 0
Term* rule92::rewrite(Term* t) { return complements(t, true) ? zero(formula, t->get_width()) : t; }

// ~x & x -> 0
Term* rule93::rewrite(Term* t) { return complements(t, false) ? zero(formula, t->get_width()) : t; }

// x & c -> c & x
Term* rule94::rewrite(Term* t) { return is_const(arg1(t)) ? formula->make_word_and(arg1(t), arg0(t)) : t; }

// x & y, x not a constant, id(y) < id(x) -> y & x
Term* rule95::rewrite(Term* t) { return out_of_order(t) ? formula->make_word_and(arg1(t), arg0(t)) : t; }

namespace {

bool is_and(const Term* t) { return is_kind(t, Term::TERM_WORD_AND); }

}  // namespace

// x & (x & y) -> x & y
Term* rule96::rewrite(Term* t) {
    Term* r = arg1(t);
    return is_and(r) && arg0(r) == arg0(t) ? r : t;
}

// x & (y & x) -> y & x
Term* rule97::rewrite(Term* t) {
    Term* r = arg1(t);
    return is_and(r) && arg1(r) == arg0(t) ? r : t;
}

// (x & y) & x -> x & y
Term* rule98::rewrite(Term* t) {
    Term* l = arg0(t);
    return is_and(l) && arg0(l) == arg1(t) ? l : t;
}

// (y & x) & x -> y & x
Term* rule99::rewrite(Term* t) {
    Term* l = arg0(t);
    return is_and(l) && arg1(l) == arg1(t) ? l : t;
}

// c1 & (c2 & x) -> (c1 & c2) & x
Term* rule100::rewrite(Term* t) {
    Term* r = arg1(t);
    if (!is_const(arg0(t)) || !is_and(r) || !is_const(arg0(r))) return t;
    Term* c = formula->make_word_and(arg0(t), arg0(r));
    return formula->make_word_and(c, arg1(r));
}

// Repeat rule92 and rule93, which come first in the list.
Term* rule101::rewrite(Term* t) { return complements(t, true) ? zero(formula, t->get_width()) : t; }
Term* rule102::rewrite(Term* t) { return complements(t, false) ? zero(formula, t->get_width()) : t; }

// ---- or ----

// 0 or x -> x
Term* rule111::rewrite(Term* t) { return is_zero(arg0(t)) ? arg1(t) : t; }

// x or 0 -> x
Term* rule112::rewrite(Term* t) { return is_zero(arg1(t)) ? arg0(t) : t; }

// ones or x -> ones
Term* rule113::rewrite(Term* t) { return is_ones(arg0(t)) ? arg0(t) : t; }

// x or x -> x
Term* rule114::rewrite(Term* t) { return arg0(t) == arg1(t) ? arg0(t) : t; }

// x or ~x -> ones
Term* rule115::rewrite(Term* t) { return complements(t, true) ? ones(formula, t->get_width()) : t; }

// ~x or x -> ones
Term* rule116::rewrite(Term* t) { return complements(t, false) ? ones(formula, t->get_width()) : t; }

// x or c -> c or x
Term* rule117::rewrite(Term* t) { return is_const(arg1(t)) ? formula->make_word_or(arg1(t), arg0(t)) : t; }

// x or y, x not a constant, id(y) < id(x) -> y or x
Term* rule118::rewrite(Term* t) { return out_of_order(t) ? formula->make_word_or(arg1(t), arg0(t)) : t; }

// c1 or (c2 or x) -> (c1 or c2) or x
Term* rule119::rewrite(Term* t) {
    Term* r = arg1(t);
    if (!is_const(arg0(t)) || !is_kind(r, Term::TERM_WORD_OR) || !is_const(arg0(r))) return t;
    Term* c = formula->make_word_or(arg0(t), arg0(r));
    return formula->make_word_or(c, arg1(r));
}

// ---- exclusive or ----

// 0 xor x -> x
Term* rule120::rewrite(Term* t) { return is_zero(arg0(t)) ? arg1(t) : t; }

// ones xor x -> ~x
Term* rule121::rewrite(Term* t) { return is_ones(arg0(t)) ? formula->make_word_not(arg1(t)) : t; }

// x xor x -> 0
Term* rule122::rewrite(Term* t) { return arg0(t) == arg1(t) ? zero(formula, t->get_width()) : t; }

// x xor ~x -> ones
Term* rule123::rewrite(Term* t) { return complements(t, true) ? ones(formula, t->get_width()) : t; }

// ~x xor x -> ones
Term* rule124::rewrite(Term* t) { return complements(t, false) ? ones(formula, t->get_width()) : t; }

// x xor c -> c xor x
Term* rule125::rewrite(Term* t) { return is_const(arg1(t)) ? formula->make_word_xor(arg1(t), arg0(t)) : t; }

// x xor y, x not a constant, id(y) < id(x) -> y xor x
Term* rule126::rewrite(Term* t) { return out_of_order(t) ? formula->make_word_xor(arg1(t), arg0(t)) : t; }

// ---- selection ----

// (~x)[h:l] -> ~(x[h:l])
Term* rule134::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!is_not(x)) return t;
    Term* s = formula->make_word_select(arg0(x), sel_hi(t), sel_lo(t));
    return formula->make_word_not(s);
}

namespace {

// (a op b)[h:l] -> a[h:l] op b[h:l], for op the kind `kind` built by `make`.
Term* select_into(Formula* f, Term* t, Term::nodetype_t kind, Term* (Formula::*make)(Term*, Term*)) {
    Term* x = arg0(t);
    if (!is_kind(x, kind)) return t;
    Term* a = f->make_word_select(arg0(x), sel_hi(t), sel_lo(t));
    Term* b = f->make_word_select(arg1(x), sel_hi(t), sel_lo(t));
    return (f->*make)(a, b);
}

}  // namespace

// (a & b)[h:l] -> a[h:l] & b[h:l]
Term* rule135::rewrite(Term* t) {
    return select_into(formula, t, Term::TERM_WORD_AND, &Formula::make_word_and);
}

// (a or b)[h:l] -> a[h:l] or b[h:l]
Term* rule136::rewrite(Term* t) {
    return select_into(formula, t, Term::TERM_WORD_OR, &Formula::make_word_or);
}

// (a xor b)[h:l] -> a[h:l] xor b[h:l]
Term* rule137::rewrite(Term* t) {
    return select_into(formula, t, Term::TERM_WORD_XOR, &Formula::make_word_xor);
}

// ite(p, a, b)[h:l] -> ite(p, a[h:l], b[h:l])
Term* rule138::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!is_kind(x, Term::TERM_ITE)) return t;
    Term* a = formula->make_word_select(arg1(x), sel_hi(t), sel_lo(t));
    Term* b = formula->make_word_select(arg2(x), sel_hi(t), sel_lo(t));
    return formula->make_ite(arg0(x), a, b);
}

// x[h:0] with h + 1 = w(x) -> x
Term* rule139::rewrite(Term* t) {
    return sel_lo(t) == 0 && sel_hi(t) + 1 == arg0(t)->get_width() ? arg0(t) : t;
}

// (x[h1:l1])[h:l] -> x[l1 + h : l1 + l]
Term* rule140::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!is_kind(x, Term::TERM_WORD_SELECT)) return t;
    const unsigned l1 = sel_lo(x);
    return formula->make_word_select(arg0(x), l1 + sel_hi(t), l1 + sel_lo(t));
}

// concat(a, b)[h:l] with h < w(b) - 1 -> b[h:l] (a part of rule142's cases)
Term* rule141::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!is_concat(x) || sel_hi(t) + 1 >= arg1(x)->get_width()) return t;
    return formula->make_word_select(arg1(x), sel_hi(t), sel_lo(t));
}

// concat(a, b)[h:l] with h < w(b) -> b[h:l]
Term* rule142::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!is_concat(x) || sel_hi(t) >= arg1(x)->get_width()) return t;
    return formula->make_word_select(arg1(x), sel_hi(t), sel_lo(t));
}

// concat(a, b)[h:l] with l >= w(b) -> a[h - w(b) : l - w(b)]
Term* rule143::rewrite(Term* t) {
    Term* x = arg0(t);
    if (!is_concat(x)) return t;
    const unsigned wb = arg1(x)->get_width();
    if (sel_lo(t) < wb) return t;
    return formula->make_word_select(arg0(x), sel_hi(t) - wb, sel_lo(t) - wb);
}

// ---- concatenation ----

// concat(c1, concat(c2, x)), x not a constant -> concat(concat(c1, c2), x)
Term* rule144::rewrite(Term* t) {
    Term* r = arg1(t);
    if (!is_const(arg0(t)) || !is_concat(r) || !is_const(arg0(r)) || is_const(arg1(r))) return t;
    Term* c = formula->make_word_concat(arg0(t), arg0(r));
    return formula->make_word_concat(c, arg1(r));
}

// concat(concat(a, b), x), neither a nor b a constant
// -> concat(a, concat(b, x))
Term* rule145::rewrite(Term* t) {
    Term* l = arg0(t);
    if (!is_concat(l) || is_const(arg0(l)) || is_const(arg1(l))) return t;
    Term* bx = formula->make_word_concat(arg1(l), arg1(t));
    return formula->make_word_concat(arg0(l), bx);
}

// ---- if-then-else ----

// ite(p, x, x) -> x
Term* rule148::rewrite(Term* t) { return arg1(t) == arg2(t) ? arg1(t) : t; }

// ite(true, x, y) -> x
Term* rule149::rewrite(Term* t) { return is_kind(arg0(t), Term::TERM_TRUE) ? arg1(t) : t; }

// ite(false, x, y) -> y
Term* rule150::rewrite(Term* t) { return is_kind(arg0(t), Term::TERM_FALSE) ? arg2(t) : t; }

namespace {

// ite(x = v, a, b) over one-bit words with the constants a and b: the x
// of the condition, or null when the pattern does not match.
Term* one_bit_ite(const Term* t, unsigned long v, unsigned long a, unsigned long b) {
    const Term* c = arg0(t);
    if (!is_kind(c, Term::TERM_EQUAL) || !is_value(arg1(c), v) || arg0(c)->get_width() != 1) return nullptr;
    if (arg1(t)->get_width() != 1 || !is_value(arg1(t), a) || !is_value(arg2(t), b)) return nullptr;
    return arg0(c);
}

}  // namespace

// ite(x = 1, 1, 0), w(x) = 1 -> x
Term* rule151::rewrite(Term* t) {
    Term* x = one_bit_ite(t, 1, 1, 0);
    return x ? x : t;
}

// ite(x = 1, 0, 1), w(x) = 1 -> ~x
Term* rule152::rewrite(Term* t) {
    Term* x = one_bit_ite(t, 1, 0, 1);
    return x ? formula->make_word_not(x) : t;
}

// ite(x = 0, 0, 1), w(x) = 1 -> x
Term* rule153::rewrite(Term* t) {
    Term* x = one_bit_ite(t, 0, 0, 1);
    return x ? x : t;
}

// ite(x = 0, 1, 0), w(x) = 1 -> ~x
Term* rule154::rewrite(Term* t) {
    Term* x = one_bit_ite(t, 0, 1, 0);
    return x ? formula->make_word_not(x) : t;
}

}  // namespace qorv
