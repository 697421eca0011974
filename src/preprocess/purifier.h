// Purifier: separates the interpreted theories (arithmetic, bit-vectors)
// from uninterpreted functions for delayed theory combination. Wherever an
// arithmetic or bit-vector operator is an argument of an application, an
// application is an operand of such an operator or comparison, or an
// equality joins the two, the offending argument is replaced by a fresh
// "pur" variable and the equality variable = argument is conjoined to the
// root. The fresh variables are the interface terms shared by the theories.
#pragma once

#include <unordered_set>
#include <vector>

#include "core/formula.h"
#include "core/term_cacher.h"

namespace qorv {

class Purifier : public GenericTermCacher<Term, Term> {
public:
    explicit Purifier(Formula* f) : formula(f) {}

    // Purifies the root (constraints first, then the purified root, as one
    // conjunction) and empties the cache. Logs "Purifying..." and
    // "done (N purification equalities added)" at level 1.
    Formula* purify();
    // The purified form of t (null when it got none); new constraint
    // equalities are appended to `constraints`.
    Term* purify_term(Term* t, std::vector<Term*>& constraints);
    // The fresh variable v replacing the purified argument t of the
    // unpurified argument `source`; appends v = t (flagged "purification")
    // and caches v for both t and source.
    Term* create_fresh_variable(Term* t, Term* source, std::vector<Term*>& constraints);

    static bool is_euf(const Term* t) { return t->get_kind() == Term::TERM_UIF; }
    // Plus, minus, times, exp, divide, negate (not variables or numbers).
    static bool is_math(const Term* t) {
        return t->get_kind() >= Term::TERM_PLUS && t->get_kind() <= Term::TERM_NEGATE;
    }
    // <, <=, >, >= (equality is handled on its own).
    static bool is_math_relation(const Term* t) {
        return t->get_kind() >= Term::TERM_LT && t->get_kind() <= Term::TERM_GEQ;
    }
    // A bit-vector operator: arithmetic, bitwise, shifts, extensions,
    // selection, concatenation (not variables or word constants).
    static bool is_word_operator(const Term* t) {
        return t->get_kind() >= Term::TERM_WORD_NEG && t->get_kind() <= Term::TERM_WORD_POPCOUNT;
    }
    // The unsigned and signed word comparisons.
    static bool is_word_relation(const Term* t) {
        return t->get_kind() >= Term::TERM_WORD_ULT && t->get_kind() <= Term::TERM_WORD_SLE;
    }
    // An operator of an interpreted theory, whose operands are that theory's.
    static bool is_interpreted(const Term* t) { return is_math(t) || is_word_operator(t); }

    // Every fresh variable this object has made (kept across purify calls).
    const std::unordered_set<Term*, TermIdHash>& get_interface_terms() const { return interface_terms; }

private:
    Formula* formula;
    std::unordered_set<Term*, TermIdHash> interface_terms;
};

}  // namespace qorv
