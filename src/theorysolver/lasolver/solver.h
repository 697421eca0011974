// lasolver::Solver: the bounded simplex of the linear-arithmetic theory
// solvers and of the integer solver's rational relaxation.
//
// Rows (tell_equation) define basic variables over other variables; atoms
// (tell_*_bound) are bounds on variables, kept by constraint id; nothing is
// asserted by telling. push_constraint asserts an atom, pop_constraint undoes
// the most recent push (one pop per push, newest first). Values and bounds
// are DNumbers: a strict bound is a bound shifted by δ (x < c is x <= c - δ).
//
// Incrementality: a bound push that a non-basic variable's value violates
// moves that variable onto the bound and updates only the rows of its column;
// check() repairs only the basic variables in `violated_basics`; undo pops
// bound stacks. After a true check() the assignment satisfies every row and
// every asserted bound; after a false one, `conflict_set` holds the ids of an
// infeasible subset (with proof logging, `conflict_proof` proves it) and the
// assignment is rolled back to the last consistent one.
//
// Disequalities (x != c) are kept aside and tested after each successful
// search: a violated one is refuted only when both x < c and x > c are
// infeasible. With a deduction level above 0 the solver also finds told,
// unasserted atoms implied by the asserted bounds (queued with explanations
// and, with proof logging, proofs) and, at level 3 with important variables,
// implied equalities between them. build_model turns the δ-values into
// rationals with the largest δ every bound allows.
//
// Caller contract: after a false push, pop at least that push before
// checking (a pop clears the conflict state, and the failed bound never
// reached its stack); debug builds assert it. After a false check the caller
// may pop as far as it likes, or not at all: values roll back to the last
// true check, and the next check first puts every non-basic variable back
// within the bounds still asserted.
//
// The public data members are the solver's state as the adapters and the
// integer solver read and write it (deduction level, proof logging, the told
// atoms and row ids, important variables).
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dnumber.h"
#include "core/qnumber.h"
#include "theorysolver/lasolver/equation.h"
#include "theorysolver/lasolver/la_proof.h"
#include "theorysolver/lasolver/tableau.h"
#include "theorysolver/lasolver/var_containers.h"

namespace qorv::lasolver {

// One told atom: var >= bound (kind 1), = (2), <= (3) or != (4).
struct RangeConstraint {
    enum Kind : uint8_t { LOWER = 1, EQUAL = 2, UPPER = 3, DISEQ = 4 };
    static constexpr uint8_t UNASSERTED = 0x10;

    int var = 0;
    DNumber bound;
    uint8_t flags = 0;  // kind in the low 4 bits, UNASSERTED

    int kind() const { return flags & 0x0f; }
    bool unasserted() const { return flags & UNASSERTED; }
    void set_unasserted(bool on) { flags = uint8_t(on ? flags | UNASSERTED : flags & ~UNASSERTED); }
};

// The bound stack of one variable. The bottom element (no constraint, -inf,
// +inf) is implicit and never popped; each pushed element carries both
// current bounds, so the top is one read.
class VariableBounds {
public:
    struct BoundElement {
        int constraint_id;
        bool is_upper;
        DNumber lower;
        DNumber upper;
    };

    void push_bounds(int id, bool is_upper, const DNumber& lower, const DNumber& upper) {
        stack.push_back(BoundElement{id, is_upper, lower, upper});
    }
    // Pops down to and including the element of id (or to the bottom).
    void pop_constraint(int id);
    // Removes the top element (not the bottom).
    void pop_top() {
        if (!stack.empty()) stack.pop_back();
    }
    // Id of the topmost lower (upper) element; -1 for the bottom. Asking for
    // the upper id of a stack without upper element is an internal error.
    int get_lower_constraint_index() const;
    int get_upper_constraint_index() const;
    std::string to_str() const;

