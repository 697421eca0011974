// Euler_Class: the front end of the integer solver, between its theory
// adapter (EulerSolverInterface) and the core (IhSolver). It turns the
// linear forms of the adapter's LinearTermMapper into IhVariables and
// IhConstraints (lazily, at the first check after a constraint's first
// push, then kept), keeps the stack of pushed constraint ids in step with
// the engine's backtracking, hands the core exactly the pushed constraints
// before each check, and keeps the last conflict as constraint ids
// (equalities first). Verbose mode prints progress on standard output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

namespace qorv {

class LinearTermMapper;

class Euler_Class {
public:
    // The kind of core: equality reduction only, the handler over the
    // constraint simplex, the handler over the arithmetic simplex.
    enum SolverType { IH_BASIC = 0, IH_CW = 1, IH_LA = 2 };

    Euler_Class(LinearTermMapper& mapper, SolverType type, int verbose);
    ~Euler_Class();
    Euler_Class(const Euler_Class&) = delete;
    Euler_Class& operator=(const Euler_Class&) = delete;

    // Stacks a constraint id for the next check.
    void push_constraint(int id);
    // Unstacks the last id and takes its constraint out of the core.
    void pop_constraint();
    void pop_constraints(int n);
    // Pops until `id` is on top (everything when it is not on the stack).
    void pop_constraints_to(int id);

    // Counted checks: 1 satisfiable, 0 unsatisfiable, 2 undecided. `level`
    // 0 stops after the equalities and substitution, 1 after the real
    // relaxation, 2 runs the full integer handler.
    int is_satisfiable(int level);
    int is_maybe_satisfiable(int level);
    int solve(int level);

    // The variable of a mapper variable id, made on first use.
    IhVariable* get_IhVar(int var);
    // The constraint of a constraint id, translated on first use.
    IhConstraint* get_IhConstr(int id);
    bool has_var(int var) const { return var > 0 && (size_t)var < vars.size() && vars[var] != nullptr; }
    bool has_constr(int id) const { return constraint_map.count(id) != 0; }

    // The variable's current value in GMP's text; empty for an unused id.
    void get_value_as_string(int var, std::string& out) const;
    double get_value(int) const { return 0; }
    // The last conflict: equality ids, then inequality ids.
    const std::vector<int>& get_conflict() const { return conflict; }
    const std::vector<int>& get_pushed_ids() const { return pushed_ids; }
    IhSolver& core() { return *solver; }

    void print_values() const;
    void print_status() const;
    void print_stats() const;

    // Call counters.
    int pushed_total = 0, popped_total = 0;
    int sat_count = 0, unsat_count = 0, dontknow_count = 0;
    int maybe_sat_count = 0, maybe_unsat_count = 0;
    int get_constr_calls = 0;

private:
    bool is_equality(int id);
    void print_check_header();
    void print_sat_line(int level) const;

    LinearTermMapper& mapper;
    IhSolver* solver;
    std::vector<IhVariable*> vars;               // by mapper variable id; owned
    std::map<int, IhConstraint*> constraint_map;  // every translated constraint; owned
    int verbose;
    int eq_count = 0, ineq_count = 0;  // kept while verbose
    std::vector<int> conflict;
    std::vector<int> pushed_ids;  // oldest first
    // Copies of each id on pushed_ids: the core loses a constraint only
    // when its last copy leaves the stack, so the core's stacks keep the
    // order of first pushes.
    std::vector<int> push_copies;
    size_t vars_entered = 1;  // vars below this index are in the core's table
};

}  // namespace qorv
