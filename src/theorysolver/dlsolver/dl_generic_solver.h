// DlGenericSolver: the interface through which the difference-logic adapter,
// the UTVPI solver and the difference-logic interpolator drive a graph
// solver, whatever its number type (DlSolver<T>, dl_solver.h).
//
// Contract in short. Constraints x - y kind c are declared by id
// (add_constraint), then asserted and retracted strictly in stack order
// (push_constraint, pop_constraint). is_maybe_satisfiable takes the pushed
// edges into the potentials and, with a deduction level above 0, records
// implied constraints; is_satisfiable also tests the pushed disequalities.
// A false check is explained by get_conflict (constraint ids) and, with
// proof logging, get_conflict_proof; implied constraints are read with
// get_next_implied/get_explanation (newest first) or get_deductions, and
// their proofs with get_implication_proof.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <string>
#include <vector>

namespace qorv {

namespace proof {
class InferenceRule;
}

// Kind of a constraint x - y kind c.
enum DlConstraintKind : int {
    DL_LT = 1,
    DL_EQ = 2,
    DL_LEQ = 3,
    DL_GT = 4,
    DL_NEQ = 5,
    DL_GEQ = 6,
};

// An implied constraint: its id, the number of pushed constraints when it
// was found, and the ids of pushed constraints that imply it (empty for a
// lazy deduction: the first stack_size pushed constraints imply it).
struct DlDeduction {
    int implied;
    int stack_size;
    std::vector<int> explanation;
};

class DlGenericSolver {
public:
    DlGenericSolver() = default;
    DlGenericSolver(const DlGenericSolver&) = delete;
    DlGenericSolver& operator=(const DlGenericSolver&) = delete;
    virtual ~DlGenericSolver() = default;

    // Declares constraint id as x - y + k kind 0 (bound c = -k), not asserted.
    virtual void add_constraint(int id, bool int_problem, int x, int y, int kind, __mpq_struct* k) = 0;
    virtual bool has_constraint(int id) = 0;
    virtual void push_constraint(int id) = 0;
    virtual bool constraint_is_pushed(int id) = 0;
    // Retracts the most recently pushed constraint; the stack must not be empty.
    virtual void pop_constraint() = 0;
    // Early check of the queued edges, then theory propagation.
    virtual bool is_maybe_satisfiable() = 0;
    // Complete check, disequalities included.
    virtual bool is_satisfiable() = 0;
    // The ids of the last conflict into *out; returns their number.
    virtual int get_conflict(std::vector<int>* out) = 0;
    // Id of the newest pending deduction, 0 when none; it stays pending.
    virtual int get_next_implied() = 0;
    // Explanation of the newest pending deduction into *out, which is then
    // removed; returns the explanation's size. Needs a pending deduction.
    virtual int get_explanation(std::vector<int>* out) = 0;
    // Model value of a variable as decimal text; empty for an unknown one.
    virtual void get_value(int var, std::string& text) = 0;
    virtual void initialize_deduction(int level, bool lazy) = 0;
    virtual void print_status() = 0;
    // Pops until the stack is empty.
    virtual void reset() = 0;
    virtual void set_true_epsilon(const mpq_class& epsilon) = 0;
    virtual void set_zero_var_index(int var) = 0;
    virtual void build_model() {}
    virtual std::vector<DlDeduction>& get_deductions() = 0;
    virtual int get_num_constraints_on_stack() = 0;
    // The last conflict's rule; the solver keeps its reference.
    virtual proof::InferenceRule* get_conflict_proof() = 0;
    // Takes the proof of a deduction (the caller receives the reference);
    // null when there is none.
    virtual proof::InferenceRule* get_implication_proof(int id) = 0;
    virtual void set_proof_logging(bool on) = 0;
    virtual bool get_proof_logging() = 0;
};

}  // namespace qorv
