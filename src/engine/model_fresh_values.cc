// FreshValues: the sets of values in use, fresh values, and the word of a
// crowded width tried value by value against the closure.
#include "engine/model_fresh_values.h"

#include "core/formula.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv {

namespace {

mpz_class values_of_width(unsigned width) {
    mpz_class top;
    mpz_ui_pow_ui(top.get_mpz_t(), 2, width);
    return top;
}

}  // namespace

FreshValues::FreshValues(Formula* f, const std::vector<Term*>& bool_model) : formula(f) {
    // Every number under the literals is named; the words EUF reasons about
    // are the sides of equalities and the applications with their arguments.
    TermMap<char> seen, noted;
    auto note_word = [&](Term* t) {
        const Term::nodetype_t k = t->get_kind();
        if (!t->is_word() || (k != Term::TERM_VARIABLE && k != Term::TERM_NUMBER && k != Term::TERM_UIF)) return;
        char& mark = noted[t];
        if (mark == 0) euf_words.push_back(t);
        mark = 1;
    };
    std::vector<Term*> stack;
    for (Term* l : bool_model) {
        Term* a = l->get_kind() == Term::TERM_NOT ? l->get_child(0) : l;
        stack.push_back(a);
        if (a != l && a->get_kind() == Term::TERM_EQUAL && a->get_child(0)->is_word()) apart_pairs.push_back(a);
    }
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        char& mark = seen[t];
        if (mark != 0) continue;
        mark = 1;
        if (t->is_number()) {
            of(t).named.insert(*t->to_number());
            continue;
        }
        const Term::nodetype_t k = t->get_kind();
        if (k == Term::TERM_EQUAL || k == Term::TERM_UIF) {
            note_word(t);
            for (unsigned i = 0; i < t->get_arity(); i++) note_word(t->get_child(i));
        }
        for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back(t->get_child(i));
    }
}

void FreshValues::take(const Term* value) {
    if (value->is_number()) of(value).classes.insert(*value->to_number());
}

Term* FreshValues::next(const Term* t) {
    Kind& kind = of(t);
    if (!t->is_word()) {
        // `last` only grows, so the values given need not be taken.
        do {
            kind.last += 1;
        } while (kind.classes.count(kind.last) != 0 || kind.named.count(kind.last) != 0);
        return formula->make_number(kind.last);
    }
    const mpz_class top = values_of_width(t->get_width());
    do {
        kind.last += 1;
    } while (kind.last < top && (kind.classes.count(kind.last) != 0 || kind.named.count(kind.last) != 0));
    if (kind.last >= top) return nullptr;
    kind.classes.insert(kind.last);
    return formula->make_word_constant(kind.last, t->get_width());
}

void FreshValues::note_classes(eqsolver::EqSolver& es, Term* r, std::set<mpq_class>& kept,
                               std::set<mpq_class>& apart) const {
    // The number of t's class (t itself when it is one: a side of a
    // disequality may have no node in the closure).
    auto number_of = [&](Term* t, std::set<mpq_class>& out) {
        Term* c = t->is_number() ? t : es.get_representative(t);
        if (c != nullptr && c->is_number()) out.insert(*c->to_number());
    };
    for (Term* t : euf_words)
        if (t->get_width() == r->get_width()) number_of(t, kept);
    for (Term* eq : apart_pairs) {
        Term* a = eq->get_child(0);
        Term* b = eq->get_child(1);
        if (es.get_representative(a) == r) number_of(b, apart);
        if (es.get_representative(b) == r) number_of(a, apart);
    }
}

Term* FreshValues::full_width_word(eqsolver::EqSolver& es, Term* r, const std::function<bool(Term*)>& assert_value) {
    std::set<mpq_class> kept, apart;
    note_classes(es, r, kept, apart);
    const unsigned width = r->get_width();
    const mpz_class top = values_of_width(width);
    for (int rank = 0; rank < 3; rank++)
        for (mpq_class v = 0; v < top; v += 1) {
            if ((apart.count(v) != 0 ? 2 : kept.count(v) != 0 ? 1 : 0) != rank) continue;
            Term* value = formula->make_word_constant(v, width);
            es.push_checkpoint();
            if (!assert_value(value) || !es.check()) {
                es.backtrack();
                continue;
            }
            of(r).classes.insert(v);
            return value;
        }
    return nullptr;
}

}  // namespace qorv
