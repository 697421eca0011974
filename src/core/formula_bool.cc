// Boolean constructors of the Formula. Each checks its arguments (first a,
// then b), then applies the first matching rule of its list; the order in
// which sub-terms are built is fixed because it decides their ids.
#include "core/error_manager.h"
#include "core/formula.h"

namespace qorv {

// not false = true, not true = false, not not a = a.
Term* Formula::make_not(Term* a) {
    check_boolean(a);
    switch (a->get_kind()) {
        case Term::TERM_FALSE: return make_true();
        case Term::TERM_TRUE: return make_false();
        case Term::TERM_NOT: return a->get_child(0);
        default: break;
    }
    Term* t = Term::allocate(Term::TERM_NOT);
    t->set_child(0, a);
    return bank.insert(t);
}

// false absorbs, true is neutral, a and a = a. No complement rule.
Term* Formula::make_and(Term* a, Term* b) {
    check_boolean(a);
    check_boolean(b);
    if (a->get_kind() == Term::TERM_FALSE || b->get_kind() == Term::TERM_FALSE) return make_false();
    if (a->get_kind() == Term::TERM_TRUE) return b;
    if (b->get_kind() == Term::TERM_TRUE) return a;
    if (a == b) return a;
    return make_binary_operator(Term::TERM_AND, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// true absorbs, false is neutral, a or a = a.
Term* Formula::make_or(Term* a, Term* b) {
    check_boolean(a);
    check_boolean(b);
    if (a->get_kind() == Term::TERM_TRUE || b->get_kind() == Term::TERM_TRUE) return make_true();
    if (a->get_kind() == Term::TERM_FALSE) return b;
    if (b->get_kind() == Term::TERM_FALSE) return a;
    if (a == b) return a;
    return make_binary_operator(Term::TERM_OR, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// r = v[0]; r = r and e for every e from the first on (v[0] is and-ed with
// itself, which checks it).
Term* Formula::make_and(const std::vector<Term*>& v) {
    if (v.empty()) post_error(AGENT_INTERNAL, "conjunction of an empty list of terms");
    Term* r = v[0];
    for (Term* e : v) r = make_and(r, e);
    return r;
}

// r = v[0]; r = r or e for every e from the second on.
Term* Formula::make_or(const std::vector<Term*>& v) {
    if (v.empty()) post_error(AGENT_INTERNAL, "disjunction of an empty list of terms");
    Term* r = v[0];
    for (size_t i = 1; i < v.size(); ++i) r = make_or(r, v[i]);
    return r;
}

// nand with false is true; with true it is the negation of the other.
// Expanded: (not a) or (not b), building not b first.
Term* Formula::make_nand(Term* a, Term* b) {
    check_boolean(a);
    check_boolean(b);
    if (a->get_kind() == Term::TERM_FALSE || b->get_kind() == Term::TERM_FALSE) return make_true();
    if (a->get_kind() == Term::TERM_TRUE) return make_not(b);
    if (b->get_kind() == Term::TERM_TRUE) return make_not(a);
    if (expand_connectives) {
        Term* nb = make_not(b);
        Term* na = make_not(a);
        return make_or(na, nb);
    }
    return make_binary_operator(Term::TERM_NAND, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// xor with true negates, with false is neutral. No rule for equal arguments.
// Expanded: (a and not b) or (b and not a).
Term* Formula::make_xor(Term* a, Term* b) {
    check_boolean(a);
    check_boolean(b);
    if (a->get_kind() == Term::TERM_TRUE) return make_not(b);
    if (b->get_kind() == Term::TERM_TRUE) return make_not(a);
    if (a->get_kind() == Term::TERM_FALSE) return b;
    if (b->get_kind() == Term::TERM_FALSE) return a;
    if (expand_connectives) {
        Term* p = make_not(a);
        Term* q = make_and(b, p);
        Term* r = make_not(b);
        Term* s = make_and(a, r);
        return make_or(s, q);
    }
    return make_binary_operator(Term::TERM_XOR, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// a -> a, false -> b and a -> true are true; true -> false is false.
// true -> b and a -> false stay implications. Expanded: (not a) or b.
Term* Formula::make_implies(Term* a, Term* b) {
    check_boolean(a);
    check_boolean(b);
    if (a == b) return make_true();
    if (a->get_kind() == Term::TERM_FALSE || b->get_kind() == Term::TERM_TRUE) return make_true();
    if (a->get_kind() == Term::TERM_TRUE && b->get_kind() == Term::TERM_FALSE) return make_false();
    if (expand_connectives) {
        Term* na = make_not(a);
        return make_or(na, b);
    }
    return make_binary_operator(Term::TERM_IMPLIES, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// a <-> a is true; true is neutral; false negates.
// Expanded: (a -> b) and (b -> a), building b -> a first.
Term* Formula::make_iff(Term* a, Term* b) {
    check_boolean(a);
    check_boolean(b);
    if (a == b) return make_true();
    if (a->get_kind() == Term::TERM_TRUE) return b;
    if (b->get_kind() == Term::TERM_TRUE) return a;
    if (a->get_kind() == Term::TERM_FALSE) return make_not(b);
    if (b->get_kind() == Term::TERM_FALSE) return make_not(a);
    if (expand_connectives) {
        Term* p = make_implies(b, a);
        Term* q = make_implies(a, b);
        return make_and(q, p);
    }
    return make_binary_operator(Term::TERM_IFF, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

}  // namespace qorv
