// BVSolverInterface: the theory solver the registry builds for the name
// "bv" (BVSolverFactory). A thin front over inner BVSolvers: it creates the
// one inner solver with the first atoms, forwards every call, and asks the
// solver that failed the last check for the conflict set; the failing
// solver moves to the front of the list, so it is asked first next time.
// Fully incremental: the engine keeps it across solves.
#pragma once

#include <string>
#include <vector>

#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/bvsolver/direct/bv_solver.h"

namespace qorv::bv::zsolver {

class BVSolverInterface : public TheorySolver {
public:
    explicit BVSolverInterface(SmtSolver& solver);
    ~BVSolverInterface() override;

    std::string get_name() const override { return "bv"; }
    // Creates the inner solver on the first call; every call goes to it.
    void tell_atoms(const std::vector<Term*>& atoms) override;
    // The interface equalities of delayed combination are atoms like the
    // others (those over words are bit-blasted).
    void tell_interface_equalities(const std::vector<Term*>& atoms) override { tell_atoms(atoms); }
    void push_backtrack_point() override;
    void goto_backtrack_point(int level) override;
    // Answers the number of literals, whatever the inner solvers take.
    int push_constraints(const std::vector<Lit>& lits) override;
    // True with no inner solver.
    bool check(bool approx) override;
    // Only after a check that answered false (else it appends nothing).
    void get_conflict_set(std::vector<Lit>* out) override;
    bool supports_deduction() const override { return false; }
    void get_implied_literals(std::vector<Lit>*) override {}
    using TheorySolver::get_explanation;
    // Nothing calls it; does nothing.
    void get_explanation(const Lit&, std::vector<Lit>*) {}
    void print_extra_stats(std::ostream& out) override;
    // The first inner solver's value, or null.
    Term* get_model_value(Term* t) override;
    bool is_fully_incremental() const override { return true; }

    const std::vector<BVSolver*>& inner() const { return solvers; }

private:
    SmtSolver& solver;
    std::vector<BVSolver*> solvers;
    // The solver that failed the last check; solvers.size() when none did.
    size_t conflicting = 0;
};

class BVSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override { return new BVSolverInterface(engine); }
};

}  // namespace qorv::bv::zsolver
