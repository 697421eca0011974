// DlSolver<T>: the difference-logic graph solver over T = long, mpz_class,
// QNumber or DNumber. It decides conjunctions of constraints x - y kind c by
// keeping node potentials that satisfy every active edge: a new edge is taken
// in by a heap-ordered pass over the nodes whose potential falls, and a
// negative cycle through it is the conflict. After each early check it
// records the unasserted constraints that the new edges imply (two searches
// bounded by relevance). Pops restore nothing, so backtracking is cheap.
//
// Used by the difference-logic adapter, the UTVPI solver (a subclass) and
// the difference-logic interpolator. The data members are public: the
// subclass and the interpolator read the graph directly.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/memory_pool.h"
#include "theorysolver/dlsolver/dl_generic_solver.h"
#include "theorysolver/dlsolver/dl_graph.h"
#include "theorysolver/dlsolver/dl_proof_rules.h"

namespace qorv {

// Work counters (not part of any answer): they show that a check settles
// only the nodes whose potential falls and that propagation stays within
// the relevant nodes.
struct DlSolverStats {
    uint64_t settled_nodes = 0;     // nodes given a new potential by the check
    uint64_t tp_popped_nodes = 0;   // nodes expanded by propagation searches
    uint64_t tp_relevant_nodes = 0; // of them, nodes whose path runs through the new edge
    uint64_t tp_scanned_edges = 0;  // edges looked at by searches and candidate scans
};

template <class T>
class DlSolver : public DlGenericSolver {
public:
    using Value = dl_value_t<T>;
    using Node = DlNode<T>;
    using Edge = DlEdge<T>;
    using Constraint = DlConstraint<T>;
    using Variable = DlVariable<T>;

    DlSolver(int verbose, bool proof_logging);
    ~DlSolver() override;

    // --- declaration, push and pop ---------------------------------------------
    void add_constraint(int id, bool int_problem, int x, int y, int kind, __mpq_struct* k) override;
    bool has_constraint(int id) override;
    void push_constraint(int id) override;
    bool constraint_is_pushed(int id) override;
    void pop_constraint() override;
    void reset() override;

    // --- checks -----------------------------------------------------------------
    bool is_maybe_satisfiable() override;
    bool is_satisfiable() override;
    int get_conflict(std::vector<int>* out) override;
    proof::InferenceRule* get_conflict_proof() override { return conflict_proof; }

    // --- deductions ---------------------------------------------------------------
    int get_next_implied() override;
    int get_explanation(std::vector<int>* out) override;
    std::vector<DlDeduction>& get_deductions() override { return deductions; }
    proof::InferenceRule* get_implication_proof(int id) override;

    // --- model and settings ---------------------------------------------------------
    void get_value(int var, std::string& text) override;
    void set_true_epsilon(const mpq_class& eps) override;
    void initialize_deduction(int level, bool lazy) override {
        deduction_level = level;
        lazy_explanation = lazy;
    }
    void print_status() override {}
    void set_zero_var_index(int var) override { zero_var_index = var; }
    int get_num_constraints_on_stack() override { return int(constraint_stack.size()); }
    void set_proof_logging(bool on) override { proof_logging = on; }
    bool get_proof_logging() override { return proof_logging; }

    // --- model support (dl_solver_model.cc) --------------------------------------------
    // After a successful complete check: makes every pushed disequality hold
    // in the potentials. The check tests each disequality alone, so a later
    // one may have moved the potentials onto the value an earlier one
    // excludes. Each violated one gets a strict side that fits the active
    // edges (one always does over the reals: the feasible region is convex
    // and contained in no disequality's hyperplane, and cutting it by an
    // open half-space keeps its affine hull), taken in and kept active until
    // release_settled_edges. Records no deduction.
    void settle_disequalities();
    // Takes the sides taken by settle_disequalities out of the graph again;
    // the potentials stay feasible.
    void release_settled_edges();

