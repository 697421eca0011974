// IhSolverCW: the integer solver core whose inequality handler works over
// the constraint simplex. Each run translates the substituted inequalities
// (each read as polynome <= 0) into constraints of one fresh ClSimplexSolver
// with explanations on, which decides the real relaxation; filters drop the
// inequalities the others imply over the reals and those with a variable of
// one sign only; a bounded Fourier-Motzkin elimination then looks for an
// integer contradiction, and a depth-first branch and cut over single
// variable bounds for an integer point. Conflicts name what the simplex's
// explanations name; a consistent answer leaves values that satisfy every
// active inequality.
//
// Constraint tags (ClConstraint::id): a translated inequality carries its
// id; a constraint derived by the elimination a tag from derived_tag_base
// on (above every inequality id); a branching bound minus its depth in its
// stack.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <vector>

#include "theorysolver/eulersolver/constraint_simplex/cl_simplex_solver.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

// Writes the fatal message of the handler with its line and ends the
// process (status 1).
[[noreturn]] void ih_cw_fatal(const char* message, int line);

enum bound_type { BOUND_LOWER = 0, BOUND_UPPER = 1 };

// The branching bounds of one variable during one branch and cut: of each
// stack only the top is in the solver.
class CW_Var_Bounds_Handler {
public:
    // True when the bound was added; a refusal marks in `used` the
    // inequalities of its explanation and restores the previous top.
    bool Push(bound_type t, const mpq_class& value, std::vector<bool>& used);
    void Pop(bound_type t);
    // Replaces the most recent (upper) bound v by the lower bound v + 1.
    bool SwitchToLower(std::vector<bool>& used);
    // Takes the tops out of the solver and releases every bound.
    void Clear();

    ClVariable* variable = nullptr;  // not owned
    std::vector<ClConstraint*> lower_stack;
    std::vector<ClConstraint*> upper_stack;
    std::vector<mpz_class> bound_values;  // lower and upper mixed, in push order
    ClSimplexSolver* solver = nullptr;    // not owned
    int32_t in_solver = 0;
};

class IhSolverCW : public IhSolver {
public:
    explicit IhSolverCW(unsigned verbose);
    ~IhSolverCW() override;

    void print_CW_variables() override;
    int _Inequalities_Handler(int& level) override;
    void _Clear_Inequalities_Handler() override;

    // ---- translation and access to the simplex --------------------------------------

    bool _Translate_Constraints();
    void _Translate_Constraint(IhPolynome* p, ClConstraint** le);
    void _Translate_Constraint(IhPolynome* p, ClConstraint** le, ClConstraint** ge);
    ClVariable* _CW_get_var(IhVariable* v);
    // True when c was refused (failure then holds the explanation).
    bool _CW_Add_Constraint(ClConstraint* c, ExCLRequiredFailureWithExplanation& failure);
    void _CW_Remove_Constraint(ClConstraint* c);
    void _CW_Clear();
    bool _CW_Check_all_integers();
    bool _CW_Check_Feasible_Point(bool check);
    void _CW_store_solution();

    // ---- filters ------------------------------------------------------------------------

    int _Real_Relaxation_Filtering();
    int _Pure_Variable_Filtering();
    int _Deletion_Pure_Filtering(int budget);

    // ---- elimination ----------------------------------------------------------------------

    // False when a conflict was found (eq_conflict, ineq_conflict filled).
    bool _FME();

    // ---- branch and cut -------------------------------------------------------------------

    // 1 integer point, 0 none, 2 budget exhausted (or a point that fails
    // the check). With check, a point is stored and on 0 budget receives
    // the nodes explored.
    int _CW_Branch_and_Cut(int& budget, bool check, std::vector<bool>& used);
    // A variable with a fractional value, drawn at random; reads the values
    // a failed _CW_Check_all_integers just set.
    void _CW_Choose_real_var(unsigned& index, bool& aux);
    // The candidate a draw of rand() picks among n (the last one for the
    // largest draw).
    static size_t real_var_position(long draw, size_t n);

    // The first tag of constraints derived by the elimination in this run.
    int32_t derived_tag_base() const;

    ClSimplexSolver* cw_solver = nullptr;
    std::vector<ClVariable*> cw_std_vars;
    std::vector<ClVariable*> cw_aux_vars;
    std::vector<ClConstraint*> cw_constraints;
    std::vector<ClConstraint*> cw_opposites;
    std::vector<CW_Var_Bounds_Handler*> std_bounds;
    std::vector<CW_Var_Bounds_Handler*> aux_bounds;
    int32_t cw_count = 0;

    // Work counters across runs.
    struct Statistics {
        uint64_t runs = 0;                  // runs that made a simplex
        uint64_t relaxation_conflicts = 0;  // real relaxation infeasible
        uint64_t elimination_conflicts = 0;
        uint64_t branch_conflicts = 0;      // branch and cut found no integer point
        uint64_t undecided = 0;             // budget exhausted
        uint64_t branch_nodes = 0;          // nodes of the handler's searches
    } stats;

private:
    // One removal by the pure-variable filter: the variable and the
    // positions in cw_constraints of the inequalities taken with it.
    struct PureRemoval {
        IhVariable* var;
        std::vector<size_t> positions;
    };

    // Releases the simplex, the constraints and the variable handles.
    void release_run();
    bool filtered_constraint(const ClConstraint* c) const { return is_filtered((uint32_t)c->id); }
    // Gives each variable the pure-variable filter removed, newest first,
    // the extreme integer value its removed inequalities allow, then stores
    // the model.
    void store_model_with_pure_values();
    // After a refused elimination constraint: the conflict of its
    // explanation, read through tracking monomes.
    void record_elimination_conflict(const ExCLRequiredFailureWithExplanation& failure,
                                     const std::vector<IhPolynome*>& small);
    // Step 12 of a run without integer point: drops the constraints no
    // refusal named; answers how many.
    int remove_unused(const std::vector<bool>& used);

    std::vector<PureRemoval> pure_removals;  // this run's, in order
};