    const BoundElement& top() const { return stack.empty() ? bottom() : stack.back(); }
    const DNumber& lower() const { return top().lower; }
    const DNumber& upper() const { return top().upper; }
    // Elements including the bottom one.
    size_t height() const { return stack.size() + 1; }
    static const BoundElement& bottom();

private:
    std::vector<BoundElement> stack;  // above the bottom element
};

class Solver {
public:
    // An implied equality between two important variables and the ids of
    // the asserted atoms that imply it.
    struct ImportantEqImpl {
        int smaller_var;
        int larger_var;
        std::vector<int> reasons;
    };
    // Key of the offset-row map: rows reading x = var + offset.
    struct VarNumPair {
        int var;
        DNumber offset;
        bool operator<(const VarNumPair& o) const {
            return var != o.var ? var < o.var : cmp_with_infinity(offset, o.offset) < 0;
        }
    };
    // Work counters (tests and benchmarks read them).
    struct Statistics {
        uint64_t bound_moves = 0;        // non-basic variables moved by update()
        uint64_t bound_move_rows = 0;    // rows updated by those moves
        uint64_t row_evaluations = 0;    // eval_equation calls
        uint64_t checks = 0;
        uint64_t diseq_backups = 0;       // value backups of the disequality test
        uint64_t diseq_trials = 0;        // violated disequalities tried
        uint64_t implied_atoms = 0;       // atoms queued as implied
        uint64_t implied_equalities = 0;  // important equalities recorded
        uint64_t rollback_repairs = 0;    // non-basic variables put back on a bound
    };

    Solver(bool proof_logging, int verbosity);
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // --- telling ---------------------------------------------------------
    void tell_lower_bound(int id, int var, const DNumber& bound);
    void tell_upper_bound(int id, int var, const DNumber& bound);
    void tell_equal_bound(int id, int var, const DNumber& bound);
    void tell_diseq_bound(int id, int var, const DNumber& bound);
    // Row id id (never an atom id) defines row's basic variable (coefficient
    // -1). A repeated id is ignored. After initialisation the row enters the
    // tableau at once and its basic variable gets the row's value.
    void tell_equation(int id, const Equation& row);
    // Records a trail entry for row id id.
    void add_equation(int id);

    // --- asserting -------------------------------------------------------
    // Asserts a told atom; false on a conflict. One trail entry per call
    // (two for an equality), whatever the outcome.
    bool push_constraint(int id);
    // bound null: the atom's own bound. no_trail: a temporary trial bound.
    bool push_lower_bound(int id, const DNumber* bound, bool no_trail);
    bool push_upper_bound(int id, const DNumber* bound, bool no_trail);
    bool push_equal_bound(int id);
    bool push_diseq_bound(int id);
    // Undoes the most recent push. Changes no value.
    void pop_constraint();

    // --- checking --------------------------------------------------------
    bool check();
    bool do_check(VarMap<DNumber>& values);
    bool initialize();
    // Appends the ids of the last conflict to *out.
    void get_conflict_set(std::vector<int>* out) const;
    proof::InferenceRule* get_conflict_proof() const { return conflict_proof; }
    void compact();

    // --- reading ---------------------------------------------------------
    void get_lower_bound(int var, DNumber& out) { out = bounds[var].lower(); }
    void get_upper_bound(int var, DNumber& out) { out = bounds[var].upper(); }
    VarSparseSet get_constraints_on_stack() const;
    bool is_basic(int var) const { return tableau.is_basic(var); }
    bool is_important(int var) const { return important_vars.contains(var); }
    bool assert_valid(const VarMap<DNumber>&, bool, bool) const { return true; }
    void dump_debug_status(FILE* f);
    // Both variables have values and they are equal.
    bool are_equal(int x, int y) const;

