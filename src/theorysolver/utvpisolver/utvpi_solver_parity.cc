// UtvpiSolver<T>: the integer check of complete checks. An edge u -> v of
// weight w is tight when pi(v) - pi(u) = w; a tight path from +x (node 2k)
// to -x (node 2k + 1) and one back fix 2x to pi(2k + 1) - pi(2k), which has
// no integer solution when odd. The check labels the strongly connected
// components of the tight subgraph (two iterative passes), tests the
// potential difference of every variable whose two nodes share one, and
// refutes with the constraints of both tight paths.
#include <algorithm>
#include <cassert>

#include "core/logger.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"

namespace qorv::utvpi {

namespace {

// Reads only the numerator, so the answer is a parity only for an integral value. The low bit also
// serves negative numbers: -3 & 1 is 1.
bool odd_numerator(const QNumber& q) {
    return q.is_big() ? mpz_odd_p(q.big_num()) != 0 : (q.small_num() & 1) != 0;
}
bool is_odd(const QNumber& d) { return odd_numerator(d); }
// A difference with a nonzero δ part is not an integer, so it never counts as odd.
bool is_odd(const DNumber& d) { return d.get_k().is_zero() && odd_numerator(d.get_x()); }

// Finish-list order: later finish first.
struct DfsTimeLt {
    template <class P>
    bool operator()(const P& a, const P& b) const {
        // Times come from one running counter and are distinct, so the order is total and the sort
        // is deterministic.
        return a.first > b.first;
    }
};

}  // namespace

// Returns a reference into visit_state, which a later growing call would invalidate. parity_check
// sizes the array for all nodes first, so the references held during the walks stay good.
template <class T>
int& UtvpiSolver<T>::state_of(const Node* n) {
    const size_t i = size_t(n->index);
    if (i >= visit_state.size()) visit_state.resize(this->variables.size(), 0);
    return visit_state[i];
}

// Resets only the entries the last walk touched, so the cost follows the walk and not the size of
// the graph. Each walk must record what it marks in visited_ids, or a stale mark would hide that
// node from the next one.
template <class T>
void UtvpiSolver<T>::clear_visits() {
    for (int id : visited_ids) visit_state[size_t(id)] = 0;
    visited_ids.clear();
}

// Restores the state parity_check expects at its start. path_pred needs no list of its own,
// because paths are followed only through labelled nodes.
template <class T>
void UtvpiSolver<T>::clear_components() {
    for (int id : labelled_ids) {
        component[size_t(id)] = -1;
        path_pred[size_t(id)] = {nullptr, nullptr};
    }
    labelled_ids.clear();
    for (int d : tight_ids) tight_edges[size_t(d)] = 0;
    tight_ids.clear();
}

// Iterative walk over tight active edges, used in both directions. Forward, a node stays on the
// stack while its successors are explored and gets its finish time when it surfaces again.
// Backward, it is popped at once and hands its label to the unvisited predecessors, so everything
// reached carries the label of the start node.
template <class T>
void UtvpiSolver<T>::dfs(Node* start, bool forward, std::vector<std::pair<int, Node*>>* finish, int* counter,
                         std::vector<int>* labels) {
    assert(dfs_stack.empty());
    dfs_stack.push_back(start);
    while (!dfs_stack.empty()) {
        Node* v = dfs_stack.back();
        if (!forward) dfs_stack.pop_back();
        int& state = state_of(v);
        if (state == 0) {
            state = 1;
            visited_ids.push_back(v->index);
            const int label = forward ? 0 : (*labels)[size_t(v->index)];
            for (Edge* e : forward ? v->out_edges : v->in_edges) {
                if (!e->active || !tight_edges[size_t(e->id)]) continue;
                Node* w = forward ? e->target : e->source;
                if (state_of(w) != 0) continue;
                dfs_stack.push_back(w);
                if (!forward) (*labels)[size_t(w->index)] = label;
            }
        } else if (forward) {
            dfs_stack.pop_back();
            // A node can be pushed several times before it is visited. State 2 marks it finished,
            // so the leftover copies are popped without a second finish time.
            if (state == 1) {
                state = 2;
                finish->emplace_back((*counter)++, v);
            }
        }
    }
}

// Appends the edges of a tight path to out in reverse, from the last edge back to the first. Both
// nodes must lie in one component: then a path exists, and it never needs to leave that component.
// The caller must clear the visit marks before the next search.
template <class T>
void UtvpiSolver<T>::collect_constraints_in_path(Node* from, Node* to, std::vector<Edge*>& out) {
    assert(dfs_stack.empty());
    dfs_stack.push_back(from);
    bool reached = false;
    while (!dfs_stack.empty() && !reached) {
        Node* v = dfs_stack.back();
        dfs_stack.pop_back();
        int& state = state_of(v);
        if (state != 0) continue;
        state = 1;
        visited_ids.push_back(v->index);
        const int label = component[size_t(v->index)];
        for (Edge* e : v->out_edges) {
            // Tight edges only: a path over a slack edge proves nothing.
            if (!e->active || !tight_edges[size_t(e->id)]) continue;
            Node* w = e->target;
            if (state_of(w) != 0 || component[size_t(w->index)] != label) continue;
            // May be overwritten until w is visited, which is harmless: v is already visited and
            // its own entry is fixed, so the chain back to from has no cycle. Entries left by an
            // earlier search are rewritten before they are read.
            path_pred[size_t(w->index)] = {v, e};
            if (w == to) {
                reached = true;
                break;
            }
            dfs_stack.push_back(w);
        }
    }
    // Stopping at the target leaves nodes behind, and the next walk asserts an empty stack.
    dfs_stack.clear();
    assert(reached);
    for (Node* n = to; n != from;) {
        Edge* e = path_pred[size_t(n->index)].second;
        out.push_back(e);
        n = path_pred[size_t(n->index)].first;
    }
}

// Returns false with conflict filled, and with conflict_proof set when proofs are logged. The
// per-node arrays hold their default values between calls, so only what a call touched has to be
// reset.
template <class T>
bool UtvpiSolver<T>::parity_check() {
    utvpi_stats.parity_checks++;
    const size_t num_nodes = this->variables.size();
    if (component.size() < num_nodes) {
        component.resize(num_nodes, -1);
        path_pred.resize(num_nodes, {nullptr, nullptr});
        visit_state.resize(num_nodes, 0);
    }
    if (tight_edges.size() < this->constraints.size()) tight_edges.resize(this->constraints.size(), 0);

    // Tight edges: the first edge of every pushed constraint (an equality's
    // second edge shares its id, and its tightness).
    std::vector<Node*> starts;
    for (int d : this->constraint_stack) {
        const Edge* e = this->constraints[size_t(d)]->edge;
        utvpi_stats.parity_edges_read++;
        Value diff = *e->target->pi;
        diff -= *e->source->pi;
        if (dl_cmp(diff, e->weight) != 0) continue;
        // Keeps an id from entering tight_ids twice. Repeated nodes in starts need no such guard,
        // since dfs skips visited ones.
        if (!tight_edges[size_t(d)]) {
            tight_edges[size_t(d)] = 1;
            tight_ids.push_back(d);
        }
        starts.push_back(e->source);
        starts.push_back(e->target);
    }

    // Components: finish times forward, then labels backward in decreasing
    // finish order.
    std::vector<std::pair<int, Node*>> finish;
    int counter = 0;
    for (Node* s : starts) dfs(s, true, &finish, &counter, nullptr);
    std::sort(finish.begin(), finish.end(), DfsTimeLt());
    clear_visits();
    for (size_t i = 0; i < finish.size(); i++) {
        // The rank is a provisional label, unique per node. The backward pass overwrites it with
        // the rank of the component's first node in this order.
        component[size_t(finish[i].second->index)] = int(i);
        labelled_ids.push_back(finish[i].second->index);
    }
    for (auto& entry : finish) dfs(entry.second, false, nullptr, nullptr, &component);
    clear_visits();

    bool ok = true;
    Value d{};
    for (Node* n : this->graph_nodes) {
        const size_t k = size_t(n->index / 2);
        // A node without a mirror, such as a lone constant node, stands for no doubled variable
        // and has no parity to test.
        if (2 * k + 1 >= num_nodes) continue;
        auto* vp = this->variables[2 * k];
        auto* vq = this->variables[2 * k + 1];
        if (vp == nullptr || vq == nullptr) continue;
        Node* p = vp->node;
        Node* q = vq->node;
        if (p->use_count <= 0 || q->use_count <= 0) continue;
        const int label = component[2 * k];
        // A negative label means that no tight edge touches the node. Equal labels mean tight
        // paths run both ways between the two nodes.
        if (label < 0 || label != component[2 * k + 1]) continue;
        // The sign is opposite to that of 2x, but the parity is the same: with pi(p) = 0 and pi(q)
        // = 3, d is -3 while 2x would have to be 3.
        d = *p->pi;
        d -= *q->pi;
        if (!is_odd(d)) continue;

        conflict_path.clear();
        collect_constraints_in_path(p, q, conflict_path);
        // Marks where the first path ends and the second begins. The visits are cleared in between
        // because the way back may use the same nodes.
        const size_t m = conflict_path.size();
        clear_visits();
        collect_constraints_in_path(q, p, conflict_path);
        clear_visits();
        this->conflict.clear();
        for (Edge* e : conflict_path) this->conflict.push_back(e->id);
        if (this->get_proof_logging()) {
            // The solver holds one reference to its last conflict proof and gives it up before
            // storing the new one.
            if (this->conflict_proof != nullptr) this->conflict_proof->unref();
            auto* rule = new UtvpiZeroLengthCycleRule(int(2 * k), int(2 * k + 1));
            Logger& log = the_logger();
            log << loglevel(4) << "UTVPI(Z) CONFLICT: ";
            auto add = [&](size_t i) {
                Edge* e = conflict_path[i];
                rule->constraints.push_back(DlProofConstraint{e->id, e->source->index, e->target->index});
                log << e->id << "(" << e->id / 2 << ") ";
            };
            // Each path was collected backwards, so counting down restores its direction: p -> a
            // -> q is stored as a -> q, p -> a, and read from index 1 to 0.
            for (size_t i = m; i-- > 0;) add(i);
            log << "| ";
            for (size_t i = conflict_path.size(); i-- > m;) add(i);
            log << EndLog;
            this->conflict_proof = rule;
        }
        ok = false;
        break;
    }
    // Reached with or without a conflict, since labels or tight marks left over would distort the
    // next check.
    clear_components();
    return ok;
}

#define QORV_UTVPI_INSTANTIATE(T)                                                                          \
    template int& UtvpiSolver<T>::state_of(const DlNode<T>*);                                              \
    template void UtvpiSolver<T>::clear_visits();                                                          \
    template void UtvpiSolver<T>::clear_components();                                                      \
    template bool UtvpiSolver<T>::parity_check();                                                          \
    template void UtvpiSolver<T>::dfs(DlNode<T>*, bool, std::vector<std::pair<int, DlNode<T>*>>*, int*,    \
                                      std::vector<int>*);                                                  \
    template void UtvpiSolver<T>::collect_constraints_in_path(DlNode<T>*, DlNode<T>*,                      \
                                                              std::vector<DlEdge<T>*>&);
// The member templates are defined in this source file, so both number types must be instantiated
// here for other files to link against them.
QORV_UTVPI_INSTANTIATE(QNumber)
QORV_UTVPI_INSTANTIATE(DNumber)
#undef QORV_UTVPI_INSTANTIATE

}  // namespace qorv::utvpi
