// The integer interfaces "laz" and "lazold": forwarding to the relaxation and
// the integer solver, their checks and the lemmas "laz" keeps between a
// check and the next get_new_clauses.
#include "theorysolver/lasolver/laz_solver_interface.h"

#include <algorithm>

#include "engine/smt_solver.h"

namespace qorv {

LaZSolverBase::LaZSolverBase(SmtSolver& solver, bool cuts_allowed, IntegerSolverKind kind)
    : smt_solver(solver),
      la(solver, cuts_allowed),
      euler(make_integer_solver(solver, kind, kind == IntegerSolverKind::SIMPLEX_FME ? &la.term_mapper : nullptr)) {}

void LaZSolverBase::tell_atoms(const std::vector<Term*>& atoms) {
    la.tell_atoms(atoms);
    euler->tell_atoms(atoms);
}

void LaZSolverBase::tell_interface_equalities(const std::vector<Term*>& eqs) {
    la.tell_interface_equalities(eqs);
    euler->tell_interface_equalities(eqs);
}

void LaZSolverBase::push_backtrack_point() {
    la.push_backtrack_point();
    euler->push_backtrack_point();
}

void LaZSolverBase::goto_backtrack_point(int level) {
    if (last_answer == RELAXATION_CONFLICT) last_answer = INTEGER_SOLVER;
    euler->goto_backtrack_point(level);
    la.goto_backtrack_point(level);
}

int LaZSolverBase::push_constraints(const std::vector<Lit>& lits) {
    const int a = la.push_constraints(lits);
    const int b = euler->push_constraints(lits);
    return std::max(a, b);
}

void LaZSolverBase::get_conflict_set(std::vector<Lit>* out) {
    if (last_answer == RELAXATION_CONFLICT)
        la.get_conflict_set(out);
    else
        euler->get_conflict_set(out);
}

void LaZSolverBase::print_extra_stats(std::ostream& out) {
    la.print_extra_stats(out);
    out << "Number of calls to Euler solver: " << euler_calls << std::endl;
}

Term* LaZSolverBase::get_model_value(Term* t) {
    if (integer_model)
        if (Term* v = euler->get_model_value(t)) return v;
    return la.get_model_value(t);
}

bool LaZSolverBase::set_fully_incremental() {
    return la.set_fully_incremental() ? euler->is_fully_incremental() : false;
}

// ---- "lazold" -----------------------------------------------------------------------------

LaZSolverInterface::LaZSolverInterface(SmtSolver& solver)
    : LaZSolverBase(solver, false, IntegerSolverKind::CONSTRAINT_SIMPLEX) {}

bool LaZSolverInterface::check(bool approx) {
    integer_model = false;
    // The relaxation is checked approximately: it never throws nor collects
    // candidates.
    if (!la.check(true)) {
        last_answer = RELAXATION_CONFLICT;
        return false;
    }
    if (approx) {
        last_answer = INTEGER_SOLVER;
        return true;
    }
    if (la.model_is_integral(false)) {
        last_answer = RELAXATION_INTEGRAL;
        return true;
    }
    euler_calls++;
    last_answer = INTEGER_SOLVER;
    integer_model = euler->check(false);
    return integer_model;
}

// ---- "laz" ----------------------------------------------------------------------------------

LaZSolver2Interface::LaZSolver2Interface(SmtSolver& solver)
    : LaZSolverBase(solver, true, IntegerSolverKind::SIMPLEX_FME) {}

// The integer solver only refutes here: when it finds the assignment
// consistent, the relaxation's lemmas or complete check decide, so the model
// is always the relaxation's.
bool LaZSolver2Interface::check(bool approx) {
    integer_model = false;
    pending_clauses.clear();
    if (!la.check(true)) {
        last_answer = RELAXATION_CONFLICT;
        return false;
    }
    if (approx) {
        last_answer = INTEGER_SOLVER;
        return true;
    }
    last_answer = INTEGER_SOLVER;
    if (la.model_is_integral(false) && la.pending_negated_eqs.empty()) {
        last_answer = RELAXATION_INTEGRAL;
        return true;
    }
    euler_calls++;
    if (!euler->check(!la.maybe_fme_needed())) return false;
    pending_flags = NewClausesFlags(0);
    const bool proofs = smt_solver.options.use_proof_logging != 0;
    if (la.get_new_clauses(&pending_clauses, pending_flags, proofs ? &pending_proofs : nullptr)) return true;
    const bool r = la.check(false);
    last_answer = r ? INTEGER_SOLVER : RELAXATION_CONFLICT;
    return r;
}

bool LaZSolver2Interface::get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                          std::vector<proof::InferenceRule*>* rules) {
    if (pending_clauses.empty()) return la.get_new_clauses(clauses, flags, rules);
    flags = pending_flags;
    for (auto& c : pending_clauses) clauses->push_back(std::move(c));
    pending_clauses.clear();
    if (rules != nullptr) rules->insert(rules->end(), pending_proofs.begin(), pending_proofs.end());
    pending_proofs.clear();
    return true;
}

TheorySolver* LaZSolverFactory::operator()(SmtSolver& engine) { return new LaZSolverInterface(engine); }

TheorySolver* LaZSolver2Factory::operator()(SmtSolver& engine) { return new LaZSolver2Interface(engine); }

}  // namespace qorv
