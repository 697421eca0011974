// The integer theory solvers "laz" (LaZSolver2Interface) and "lazold"
// (LaZSolverInterface): the linear-arithmetic adapter decides the real
// relaxation and does all propagation and explanation; the integer solver is
// consulted only on complete checks whose relaxation is consistent but not
// integral. Both split negated equalities by lemmas; "laz" then falls back
// to Gomory cuts and branch and bound; "lazold" answers what its integer
// solver answers (an undecided answer ends the solve with
// ExceptionIncomplete).
// Both answer "laz" to get_name.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/lasolver/integer_solver_seam.h"
#include "theorysolver/lasolver/la_solver_interface.h"

namespace qorv {

class EulerSolverInterface;

// What both integer interfaces share: the forwarding to the relaxation and
// to the integer solver.
class LaZSolverBase : public TheorySolver {
public:
    // Who answered the last check.
    enum Answer { RELAXATION_CONFLICT = 0, INTEGER_SOLVER = 1, RELAXATION_INTEGRAL = 2 };

    std::string get_name() const override { return "laz"; }
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void tell_interface_equalities(const std::vector<Term*>& eqs) override;
    void push_backtrack_point() override;
    void goto_backtrack_point(int level) override;
    // The larger of the two pushed counts.
    int push_constraints(const std::vector<Lit>& lits) override;
    void get_conflict_set(std::vector<Lit>* out) override;
    void get_implied_literals(std::vector<Lit>* out) override { la.get_implied_literals(out); }
    bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) override {
        return la.get_explanation(lit, out, force);
    }
    bool supports_deduction() const override { return true; }
    void set_deduction_level(int level) override { la.set_deduction_level(level); }
    int get_deduction_level() const override { return la.get_deduction_level(); }
    void print_extra_stats(std::ostream& out) override;
    Term* get_model_value(Term* t) override;
    bool is_fully_incremental() const override { return la.is_fully_incremental(); }
    bool set_fully_incremental() override;

    SmtSolver& smt_solver;
    LaSolverInterface la;
    std::unique_ptr<TheorySolver> euler;
    int last_answer = INTEGER_SOLVER;
    // True when the integer solver's consistent answer decided the last
    // check, so its values are those of the current assignment; else values
    // come from the relaxation.
    bool integer_model = false;
    int euler_calls = 0;

protected:
    LaZSolverBase(SmtSolver& solver, bool cuts_allowed, IntegerSolverKind kind);
};

// "lazold": no cuts, no branch and bound; its only lemmas split the negated
// equalities of the relaxation, which neither the simplex nor the integer
// solver reads.
class LaZSolverInterface : public LaZSolverBase {
public:
    explicit LaZSolverInterface(SmtSolver& solver);
    bool check(bool approx) override;
    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override {
        return la.get_new_clauses(clauses, flags, rules);
    }
};

// "laz".
class LaZSolver2Interface : public LaZSolverBase {
public:
    explicit LaZSolver2Interface(SmtSolver& solver);
    bool check(bool approx) override;
    void set_lazy_explanation_threshold(int threshold) override { la.set_lazy_explanation_threshold(threshold); }
    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override;

    // Whether the integer solver's values are integral and satisfy every
    // constraint the relaxation holds (values it lacks taken from the
    // relaxation), checked exactly.
    bool integer_values_hold();

    // The integer solver as built (its values are read directly).
    EulerSolverInterface* integer_solver = nullptr;

    std::vector<std::vector<Term*>> pending_clauses;
    std::vector<proof::InferenceRule*> pending_proofs;
    NewClausesFlags pending_flags = NewClausesFlags(0);

    // Complete checks in a row that the integer solver left open (neither
    // refuted nor decided by an integral point); from the bound on, its
    // complete check with elimination is used.
    static constexpr int kOpenChecksBeforeElimination = 16;
    int open_checks = 0;
};

class LaZSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override;
};

class LaZSolver2Factory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override;
};

}  // namespace qorv
