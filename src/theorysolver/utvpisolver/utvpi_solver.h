// UtvpiSolver<T>: decides conjunctions of constraints s1*x + s2*y kind k and
// s1*x kind k (s1, s2 in {+1, -1}) over the difference-logic graph solver,
// unchanged, on a doubled graph: variable k is node 2k (+x_k) and node
// 2k + 1 (-x_k), and UTVPI constraint i is the two mirrored difference
// constraints 2i and 2i + 1 (a unary bound: two parallel edges between the
// nodes of its variable, constant doubled). The base decides the rational
// relaxation and propagates; this class adds the integer parity check of
// complete checks (utvpi_solver_parity.cc), maps ids back (d / 2), wraps
// the base's proofs, and builds models from the base's potentials on
// request (utvpi_solver_model.cc). T is QNumber (integers, strictness 1) or DNumber
// (rationals, strictness δ).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "theorysolver/dlsolver/dl_solver.h"

namespace qorv::utvpi {

// Work counters (not part of any answer).
struct UtvpiSolverStats {
    uint64_t parity_checks = 0;        // integer checks run
    uint64_t parity_edges_read = 0;    // first edges read for tightness
    uint64_t models = 0;               // models built (model requests)
};

template <class T>
class UtvpiSolver : public DlSolver<T> {
public:
    using Base = DlSolver<T>;
    using Value = typename Base::Value;
    using Node = DlNode<T>;
    using Edge = DlEdge<T>;

    UtvpiSolver(int verbose, bool proof_logging) : Base(verbose, proof_logging) {
        this->keeps_graph_nodes = true;
    }
    ~UtvpiSolver() override = default;

    // Declares UTVPI constraint id, sign(x)*x_|x| + sign(y)*x_|y| kind -c,
    // as difference constraints 2id and 2id + 1; y = 0 for a unary bound,
    // x = y = 0 for a constant one (a self-loop on node 0).
    void add_constraint(int id, bool int_problem, int x, int y, int kind, __mpq_struct* c) override;
    bool has_constraint(int id) override;
    void push_constraint(int id) override;
    bool constraint_is_pushed(int id) override;
    void pop_constraint() override;
    // The rational check, then the parity check when the integer flag is on.
    bool is_satisfiable() override;
    int get_conflict(std::vector<int>* out) override;
    int get_next_implied() override;
    // Consumes the newest deduction; its DL id is kept for the proof.
    int get_explanation(std::vector<int>* out) override;
    proof::InferenceRule* get_conflict_proof() override;
    // The proof of the deduction whose explanation was read last when it
    // implies id (both halves of a constraint can be deduced, over
    // different paths); otherwise the proof of 2id, else of 2id + 1.
    proof::InferenceRule* get_implication_proof(int id) override;

    // --- model (utvpi_solver_model.cc) -------------------------------------------
    // Values of the variables of pushed constraints, from the potentials;
    // over the integers half-integral values are rounded consistently.
    void build_model() override;
    void get_value(int var, std::string& text) override;
    // Integers: moves every half-integral value by 1/2 so that the tight
    // edges among their nodes still hold.
    void round_half_values();
    // val(node): x_{node/2}, negated for an odd node.
    Value node_value(int node) const;
    // Over the rationals: the largest value, at most `upper`, that δ may
    // take in the model values so that every active edge holds.
    mpq_class model_safe_delta(const mpq_class& upper) const;

    // --- integer check (utvpi_solver_parity.cc) ------------------------------------
    // True when no variable has both nodes in one component of the tight
    // subgraph with an odd potential difference; else the conflict is set.
    bool parity_check();
    // Iterative DFS over the tight subgraph: forward (finish times into
    // `finish`) or backward (labels copied from the root).
    void dfs(Node* start, bool forward, std::vector<std::pair<int, Node*>>* finish, int* counter,
             std::vector<int>* labels);
    // Appends the edges of a tight path from `from` to `to` inside one
    // component, last edge first.
    void collect_constraints_in_path(Node* from, Node* to, std::vector<Edge*>& out);

    // --- state ----------------------------------------------------------------------
    // Working storage of the integer check, by node id or DL id; reset
    // through the touched lists so a check costs what it visits.
    std::vector<Node*> dfs_stack;
    std::vector<int> visit_state;  // 0 new, 1 open, 2 finished
    std::vector<int> visited_ids;
    std::vector<char> tight_edges;  // by DL id
    std::vector<int> tight_ids;
    std::vector<int> component;  // by node id, -1 none
    std::vector<int> labelled_ids;
    std::vector<std::pair<Node*, Edge*>> path_pred;  // by node id
    std::vector<Edge*> conflict_path;
    // Model caches: the nodes of the variables of pushed constraints and
    // the values by variable index; scratch of the rounding (by node id).
    std::vector<int> used_nodes;
    std::vector<Value> model_values;
    std::vector<char> has_model_value;
    std::vector<int> round_nodes;
    std::vector<int> scc_index;  // -1 outside the rounding graph, -2 not visited
    std::vector<int> scc_low;
    std::vector<int> scc_component;
    std::vector<int> scc_stack;
    std::vector<std::pair<int, size_t>> scc_frames;  // node, next out edge
    UtvpiSolverStats utvpi_stats;
    int explained_dl_id = 0;  // DL id of the deduction get_explanation consumed last, 0 none

private:
    void clear_model();
    void clear_visits();
    void clear_components();
    int& state_of(const Node* n);
};

extern template class UtvpiSolver<QNumber>;
extern template class UtvpiSolver<DNumber>;

}  // namespace qorv::utvpi
