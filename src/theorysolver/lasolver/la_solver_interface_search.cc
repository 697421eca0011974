// LaSolverInterface: the search-time slots. Backtrack points are counts of
// constraints pushed on the simplex since the point; checks, conflicts,
// implied literals and interface equalities with persistent explanation
// records, model values, proofs and statistics.
#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "theorysolver/lasolver/la_solver_interface.h"
#include "theorysolver/lasolver/la_interpolator.h"

namespace qorv {

// ---- constraints and backtracking ------------------------------------------------------

int LaSolverInterface::push_constraints(const std::vector<Lit>& lits) {
    Logger& log = the_logger();
    for (Lit l : lits) {
        Term* atom = smt_solver.var_to_atom[size_t(var(l))];
        if (ignored_atoms.count(atom) != 0 || !arithmetic_comparison(atom)) {
            log << loglevel(3) << "la - ignoring term: " << atom << EndLog;
            continue;
        }
        // A negated equality of an integer problem is split by a lemma
        // (equalities split by preprocessing are set aside above).
        if (integer_problem && !real_disequalities && sign(l) && atom->get_kind() == Term::TERM_EQUAL) {
            log << loglevel(3) << "la - splitting negated " << "equality: " << atom << EndLog;
            if (pending_set.insert(atom).second) pending_negated_eqs.push_back(atom);
            continue;
        }
        const int id = LinearTermMapper::lit_to_constraint(l);
        if (solver->constraints.count(id) == 0) continue;
        pushed_count++;
        log << loglevel(2) << "LA - push_constraint: " << id << EndLog;
        solver->push_constraint(id);
    }
    return pushed_count;
}

void LaSolverInterface::push_backtrack_point() {
    backtrack_stack.push_back(pushed_count);
    pushed_count = 0;
}

int LaSolverInterface::pop_backtrack_point() {
    for (int i = 0; i < pushed_count; i++) solver->pop_constraint();
    pushed_count = backtrack_stack.back();
    backtrack_stack.pop_back();
    return pushed_count;
}

void LaSolverInterface::goto_backtrack_point(int level) {
    while (backtrack_stack.size() > size_t(level)) pop_backtrack_point();
}

// ---- checks and conflicts ----------------------------------------------------------------

bool LaSolverInterface::check(bool approx) {
    the_logger() << loglevel(2) << "LA, performing " << (approx ? "approximate" : "complete") << " check"
                 << EndLog;
    bool r = solver->check();
    check_count++;
    if (check_count >= 200 && smt_solver.options.conservative_memory_usage != 0) {
        check_count = 0;
        solver->compact();
    }
    branch_candidates.clear();
    cuts_built = false;
    cuts.clear();
    if (!approx) values_left_to_other = false;
    if (!approx && r && integer_problem && !model_is_integral(true)) {
        if (!cuts_allowed) {
            // An integer solver of the engine decides integrality: this
            // solver's part is the relaxation. A graph solver over the
            // integers that holds every constraint held here decides them
            // all, and its values (integral) make the model.
            if (!integer_solver_present()) {
                if (!other_solver_decides_integrally()) throw ExceptionIncomplete();
                values_left_to_other = true;
            }
            last_check_result = r;
            return r;
        }
        cuts_built = build_gomory_cut();
        if (cuts_built)
            for (const lasolver::GomoryCut& c : cuts)
                if (c.term->get_kind() == Term::TERM_FALSE) r = false;
    }
    last_check_result = r;
    return r;
}

void LaSolverInterface::get_conflict_set(std::vector<Lit>* out) {
    bool from_cut = false;
    if (cuts_built) {
        for (const lasolver::GomoryCut& c : cuts) {
            if (c.term->get_kind() != Term::TERM_FALSE) continue;
            for (const auto& cell : c.reasons) out->push_back(LinearTermMapper::constraint_to_lit(cell.constraint_id));
            from_cut = true;
            break;
        }
    }
    if (!from_cut) {
        std::vector<int>& ids = scratch_ids;
        ids.clear();
        solver->get_conflict_set(&ids);
        out->reserve(out->size() + ids.size());
        for (int id : ids) out->push_back(LinearTermMapper::constraint_to_lit(id));
    }
    Logger& log = the_logger();
    if (log.verbosity > 1) {
        log << loglevel(2) << "CONFLICT! ";
        for (Lit l : *out) log << (sign(l) ? "!" : "") << smt_solver.var_to_atom[size_t(var(l))] << " ";
        log << EndLog;
    }
}

// ---- implications and explanations ---------------------------------------------------------

void LaSolverInterface::set_deduction_level(int level) {
    deduction_level = level;
    solver->deduction_level = level;
}

// Read as the engine reads an implied literal: under dual rail a true atom
// is its second rail made false, so a positive literal of v is assigned
// when v + 1 is (v alone may be a decision that the atom is not true).
bool LaSolverInterface::is_assigned(Lit l) const {
    const Lit b = smt_solver.options.dual_rail != 0 && !sign(l) ? Lit(var(l) + 1, true) : l;
    return smt_solver.value(b) != l_Undef;
}

void LaSolverInterface::get_implied_literals(std::vector<Lit>* out) {
    Logger& log = the_logger();
    for (int id = solver->get_next_implied(); id != 0; id = solver->get_next_implied()) {
        const Lit l = LinearTermMapper::constraint_to_lit(id);
        Expl& e = explanations[id];
        // An assigned literal keeps its record whole: the reason clause the
        // engine may build from it must match its proof.
        if (is_assigned(l)) {
            out->push_back(l);
            continue;
        }
        e.reasons.clear();
        solver->get_explanation(&e.reasons, id);
        if (solver->proof_logging) {
            if (e.proof != nullptr) e.proof->unref();
            e.proof = solver->get_implication_proof(id);
            if (e.proof != nullptr) e.proof->ref();
        }
        out->push_back(l);
    }
    if (interface_eqs.empty() || solver->important_eqs.empty()) return;
    for (const auto& ie : solver->important_eqs) {
        auto it = interface_eq_ids.find({ie.smaller_var, ie.larger_var});
        if (it == interface_eq_ids.end()) continue;
        const Lit l = LinearTermMapper::constraint_to_lit(it->second);
        if (is_assigned(l)) continue;
        explanations[it->second].reasons = ie.reasons;
        out->push_back(l);
        log << loglevel(3) << "LA - deduction of IE: " << smt_solver.var_to_atom[size_t(var(l))] << EndLog;
    }
    solver->important_eqs.clear();
}

bool LaSolverInterface::get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) {
    const Expl& e = explanations[LinearTermMapper::lit_to_constraint(lit)];
    if (!force && lazy_explanation_threshold != 0 && e.reasons.size() >= size_t(lazy_explanation_threshold))
        return false;
    for (int r : e.reasons) out->push_back(LinearTermMapper::constraint_to_lit(r));
    return true;
}

