// The integer interfaces "laz" and "lazold": forwarding to the relaxation and
// the integer solver, their checks and the lemmas "laz" keeps between a
// check and the next get_new_clauses.
#include "theorysolver/lasolver/laz_solver_interface.h"

#include <algorithm>

#include "engine/smt_solver.h"
#include "theorysolver/eulersolver/euler_solver_interface.h"
#include "theorysolver/lasolver/solver.h"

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
    : LaZSolverBase(solver, true, IntegerSolverKind::SIMPLEX_FME),
      integer_solver(dynamic_cast<EulerSolverInterface*>(euler.get())) {}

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
    // Elimination runs when the relaxation's rows ask for it, and once the
    // cheap test left a run of checks open: branch and bound alone may climb
    // for ever on an unbounded problem without integer points.
    const bool cheap = !la.maybe_fme_needed() && open_checks < kOpenChecksBeforeElimination;
    if (!euler->check(cheap)) {
        open_checks = 0;
        return false;
    }
    // An integral point found by the integer solver decides the check; the
    // model then comes from it.
    if (la.pending_negated_eqs.empty() && integer_values_hold()) {
        open_checks = 0;
        integer_model = true;
        return true;
    }
    open_checks++;
    pending_flags = NewClausesFlags(0);
    const bool proofs = smt_solver.options.use_proof_logging != 0;
    if (la.get_new_clauses(&pending_clauses, pending_flags, proofs ? &pending_proofs : nullptr)) return true;
    const bool r = la.check(false);
    last_answer = r ? INTEGER_SOLVER : RELAXATION_CONFLICT;
    // A split still to come on a search that has climbed past its budget:
    // give up instead of climbing on.
    if (r && !la.branch_candidates.empty() && !la.cuts_built && la.branch_budget_spent())
        throw ExceptionIncomplete();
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

bool LaZSolver2Interface::integer_values_hold() {
    if (integer_solver == nullptr || !integer_solver->front_end().core().integral_model) return false;
    const Euler_Class& front = integer_solver->front_end();
    lasolver::Solver& relaxation = *la.solver;
    std::string text;
    auto value_of = [&](int v, QNumber& q) {
        front.get_value_as_string(v, text);
        if (text.empty()) return relaxation.get_value(v, q);
        q = qnumber_from_number(mpq_class(text));
        return true;
    };
    QNumber q;
    for (int v : la.constraint_mapper.get_all_vars())
        if (value_of(v, q) && !q.is_int()) return false;
    for (const auto& entry : relaxation.constraint_stack) {
        const int id = entry.first;
        if (relaxation.equation_ids.contains(id)) continue;
        const auto it = relaxation.constraints.find(id);
        if (it == relaxation.constraints.end()) continue;
        const lasolver::RangeConstraint& c = it->second;
        QNumber value;
        if (la.constraint_mapper.is_equation_var(c.var)) {
            for (const auto& e : la.constraint_mapper.get_equation(c.var)->get_entries()) {
                if (e.var == c.var) continue;
                if (!value_of(e.var, q)) return false;
                value += e.coeff * q;
            }
        } else if (!value_of(c.var, value)) {
            return false;
        }
        const DNumber d(value, 0);
        switch (c.kind()) {
            case lasolver::RangeConstraint::LOWER:
                if (d < c.bound) return false;
                break;
            case lasolver::RangeConstraint::UPPER:
                if (c.bound < d) return false;
                break;
            case lasolver::RangeConstraint::EQUAL:
                if (!(d == c.bound)) return false;
                break;
            default:
                if (d == c.bound) return false;
        }
    }
    return true;
}

TheorySolver* LaZSolverFactory::operator()(SmtSolver& engine) { return new LaZSolverInterface(engine); }

TheorySolver* LaZSolver2Factory::operator()(SmtSolver& engine) { return new LaZSolver2Interface(engine); }

}  // namespace qorv