    // --- state ------------------------------------------------------------------------
    int verbose;
    Value epsilon{};  // strictness amount, written by the owner after construction
    mpq_class* true_epsilon = nullptr;  // rational value of δ in model values
    bool edges_computed = false;        // edges of every declared constraint built
    bool int_problem = false;           // complete checks leave disequalities alone
    std::vector<bool> pushed;           // by constraint id
    std::vector<int> constraint_stack;  // pushed ids in push order
    int first_unchecked_neq = -1;       // stack position of the first disequality not yet tested
    unsigned num_checked_edges = 0;     // edge_queue entries taken into the potentials
    int num_checked_edges_at_entry = 0;
    unsigned next_propagation_edge = 0;  // edge_queue index of the next edge to propagate from
    int deduction_level = 0;             // 0: no theory propagation
    bool lazy_explanation = false;
    std::vector<DlDeduction> deductions;
    int solver_number;
    std::vector<Constraint*> constraints;  // by id; null = not declared
    std::vector<Variable*> variables;      // by index; null = not mentioned
    std::vector<Edge*> edge_queue;         // edges of the pushed constraints in push order
    std::vector<Node*> graph_nodes;        // appended whenever a node enters the graph
    // Only a subclass that walks graph_nodes asks for it: the list grows with
    // every push and nothing else reads it.
    bool keeps_graph_nodes = false;
    std::vector<int> conflict;
    ObjectPool<Variable> variable_pool{1024};
    ObjectPool<Node> node_pool{1024};
    ObjectPool<Constraint> constraint_pool{1024};
    ObjectPool<Edge> edge_pool{1024};
    int zero_var_index = -1;  // variable standing for 0
    bool proof_logging;
    std::vector<std::pair<int, proof::InferenceRule*>> implication_proofs;  // one reference each
    proof::InferenceRule* conflict_proof = nullptr;                        // one reference
    std::unordered_map<int, DlHypRule*> hyp_rules{193};
    // Stack positions of the pushed disequalities, increasing.
    std::vector<int> neq_positions;
    // Edges were taken into the potentials since the last successful complete
    // check: that check must test every pushed disequality again.
    bool edges_taken_since_complete_check = false;
    DlSolverStats stats;
    std::vector<Edge*> settled_edges;  // disequality sides held active for a model

protected:
    // Builds the edge or edge pair of c.
    void _compute_edge(Constraint* c);
    // Takes the active edge e into the potentials; false (and the conflict
    // recorded) when it closes a negative cycle, potentials then unchanged.
    bool _compute_pi_prime(Edge* e);
    // Tests the pushed disequalities one by one against the active edges.
    bool _check_negated_equalities();
    // Records the constraints implied through the new edge e; returns how many.
    int _theory_propagation(const Edge* e);
    // Shortest paths in reduced costs from e's target over in_edges (dir 0)
    // or from e's source over out_edges (dir 1), stopped once no node whose
    // path runs through e is left; returns the work estimate of scanning
    // from the relevant nodes.
    int __SSSP(const Edge* e, int dir, std::vector<Node*>& touched, std::vector<Node*>& relevant);

private:
    void trace_prefix() const;
    // One trace line: the prefix, `what` and the constraint.
    void trace_constraint(const char* what, const Constraint* c) const;
    Edge* new_edge(int id, Node* from, Node* to, const Value& weight);
    void retract_edge(Edge* e);
    void record_conflict(Edge* e);
    void release_implication_proofs();
    template <int Dir>
    int search(const Edge* e, std::vector<Node*>& touched, std::vector<Node*>& relevant);
    // Tests candidate f for the new edge e, scanning side `side`; returns
    // 1 when a deduction was recorded.
    int propagate_candidate(const Edge* e, Edge* f, int side);
    void finish_equality(Edge* f, DlDeduction& d, int& count);
    // Reduced cost of an edge under the current potentials into out.
    void reduced_cost(Value& out, const Edge* f) const {
        dl_set_sum_diff(out, *f->source->pi, f->weight, *f->target->pi);
    }

    // Scratch of the checks and searches, empty between calls.
    std::vector<Node*> heap;
    std::vector<Node*> touched;
    std::vector<Node*> tp_touched[2];
    std::vector<Node*> tp_relevant[2];
    std::vector<int> neq_conflict;
    Value scratch{};
    Value scratch_rc_new{};  // reduced cost of the edge being propagated
    Value scratch_slack{};
};

// The largest rational, at most `upper`, that may stand for δ in the
// potentials: every active edge and every pushed disequality stays true
// when δ is replaced by it.
mpq_class dl_safe_delta(DlSolver<DNumber>& s, const mpq_class& upper);

// Every member is instantiated in the library's units for these types.
#define QORV_DL_FOR_EACH_NUMBER(M) M(long) M(mpz_class) M(QNumber) M(DNumber)
#define QORV_DL_EXTERN(T) extern template class DlSolver<T>;
QORV_DL_FOR_EACH_NUMBER(QORV_DL_EXTERN)
#undef QORV_DL_EXTERN

}  // namespace qorv
