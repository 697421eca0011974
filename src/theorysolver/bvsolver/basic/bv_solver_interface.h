// BVSolverInterface: the theory solver the registry builds for the name
// "bvb" (BVSolverFactory). It owns one BVSolver and forwards every
// operation to it. The engine reaches it only through an explicit list of
// theory-solver names ("tsolver"); theories and logic presets choose "bv".
#pragma once

#include <string>
#include <vector>

#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/bvsolver/basic/bv_solver.h"

namespace qorv::bv::basic {

class BVSolverInterface : public TheorySolver {
public:
    // Creates the inner solver and gives it its first backtrack point.
    explicit BVSolverInterface(SmtSolver& solver);
    ~BVSolverInterface() override;

    std::string get_name() const override { return inner->get_name(); }
    void tell_atoms(const std::vector<Term*>& atoms) override { inner->tell_atoms(atoms); }
    void push_backtrack_point() override { inner->push_backtrack_point(); }
    void goto_backtrack_point(int level) override { inner->goto_backtrack_point(level); }
    int push_constraints(const std::vector<Lit>& lits) override { return inner->push_constraints(lits); }
    bool check(bool approx) override { return inner->check(approx); }
    void get_conflict_set(std::vector<Lit>* out) override { inner->get_conflict_set(out); }
    bool supports_deduction() const override { return inner->supports_deduction(); }
    void get_implied_literals(std::vector<Lit>* out) override { inner->get_implied_literals(out); }
    using TheorySolver::get_explanation;
    // Nothing calls it; forwards to the inner solver's, which does nothing.
    void get_explanation(const Lit& lit, std::vector<Lit>* out) { inner->get_explanation(lit, out); }
    void print_extra_stats(std::ostream& out) override { inner->print_extra_stats(out); }
    Term* get_model_value(Term* t) override { return inner->get_model_value(t); }

    BVSolver& get_inner() { return *inner; }

private:
    BVSolver* inner;
};

class BVSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override { return new BVSolverInterface(engine); }
};

}  // namespace qorv::bv::basic
