// IhSolver: the core of the integer solver. The front end (Euler_Class)
// adds and removes linear integer constraints in stack order (equalities
// polynome = 0, inequalities polynome <= 0) and asks for checks. The core
// eliminates the equalities by Euler reduction (repeated integer division by
// the smallest coefficient, with fresh auxiliary variables), substitutes the
// resulting expressions into the inequalities, tightens their constants for
// integrality and reports an equality without integer solution or an
// inequality that substitution made false. Deciding the inequalities left is
// the task of the subclasses, through _Inequalities_Handler.
//
// Explanations: adding an equality adds the monome 1 x z_id (a tracking
// variable) to its polynome, so every derived polynome carries the
// multiple of each equality that went into it; besides, every reduced or
// substituted copy records in `subst_deps` the equalities whose
// substitutions it received (the tracking monome of an equality travels in
// the first substitution of its Euler chain only).
//
// Work is incremental across checks: an equality is reduced once; a
// substituted inequality copy keeps the substitutions it received and later
// gets only the new ones; removing an equality removes its substitutions and
// every copy that used one of them.
//
// Trace lines (when `verbose` is nonzero) go to standard output.
#pragma once

#include <cstdint>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_constraint.h"

class IhSolver {
public:
    explicit IhSolver(unsigned verbose);
    // Removes every active equality and inequality, then frees the tracking
    // and auxiliary variables.
    virtual ~IhSolver();
    IhSolver(const IhSolver&) = delete;
    IhSolver& operator=(const IhSolver&) = delete;

    // ---- the constraint store -----------------------------------------------

    // Activates c (its id must not be present): pushed on the stack of its
    // kind. Answers 1 when the id was registered before (the constraint as
    // registered then is used), 0 when new; a new equality receives the
    // tracking monome 1 x z_id in its own polynome.
    int add_constraint(IhConstraint* c);
    // Deactivates the last active equality (`id`) with what was derived from
    // it: its reduced copy, its substitutions and the substituted inequality
    // copies that used one of them.
    void remove_equality(int id);
    // Deactivates the last active inequality (`id`) and drops its copy.
    void remove_inequality(int id);
    bool is_present(int id) const { return id >= 0 && (size_t)id < present.size() && present[id]; }

    // Reduces the equality at eq_stack[pos] unless it was reduced before;
    // false when it has no integer solution given the earlier ones.
    bool do_euler_reduction(unsigned pos);
    // Brings every active inequality's substituted copy up to date; false
    // (with the id in ineq_conflict) at the first one found false.
    bool substitute_inequalities();

    // ---- the check ---------------------------------------------------------------

    // One check of the active constraints: 0 no integer solution, 1 none
    // found false at the requested depth, 2 undecided. `level` in: 0 stops
    // after the substitution stage, >= 1 runs the inequality handler; out:
    // the stage that decided (0 equalities or substitution).
    int solve(int& level, int, int);
    // The last conflict (after solve answered 0): equality ids, inequality ids.
    void get_conflict(std::vector<int>& eqs, std::vector<int>& ineqs);
    // Completes eq_conflict from what eq_conflict and ineq_conflict hold:
    // the equalities the failing constraints were derived from (tracking
    // monomes, tightening and substitution dependencies), each once.
    void _build_minimal_conflict(bool expect_infeasible, bool use_simplex);
    // Gives every eliminated variable the value of its substitution under
    // the current values of the free ones.
    void _store_solution();
    // Whether the unfiltered substituted inequalities are feasible over the
    // rationals.
    bool _check_feasible_relaxation();

    // ---- filters of the handlers (filtered_out sized by the caller) ------------------

    // Marks the inequalities left without integer variables (they passed
    // the substitution stage, so they hold); answers how many it marked.
    int _Trivial_Inequalities_Filtering();
    // Marks an inequality implied by an earlier unmarked one with the same
    // integer part and a constant at least as large; answers how many.
    int _Subsumption_Filtering();

    // ---- debug output on standard output ---------------------------------------------

    void print_equalities();
    void print_inequalities();
    void print_variables();
    void print_substitutions();
    void print_current_state();
    // Only while the log asks for debug dumps: writes the current problem to
    // a fresh file "model-<dump_counter>-cluster-<instance>-XXXXXX.qorv" in
    // the temporary directory and logs its path.
    void print_formula_and_model();