    // --- model -----------------------------------------------------------
    // Replaces `model` by the current assignment with δ the largest value at
    // which every bound still holds (1 when no bound limits it); eliminated
    // variables follow from their rows. Disequalities are not considered.
    void build_model();
    // The model value of var; false (out untouched) when it has none.
    bool get_value(int var, QNumber& out) const;
    // The model value as text ("-3/4", "7"); empty when there is none.
    void get_value(int var, std::string& out) const;
    // The floor of the current (δ-)value of var; always true.
    bool get_floor_value(int var, QNumber& out) const;
    // False for an empty model, else whether every model value is an integer.
    bool model_is_integral() const;
    void print_stats(std::ostream& os) const;
    // A hook of build_model for important variables; does nothing.
    void do_model_mutation() {}

    // --- hypothesis proofs and implications --------------------------------
    // The cached hypothesis of atom id (for an equality or disequality, its
    // >= half when ge_half, else its <= half), with one new reference.
    proof::InferenceRule* get_or_create_hyp_proof(int id, bool ge_half);
    // Forgets every implied atom and implied equality (each pop).
    void clear_implications();
    // After a push of atom id that tightened a bound: queues the unasserted
    // atoms on the same variable that the pushed atom alone implies.
    void try_trivial_implications(int id, const RangeConstraint& atom, bool from_upper);
    // Queues the unasserted atoms on basic variable x implied by its row and
    // the bounds of the row's variables; false on a conflict.
    bool try_range_implications(int x);
    // The ids (ascending, unique) of the bounds that the row's side
    // reason_kind (1 lower, 3 upper, 2 both) rests on, into *explanation;
    // with proof logging and a side, *proof gets the weighted sum of their
    // hypotheses (one reference; null for a row without entries).
    void build_range_implication_reason(const Equation& row, int reason_kind, std::vector<int>* explanation,
                                        proof::TheoryProofRule** proof);
    // The next queued implied atom, 0 when the queue is drained.
    int get_next_implied();
    // The explanation of a queued atom (a negative id: the last one handed
    // out) replaces *out; *out stays as it is for an id never queued.
    void get_explanation(std::vector<int>* out, int id);
    // The proof of a queued atom (negative id: the last handed out), without
    // a new reference; null when there is none.
    proof::InferenceRule* get_implication_proof(int id);
    // Tests the pushed disequalities against the assignment of a successful
    // search; values, bounds and changed_vars are as before on return.
    bool do_check_disequalities();
    // After a true check: moves the assignment off the excluded value of
    // every pushed disequality that a strict branch allows (all of them
    // after a true check), so that the model meets them.
    void satisfy_disequalities();
    // Implied equalities between important variables (deduction level 3).
    bool check_fixed_eq(int x, const DNumber& v);
    bool check_eq_row(int x);
    bool check_eq_offset_rows();

    // --- simplex steps (public for tests) ---------------------------------
    int get_violating_basic(VarMap<DNumber>& values, unsigned iteration);
    int get_nonbasic_for_pivoting(VarMap<DNumber>& values, int basic, bool increase,
                                  unsigned iteration);
    void pivot_and_update(int basic, int entering, const DNumber& target, VarMap<DNumber>& values);
    void update(int var, const DNumber& value, VarMap<DNumber>& values);
    DNumber eval_equation(const Equation& row, const VarMap<DNumber>& values, bool skip_basic);
    void build_conflict_set(int basic, const DNumber& value, VarMap<DNumber>& values);

