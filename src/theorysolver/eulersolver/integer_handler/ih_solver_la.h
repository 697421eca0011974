// IhSolverLA: the integer solver core whose inequality handler works over
// the linear-arithmetic simplex. Each handler run tells the substituted
// inequalities (each read as polynome <= 0) to a fresh incremental
// lasolver::Solver as bounds on problem variables or on row variables (one
// row per distinct linear part), checks the rational relaxation and, when
// its model is not integral and the integer level is asked for, runs a
// bounded Fourier-Motzkin elimination with integer tightening whose derived
// inequalities are asserted into the same simplex and checked again.
// Answers 1 (no conflict found) or 0 (conflict lists filled); never 2.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_solver.h"
#include "theorysolver/lasolver/equation.h"

namespace qorv::lasolver {
class Solver;
}

class IhSolverLA : public IhSolver {
public:
    explicit IhSolverLA(unsigned verbose);
    ~IhSolverLA() override;

    int _Inequalities_Handler(int& level) override;
    void _Clear_Inequalities_Handler() override;

    // The relaxation variable of v, made on first use.
    int get_la_var(IhVariable* v);
    // Builds p's integer-variable part into `row` and names in `var` the
    // relaxation variable carrying it (negated for a single -1 entry);
    // answers the row code to tell (negative), or 0 when no row is needed.
    int translate_constraint(IhPolynome* p, qorv::lasolver::Equation& row, int& var);
    // Tells every unfiltered active inequality and checks: 1 feasible, 0
    // infeasible (conflict lists filled).
    int translate_constraints();
    // Tells and asserts p <= 0 under `id` and checks; true when infeasible.
    bool translate_and_add_for_FME(IhPolynome* p, int id);
    // The bounded elimination; true when it found no conflict.
    bool _FME();
    bool la_check_all_integers();
    void la_store_solution() {}
    // The cube test: a rational point of the active inequalities, each
    // tightened by half the sum of its absolute coefficients, rounds to an
    // integral point of the untightened ones. On success the free variables
    // hold the rounded values, the eliminated ones follow by substitution and
    // `integral_model` is set.
    bool find_integral_model();
    // A depth-first branch and bound on the relaxation, nearer side first,
    // over at most SEARCH_NODE_LIMIT nodes and SEARCH_DEPTH_LIMIT splits deep;
    // on success as find_integral_model. Its bounds are popped again either
    // way.
    bool search_integral_model();
    bool search_node(int& budget, int depth);

    // Orders rows by length, then by their entries (variable, coefficient).
    struct EquationLess {
        bool operator()(const qorv::lasolver::Equation& a, const qorv::lasolver::Equation& b) const;
    };

    qorv::lasolver::Solver* relaxation = nullptr;
    std::vector<int> std_la_vars;  // by standard variable id; 0 none
    std::vector<int> aux_la_vars;  // by auxiliary variable id; 0 none
    std::vector<int> told_ids;
    int max_told_id = 0;
    int next_la_var = 1;
    int next_row_code = -1;
    int next_search_id = 1 << 30;  // ids of the search's bounds, never an inequality's
    std::map<qorv::lasolver::Equation, std::pair<int, int>, EquationLess> row_map;

    // Work counters across runs.
    struct Statistics {
        uint64_t runs = 0;                  // handler runs that made a relaxation
        uint64_t relaxation_conflicts = 0;  // rational relaxation infeasible
        uint64_t integral_models = 0;       // rational model integral
        uint64_t rounded_models = 0;        // integral models found by the cube test
        uint64_t searched_models = 0;       // integral models found by the bounded search
        uint64_t eliminations = 0;          // elimination runs
        uint64_t elimination_conflicts = 0;
        uint64_t derived_asserted = 0;      // derived inequalities asserted
        uint64_t combinations = 0;          // combinations made by eliminations
        uint64_t eliminations_stopped = 0;  // eliminations ended by the combination limit
    } stats;

private:
    // Tells p + tighten <= 0 under `id`: the row if needed, then the bound.
    void tell_inequality(IhPolynome* p, int id, const qorv::QNumber& tighten = qorv::QNumber(0));
    // Gives each variable of the active inequalities the rounded value of
    // its relaxation variable in `s`; true when every active inequality then
    // holds, and then the eliminated variables follow by substitution.
    bool take_rounded_values(const qorv::lasolver::Solver& s);
    // The elimination's conflict from the relaxation's conflict set: told
    // ids below `base`, derived ones from `added`.
    void fill_elimination_conflict(int base, const std::vector<IhPolynome*>& added);
};