// ---- models -------------------------------------------------------------------------------

void LaSolverInterface::build_model() {
    // The search keeps the assignment where a disequality test left it: on
    // the excluded value, which the model must avoid.
    solver->satisfy_disequalities();
    solver->build_model();
}

Term* LaSolverInterface::get_model_value(Term* t) {
    if (values_left_to_other) return nullptr;
    const int v = term_mapper.variable(t, true);
    if (v == 0) return nullptr;
    std::string text;
    solver->get_value(v, text);
    return text.empty() ? nullptr : smt_solver.formula->make_number(text);
}

// ---- proofs and statistics --------------------------------------------------------------------

void LaSolverInterface::set_proof_logging(bool on) {
    solver->proof_logging = on;
    constraint_mapper.proof_logging = on;
}

proof::TheoryProofRule* LaSolverInterface::get_conflict_proof() {
    proof::InferenceRule* r = solver->get_conflict_proof();
    if (r == nullptr) return nullptr;
    r->ref();
    return static_cast<lasolver::LaInferenceRule*>(r);
}

proof::TheoryProofRule* LaSolverInterface::get_implication_proof(const Lit& lit) {
    auto it = explanations.find(LinearTermMapper::lit_to_constraint(lit));
    if (it == explanations.end() || it->second.proof == nullptr) return nullptr;
    it->second.proof->ref();
    return static_cast<lasolver::LaInferenceRule*>(it->second.proof);
}

void LaSolverInterface::begin_print_proof() { lasolver::LaInferenceRule::la_manager.mapper = &term_mapper; }

void LaSolverInterface::end_print_proof() { lasolver::LaInferenceRule::la_manager.mapper = nullptr; }

// ---- interpolation --------------------------------------------------------------------------

lasolver::Interpolator* LaSolverInterface::get_interpolator(interp::AtomClassifier* classifier) {
    if (!interpolator) interpolator.reset(new lasolver::Interpolator(solver, &smt_solver, &term_mapper, classifier));
    return interpolator.get();
}

Term* LaSolverInterface::get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                               std::vector<Lit>& conflict) {
    if (classifier == nullptr || proof == nullptr) return nullptr;
    return get_interpolator(classifier)->get_interpolant(proof, conflict);
}

Term* LaSolverInterface::split_mixed_terms(interp::AtomClassifier* classifier, Term* atom,
                                          proof::InferenceRule* proof, Term** terms,
                                          proof::InferenceRule** proofs, std::vector<Lit>* conflicts) {
    if (classifier == nullptr || proof == nullptr) return nullptr;
    return get_interpolator(classifier)->split_mixed(atom, proof, terms, proofs, conflicts);
}

void LaSolverInterface::print_extra_stats(std::ostream& out) {
    if (split_negated_eqs && !smt_solver.options.split_eq)
        out << "Split disequalities: " << split_eqs.size() << std::endl;
    solver->print_stats(out);
}

}  // namespace qorv
