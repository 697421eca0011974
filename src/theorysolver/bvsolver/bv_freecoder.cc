/*
 * Builds a graph of decorators over the added atoms, then pushes freedom from variables up towards
 * the atoms. Each add() extends the graph and its use counts, sharing terms between atoms.
 * process() must come after the last add(), because a later use could make a variable no longer
 * single-use. Afterwards filterable() reads the flags, and a caller pairs it with may_drop() for
 * the literal's sign.
 */
#include "theorysolver/bvsolver/bv_freecoder.h"

#include <iostream>
#include <string>

#include "core/logger.h"

namespace qorv {

bv_freecoder::bv_freecoder(Formula*, int v) : verbosity(v) {
    // The tables hold bit masks of argument positions: 3 admits positions 0 and 1, while 1 admits
    // position 0 only.
    for (Term::nodetype_t k : {Term::TERM_EQUAL, Term::TERM_WORD_ULE, Term::TERM_WORD_SLE, Term::TERM_WORD_NEG,
                               Term::TERM_WORD_ADD, Term::TERM_WORD_SUB, Term::TERM_WORD_XOR})
        one_argument[k] = 3;
    one_argument[Term::TERM_WORD_SELECT] = 1;
    for (Term::nodetype_t k : {Term::TERM_WORD_ULT, Term::TERM_WORD_SLT, Term::TERM_WORD_MUL, Term::TERM_WORD_UDIV,
                               Term::TERM_WORD_SDIV, Term::TERM_WORD_UREM, Term::TERM_WORD_SREM})
        all_arguments[k] = 3;
}

bv_freecoder::~bv_freecoder() {
    for (term_decorator* d : order) delete d;
}

bv_freecoder::term_decorator* bv_freecoder::decorator(const Term* t) const {
    term_decorator* const* d = decorators.find(t);
    return d != nullptr ? *d : nullptr;
}

void bv_freecoder::add(Term* atom) {
    ++atoms_added;
    // The term may have been recorded as an argument of an earlier atom; marking it as root stops
    // freedom from passing through it.
    if (term_decorator* known = decorator(atom)) {
        known->root = true;
        return;
    }
    // Post-order with an explicit stack: a term's decorator is made after
    // its arguments'.
    std::vector<std::pair<Term*, bool>> stack{{atom, false}};
    while (!stack.empty()) {
        auto [t, expanded] = stack.back();
        // A shared argument can be pushed again before its first copy is expanded; the later copy
        // is dropped here, so each term gets one decorator.
        if (decorator(t) != nullptr) {
            stack.pop_back();
            continue;
        }
        const unsigned n = t->get_arity();
        if (!expanded) {
            stack.back().second = true;
            for (unsigned i = n; i-- > 0;)
                if (decorator(t->get_child(i)) == nullptr) stack.push_back({t->get_child(i), false});
            continue;
        }
        stack.pop_back();
        term_decorator* d = new term_decorator;
        d->term = t;
        for (unsigned i = 0; i < n; ++i) {
            term_decorator* a = decorator(t->get_child(i));
            // In x + x both arguments are the same term: it gets one parent entry but two uses, so
            // it does not count as used once.
            if (a->parents.empty() || a->parents.back() != d) a->parents.push_back(d);
            a->position = i;
            ++a->uses;
        }
        decorators.assign(t, d);
        order.push_back(d);
    }
    decorator(atom)->root = true;
}

void bv_freecoder::process() {
    // Example: in x + y = z with x used once, x frees the sum, the sum frees the equality, and
    // that atom, used by nothing, is counted.
    for (term_decorator* d : order)
        if (d->uses == 1 && !d->root && d->term->get_kind() == Term::TERM_VARIABLE) propagate_candidate(d);
    if (the_logger().verbosity >= 1 && verbosity >= 1)
        std::cout << "# of Filterable: " << filterable_count << " of " << atoms_added << std::endl;
}

bool bv_freecoder::frees_parent(const term_decorator* d, const term_decorator* p) const {
    const Term* P = p->term;
    const Term::nodetype_t k = P->get_kind();
    // A relation that is not always falsifiable passes nothing up.
    if (k == Term::TERM_WORD_ULE || k == Term::TERM_WORD_SLE) return p->uses == 0;
    auto one = one_argument.find(k);
    if (one != one_argument.end()) return ((one->second >> d->position) & 1) != 0;
    auto all = all_arguments.find(k);
    if (all == all_arguments.end() || (all->second & 1) == 0) return false;
    // Runs again whenever an argument turns free, so the parent passes when the last one does; an
    // argument that is a constant never turns free and blocks it.
    for (unsigned i = 0, n = P->get_arity(); i < n; ++i)
        if (!decorator(P->get_child(i))->is_free) return false;
    return true;
}

void bv_freecoder::propagate_candidate(term_decorator* d) {
    work.assign(1, d);
    while (!work.empty()) {
        term_decorator* t = work.back();
        work.pop_back();
        // Each term is freed at most once, so a filterable atom is also counted only once.
        if (t->is_free) continue;
        t->is_free = true;
        if (t->uses == 0) {
            if (t->root) ++filterable_count;
            continue;
        }
        // Used once: the one parent may become free; a term used more
        // than once, or constrained as an atom, frees nothing.
        if (t->uses != 1 || t->root) continue;
        term_decorator* p = t->parents.front();
        // A parent with several uses is not even marked free, since its value is shared between
        // them.
        if (p->is_free || p->uses > 1 || !frees_parent(t, p)) continue;
        work.push_back(p);
    }
}

bool bv_freecoder::filterable(Term* t) const {
    const term_decorator* d = decorator(t);
    return d != nullptr && d->is_free && d->uses == 0 && d->root;
}

// Example: x <= y holds for x = 0 whatever y is, but its negation fails when y is all ones, so a
// negated one must be kept.
bool bv_freecoder::may_drop(const Term* atom, bool negated) {
    const Term::nodetype_t k = atom->get_kind();
    return !negated || (k != Term::TERM_WORD_ULE && k != Term::TERM_WORD_SLE);
}

void bv_freecoder::print_state() const {
    const std::string dashes(60, '-');
    std::cout << dashes << "\nbv_freecoder: State\n" << dashes << "\n";
    for (const term_decorator* d : order) {
        std::cout << bounded_term_text(d->term) << ": [ ";
        for (const term_decorator* p : d->parents) std::cout << bounded_term_text(p->term) << " ";
        std::cout << "]\n";
    }
    std::cout << std::flush;
}

}  // namespace qorv
