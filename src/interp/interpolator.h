// Interpolator: a Craig interpolant of the A groups against the B groups
// from the engine's resolution refutation, by McMillan's system: an A input
// clause gives its literals over B atoms, a B input clause true, a theory
// leaf its theory solver's interpolant, and a resolution step joins its
// antecedents' partial interpolants with or (A-local pivot) or and (any
// other pivot). A conflict of delayed theory combination is interpolated
// through the emulation's own refutation (interpolator_dtc.cc): the same
// rules over its theory leaves and facts, with an interface equality that
// mixes A and B split, at the theory lemma deriving it, through a fake
// variable standing for a common term (the classifier's
// MixedTermSplitter); the fake variables are replaced at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/clause.h"
#include "interp/solver_itp_interface.h"

namespace qorv {

namespace proof {
class BaseResRule;
class ClauseHypRule;
class ContraRule;
class InferenceRule;
class ResDTCRule;
class ResRule;
}  // namespace proof

namespace interp {

class AtomClassifier;

struct ptr_hash {
    size_t operator()(const void* p) const {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(p) >> 3) * 0x9E3779B97F4A7C15ull;
    }
};

class Interpolator {
public:
    Interpolator(SolverItpInterface* solver_itf, AtomClassifier* classifier);
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;

    // The interpolant of the refutation rooted at `root` for the
    // classifier's A groups; null (with a log line) when a node has no sound
    // rule: an input clause of neither side over a mixed vocabulary, a
    // theory leaf without interpolant, a missing substitution.
    Term* get_interpolant(proof::ResRule* root);

    Term* find_in_cache(proof::InferenceRule* n) const;
    Term* store_in_cache(proof::InferenceRule* n, Term* t);
    Term* make_term(Formula* f, const Clause* c);
    Term* make_global(Formula* f, proof::ClauseHypRule* n);
    Term* make_local(Formula* f, const Clause* c);
    Term* make_global(Formula* f, Term* disjunction);
    Term* remove_var(int var, Term* disjunction);
    void build_A_and_B();

    SolverItpInterface* solver_itf;
    std::unordered_map<proof::InferenceRule*, Term*, ptr_hash> cache;
    AtomClassifier* classifier;
    Term* a_formula = nullptr;
    Term* b_formula = nullptr;

private:
    Term* lit_term(Formula* f, Lit l);
    // The disjunction of the clause's literals that pass `keep`.
    template <typename Keep>
    Term* clause_disjunction(Formula* f, const Clause* c, Keep keep);
    // Walks the or-tree of a disjunction, keeping the disjuncts that pass.
    template <typename Keep>
    Term* filter_disjunction(Formula* f, Term* d, Keep keep);
    // The disjunction of c's literals that pass `keep` (B's, or A's when
    // `of_B` is false) read through the definitions among them: a literal
    // !(x = t), x a variable of no symbol of the other side that no other
    // literal of c names and t does not, puts t for x (a purification's
    // variable for its application); null when none does.
    template <typename Keep>
    Term* defined_part(Formula* f, const Clause* c, bool of_B, Keep keep);
    Term* input_clause_interpolant(Formula* f, proof::ClauseHypRule* n);
    // A valid clause of no group (made by the engine): true when every atom
    // is of B; else its literals over B atoms when they are over shared
    // symbols, or the negation of its other literals when those are; else
    // the theory interpolant of a proof made now; else true (false) when
    // its B (A-local) literals alone are valid over the integers; else
    // either of the first two read through the part's own definitions
    // (defined_part); null (logged) otherwise. `what` names it in the log.
    Term* valid_clause_interpolant(Formula* f, const Clause* c, const char* what);
    // The partial interpolant of a combination conflict from the
    // emulation's refutation kept in it; null (logged) when the refutation
    // has a step no rule covers.
    Term* dtc_chain_interpolant(Formula* f, proof::ResDTCRule* d);
    class DtcRefutation;  // its walk (interpolator_dtc.cc)
    // A variable or function symbol of t that the two sides do not share
    // (null when there is none).
    const Symbol* one_sided_symbol(Term* t) const;
};

}  // namespace interp
}  // namespace qorv
