/*
 * Forwards the engine's calls to a list of owned inner solvers, which stays empty until atoms
 * first arrive. A check walks the list until one solver fails, and conflicting carries that result
 * over to the later request for the conflict set.
 */
#include "theorysolver/bvsolver/direct/bv_solver_interface.h"

#include <algorithm>
#include <cassert>

namespace qorv::bv::zsolver {

BVSolverInterface::BVSolverInterface(SmtSolver& s) : solver(s) { push_backtrack_point(); }

BVSolverInterface::~BVSolverInterface() {
    for (BVSolver* s : solvers) delete s;
}

void BVSolverInterface::tell_atoms(const std::vector<Term*>& atoms) {
    if (solvers.empty()) {
        solvers.push_back(new BVSolver(solver, false));
        conflicting = solvers.size();
    }
    solvers.back()->tell_atoms(atoms);
}

void BVSolverInterface::push_backtrack_point() {
    for (BVSolver* s : solvers) s->push_backtrack_point();
}

void BVSolverInterface::goto_backtrack_point(int level) {
    for (BVSolver* s : solvers) s->goto_backtrack_point(level);
}

int BVSolverInterface::push_constraints(const std::vector<Lit>& lits) {
    for (BVSolver* s : solvers) s->push_constraints(lits);
    return (int)lits.size();
}

bool BVSolverInterface::check(bool approx) {
    // Reset to "none failed" first, so that an index left by an earlier check does not outlive a
    // passing one.
    conflicting = solvers.size();
    for (size_t i = 0; i < solvers.size(); ++i) {
        if (solvers[i]->check(approx)) continue;
        // Moves the failing solver to the front and keeps the others in order: with i = 2, a b c
        // becomes c a b. Solvers behind it are not checked this time.
        std::rotate(solvers.begin(), solvers.begin() + (long)i, solvers.begin() + (long)i + 1);
        conflicting = 0;
        return false;
    }
    return true;
}

void BVSolverInterface::get_conflict_set(std::vector<Lit>* out) {
    assert(conflicting < solvers.size() && "conflict set asked without a failed check");
    if (conflicting < solvers.size()) solvers[conflicting]->get_conflict_set(out);
}

void BVSolverInterface::print_extra_stats(std::ostream& out) {
    for (BVSolver* s : solvers) s->print_extra_stats(out);
}

Term* BVSolverInterface::get_model_value(Term* t) {
    for (BVSolver* s : solvers)
        if (Term* v = s->get_model_value(t)) return v;
    return nullptr;
}

}  // namespace qorv::bv::zsolver