    // --- state -----------------------------------------------------------
    int verbosity;
    VarMap<VariableBounds> bounds;
    VarMap<DNumber> saved_values;
    VarMap<DNumber> values;
    std::vector<int> changed_vars;
    Tableau tableau;
    bool initialized = false;
    bool in_conflict = false;
    int deduction_level = 0;
    unsigned pivot_threshold = 20;
    std::vector<int> conflict_set;
    VarSparseSet equation_ids;
    std::unordered_map<int, RangeConstraint> constraints;
    std::vector<std::pair<int, int>> constraint_stack;
    std::vector<int> pushed_diseqs;
    VarMap<std::vector<int>, true, true> var_constraints;
    std::vector<std::pair<int, std::vector<int>>> implied_queue;
    unsigned implied_read_pos = 0;
    // A bit set rather than a sorted vector: a busy level holds thousands of
    // implied atoms, and each insert into a sorted vector moves its tail.
    // Atom ids are positive.
    VarSet implied_set;
    VarSet touched_rows;
    std::unordered_map<int, QNumber> model;
    int num_pivots = 0;
    // Candidates of the search: a bit set, so that the row updates of a
    // pivot insert and remove in constant time; iterated in increasing order.
    VarSet violated_basics;
    QNumber pivot_reciprocal;
    bool fully_incremental = false;
    VarSet important_vars;
    std::map<DNumber, VarSet> fixed_vars_by_value;
    std::vector<ImportantEqImpl> important_eqs;
    std::map<VarNumPair, VarSet> offset_rows;
    bool offset_rows_stale = false;
    bool proof_logging;
    std::unordered_map<int, LaHypRule*> hyp_proof_cache;
    std::vector<std::pair<int, proof::TheoryProofRule*>> implication_proofs;
    proof::InferenceRule* conflict_proof = nullptr;

    Statistics stats;

private:
    void tell_bound(int id, int var, const DNumber& bound, RangeConstraint::Kind kind);
    bool push_bound(int id, const DNumber* bound, bool no_trail, bool upper);
    RangeConstraint& atom_of(int id);
    // Makes every map indexed by variable cover var, so later reads of the
    // hot paths never grow them (and never move their slots).
    void cover_var(int var);
    bool out_of_bounds(int var) const;
    // Finite x against the bounds of b (infinite bounds never bind).
    static bool below_lower(const DNumber& x, const VariableBounds& b) {
        return !b.lower().is_infinite() && cmp(x, b.lower()) < 0;
    }
    static bool above_upper(const DNumber& x, const VariableBounds& b) {
        return !b.upper().is_infinite() && cmp(x, b.upper()) > 0;
    }
    void note_candidate(int var);
    void set_conflict_proof(proof::InferenceRule* proof);
    // Rows containing var join touched_rows.
    void touch_rows_of(int var);
    // At the check after a false one: every rolled-back variable that its
    // remaining bounds exclude becomes a candidate (basic) or is moved onto
    // the bound (non-basic).
    void repair_after_rollback();
    // Queues e with its explanation and, with proof logging, the
    // implication built on premise (whose reference it takes).
    void queue_implied(int e, std::vector<int> explanation, proof::InferenceRule* premise);
    // One trial of the disequality test: pushes the temporary bound g on x
    // (an upper bound when upper) and searches; on failure restores the
    // values changed since the test began. True when the branch is refuted.
    bool refute_branch(int id, int x, const DNumber& g, bool upper);
    // Whether the current row of basic x reads x = y + offset (has_y) or
    // x = offset, every other entry fixed; offset is written when so.
    bool reads_offset_row(int x, int y, QNumber& offset_x, QNumber& offset_k, bool& has_y) const;
    bool is_fixed(int var) const;
    // Appends the lower and then the upper bound id of each fixed entry of
    // x's row other than x and skip.
    void append_fixed_reasons(int x, int skip, std::vector<int>& reasons) const;

    // Scratch numbers of the candidate scan.
    QNumber violation_x, violation_k, best_violation_x, best_violation_k;
    // Scratch of the disequality test: the value backup, changed_vars as
    // it was on entry, the first refutation of the current disequality.
    VarMap<DNumber> diseq_backup;
    std::vector<int> diseq_changed_on_entry;
    std::vector<int> diseq_first_conflict;
    // Variables the last false check restored, for repair_after_rollback.
    std::vector<int> rolled_back;
    // Premises of a range-implication proof, in row order.
    std::vector<std::pair<QNumber*, proof::InferenceRule*>> premise_scratch;

    // Guard of the caller contract: trail height just after the oldest failed push still on the trail; 0
    // when there is none.
    size_t failed_push_height = 0;
    int max_var = 0;
};

}  // namespace qorv::lasolver