    // ---- the inequality handler (subclasses) ------------------------------------

    virtual void print_CW_variables();
    // Decides the substituted inequalities: 0, 1 or 2 as solve; here 2.
    virtual int _Inequalities_Handler(int& level);
    virtual void _Clear_Inequalities_Handler();

    // ---- state (read by the front end and the handlers) ------------------------------

    std::vector<uint32_t> eq_stack;    // active equalities, in order of addition
    std::vector<uint32_t> ineq_stack;  // active inequalities, in order of addition
    std::vector<IhConstraint*> equalities;                // by id, as added; not owned
    std::vector<IhConstraint*> reduced_equalities;        // by id; owned
    std::vector<IhConstraint*> inequalities;              // by id, as added; not owned
    std::vector<IhConstraint*> substituted_inequalities;  // by id; owned
    std::vector<IhPolynome*> std_substitutions;  // by variable id; owned
    std::vector<IhPolynome*> aux_substitutions;  // by variable id; owned
    std::vector<int32_t> std_subst_source;       // equality of each substitution
    std::vector<int32_t> aux_subst_source;
    std::vector<int32_t> subst_order;  // +k standard, -k auxiliary, in order made
    std::vector<int32_t> eq_conflict;
    std::vector<int32_t> ineq_conflict;
    std::vector<bool> filtered_out;    // by inequality id; sized by the handlers
    uint32_t aux_counter;
    std::vector<IhVariable*> std_vars;       // by id; filled by the front end
    std::vector<IhVariable*> aux_vars;       // by id; owned
    std::vector<IhVariable*> tracking_vars;  // by equality id; owned
    uint32_t verbose;
    uint32_t handler_verbose;
    std::vector<bool> present;  // by id: currently added
    int32_t instance_number;
    int32_t dump_counter;
    uint64_t reductions_made = 0;  // equalities reduced (copies made)
    // Set by the last solve when the current values are integral and satisfy
    // every active constraint (a handler found an integral point).
    bool integral_model = false;

    static int32_t instances_made;

protected:
    // Whether id's mark in filtered_out is set (an id beyond it is unmarked).
    bool is_filtered(uint32_t id) const { return id < filtered_out.size() && filtered_out[id]; }
    // Removes repeated ids from both conflict lists (first occurrence stays).
    void dedupe_conflict();
    // The number of inequalities whose tracking monomes p carries.
    int combination_size(const IhPolynome* p) const;
    // The conflict of an elimination from the ids its relaxation refused:
    // ids below `base` are inequalities, naming themselves and the tracking
    // monomes of their substituted copy; from base on, the derived polynome
    // derived[id - base], named by its tracking monomes. The equalities
    // these rest on complete the conflict.
    void elimination_conflict(const std::vector<int>& ids, int base, const std::vector<IhPolynome*>& derived);

private:
    // The substitution at position pos of subst_order.
    IhVariable* subst_var(int32_t t) const { return t > 0 ? std_vars[t] : aux_vars[-t]; }
    IhPolynome* subst_poly(int32_t t) const { return t > 0 ? std_substitutions[t] : aux_substitutions[-t]; }
    int32_t subst_source(int32_t t) const { return t > 0 ? std_subst_source[t] : aux_subst_source[-t]; }
    // Position in subst_order of the substitution of v, or -1.
    int32_t subst_position(const IhVariable* v) const;
    void record_substitution(IhVariable* v, IhPolynome* p, int32_t source);

    // Applies to c the substitutions at positions >= from whose variable it
    // holds at their turn, in order; after each one calls step(t), which
    // answers false to stop. Answers the position after the last one
    // examined (subst_order.size() when not stopped).
    template <class Step>
    size_t apply_substitutions(IhConstraint* c, size_t from, Step&& step);
    // c received a substitution of equality `source`: record the dependency.
    void note_source(IhConstraint* c, int32_t source);
    // A reduced copy's verdict: an integer solution exists (given the
    // earlier equalities).
    static bool reduced_is_consistent(const IhConstraint* r);

    std::vector<int32_t> std_subst_pos;  // by variable id, -1 none
    std::vector<int32_t> aux_subst_pos;
    std::vector<uint32_t> subst_applied;  // by inequality id: subst_order prefix its copy went through
    std::vector<int32_t> pos_heap;        // scratch of apply_substitutions
};
