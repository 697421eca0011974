/*
 * Gives a theory solver its fallback for each optional operation it does not override: queries
 * answer false, zero or null, and notifications do nothing. No state is kept here, so a value
 * passed to a setter is dropped and the matching getter still gives its fixed answer. Only a
 * forced request for an explanation reports an error.
 */
#include "engine/theory_solver.h"

#include <sstream>

#include "core/error_manager.h"
#include "engine/clause.h"

namespace qorv {

TheorySolver::~TheorySolver() = default;

bool TheorySolver::supports_euf() const { return false; }

void TheorySolver::tell_interface_equalities(const std::vector<Term*>&) {}

bool TheorySolver::supports_deduction() const { return false; }

void TheorySolver::set_deduction_level(int) {}

int TheorySolver::get_deduction_level() const { return 0; }

void TheorySolver::get_implied_literals(std::vector<Lit>*) {}

bool TheorySolver::get_explanation(const Lit& lit, std::vector<Lit>*, bool force) {
    // An unforced request falls through to the plain refusal below, with the output list
    // untouched.
    if (force) {
        std::ostringstream text;
        text << "internal error: theory solver `" << get_name()
             << "' implied a literal it cannot explain (" << lit << ")";
        post_error(AGENT_INTERNAL, text.str());
    }
    return false;
}

void TheorySolver::set_lazy_explanation_threshold(int) {}

// The flags stay unwritten here, so they mean something only after an answer of true.
bool TheorySolver::get_new_clauses(std::vector<std::vector<Term*>>*, NewClausesFlags&,
                                   std::vector<proof::InferenceRule*>*) {
    return false;
}

void TheorySolver::print_extra_stats(std::ostream&) {}

void TheorySolver::build_model() {}

Term* TheorySolver::get_model_value(Term*) { return nullptr; }

bool TheorySolver::decides_integrally(Lit) const { return false; }

bool TheorySolver::is_fully_incremental() const { return false; }

// The request changes nothing; the answer comes through the virtual query, so a solver overriding
// only is_fully_incremental to return true gets true here too.
bool TheorySolver::set_fully_incremental() { return is_fully_incremental(); }

bool TheorySolver::supports_proof_logging() const { return false; }

void TheorySolver::set_proof_logging(bool) {}

bool TheorySolver::get_proof_logging() const { return false; }

proof::TheoryProofRule* TheorySolver::get_conflict_proof() { return nullptr; }

proof::TheoryProofRule* TheorySolver::get_implication_proof(const Lit&) { return nullptr; }

void TheorySolver::begin_print_proof() {}

void TheorySolver::end_print_proof() {}

Term* TheorySolver::get_theory_interpolant(interp::AtomClassifier*, proof::InferenceRule*,
                                           std::vector<Lit>&) {
    return nullptr;
}

// Null leaves the three output arrays unfilled.
Term* TheorySolver::split_mixed_terms(interp::AtomClassifier*, Term*, proof::InferenceRule*,
                                      Term**, proof::InferenceRule**, std::vector<Lit>*) {
    return nullptr;
}

}  // namespace qorv
