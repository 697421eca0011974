// Canonizer: rewrites arithmetic atoms (equalities and comparisons over
// integer and real terms) into one normal form, so that atoms differing only
// in the arrangement of their linear sums become one hash-consed term and
// constants end up on the right-hand side.
//
// Two modes, fixed at construction:
//  - leq_normal_form off: less-than and less-or-equal are kept (greater
//    relations become negations), monomials are explicit products, no sign
//    normalisation, no integer tightening;
//  - leq_normal_form on: only <= and = remain (strict relations become
//    negated <=), the monomial of the smallest term id gets a positive
//    coefficient, coefficients 1 and -1 give the bare term and its negation,
//    integer constraints are scaled to integer coefficients and their bound
//    is rounded.
// Atoms that are not arithmetic (words, uninterpreted sorts), atoms with a
// term-level ITE inside a sum, and disequalities in general come back
// unchanged. Summands without a linear rule (array reads, exponentiations,
// divisions) are kept whole as opaque monomials.
#pragma once

#include "core/formula.h"
#include "core/term_cacher.h"

namespace qorv {

class Canonizer : public GenericTermCacher<Term, Term> {
public:
    Canonizer(Formula* f, bool leq_normal_form) : formula(f), leq_normal_form(leq_normal_form) {}

    // Rewrites every atom of the root formula (Boolean structure rebuilt
    // through the constructors) and stores the new root. Logs "Canonizing..."
    // and "done" at level 1, each rewritten atom at level 4.
    Formula* canonize();
    // canonize_term for a term of a binary kind; any other term unchanged.
    Term* canonize_atom(Term* t);
    // The canonical form of one atom; t itself when no rule applies. Does
    // not use the cache.
    Term* canonize_term(Term* t);

    // The mirrored comparison (< and >, <= and >= swap); other kinds stay.
    static Term::nodetype_t invert_term_type(Term::nodetype_t k);
    // A fresh variable of the sort class of t named from "$slack_var_" and
    // the id of t.
    Term* make_new_var(Term* t);

    bool get_leq_normal_form() const { return leq_normal_form; }

private:
    Term* canonize_linear(Term* t, Term* lhs, Term* rhs);

    Formula* formula;
    bool leq_normal_form;
};

}  // namespace qorv
