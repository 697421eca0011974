// StaticLearner: adds valid clauses about the arithmetic atoms of the
// Formula's clause list before the search starts: pairs of bounds on one
// term that cannot both hold, and transitivity of difference constraints
// x - y REL k. The lemmas are appended to the clause list after the clauses
// of CNF conversion and equality splitting (past the count of original
// clauses, without input marks), so the engine takes them as lemmas.
// Output is capped: 100000 bound pairs, 20001 binary and 100001 ternary
// lemmas per learner.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <vector>

#include "core/formula.h"
#include "core/term_cacher.h"
#include "core/term_map.h"

namespace qorv {

class StaticLearner : public GenericTermCacher<Term, Term> {
public:
    // One difference edge out of a term x: `atom` holds exactly when
    // x - other REL constant (= for equalities, < for strict atoms, <= else).
    struct DiffEqNode {
        Term* atom;
        Term* other;
        mpq_class constant;
    };

    // trans_lemmas: add the transitivity lemmas; use_ack_vars: Ackermann
    // variables count as difference variables; new_equalities: derive
    // equalities x = z that are not yet terms.
    StaticLearner(Formula* f, bool trans_lemmas, bool use_ack_vars, bool new_equalities)
        : formula(f), trans_lemmas(trans_lemmas), use_ack_vars(use_ack_vars), new_equalities(new_equalities) {}

    // The pass. Logs "Static learning..." and "done (added N num diseq,
    // M bin impl, K tern impl)" at level 1.
    Formula* add_lemmas();
    void add_number_disequalities();
    void add_diff_trans_lemmas();

    // Recognises a difference atom over integer or real terms and orients
    // it as x - y REL k with REL one of =, <, <=.
    bool as_diff_term(Term* atom, Term*& x, Term*& y, mpq_class& k);
    // v = n + w (either side, either order of the sum) as v - w = -n.
    bool as_offset(Term* atom, Term*& x, Term*& y, mpq_class& k);
    // A variable; unless use_ack_vars, not an Ackermann variable.
    bool as_variable(const Term* t);

    // {!a, b} and {!a, !b, c}.
    void make_impl(Term* a, Term* b, std::vector<Term*>& clause);
    void make_impl(Term* a, Term* b, Term* c, std::vector<Term*>& clause);

    int num_diseq = 0;
    int num_bin_impl = 0;
    int num_tern_impl = 0;

private:
    bool has_flag(const Term* t, const char* flag);
    // Ternary lemmas of one edge pair (a, b) out of x; false once the cap
    // is passed.
    bool add_ternary(Term* x, const DiffEqNode& a, const DiffEqNode& b,
                     std::vector<std::vector<Term*>>& tern);

    TermMap<std::vector<DiffEqNode>> diff_graph;
    TermMap<std::vector<Term*>> number_atoms;
    Formula* formula;
    bool trans_lemmas;
    bool use_ack_vars;
    bool new_equalities;
    // Terms of the bank when add_lemmas started are exactly those with an id
    // up to this one (ids are given in creation order and never reused).
    uint32_t known_terms_limit = 0;
};

}  // namespace qorv
