// DlSolver<T>: incremental negative-cycle detection, the early and the
// complete check, conflicts.
#include <algorithm>
#include <cassert>
#include <iostream>

#include "theorysolver/dlsolver/dl_solver.h"

namespace qorv {

// Invariant outside a run: every node has gamma 0, settled false and
// heap_index -1; every active edge f satisfies pi(source) + w - pi(target) >= 0.
//
// The run is Dijkstra over reduced costs from e's target: gamma(n) is the
// most negative decrease of n's potential found so far, and nodes are settled
// by increasing gamma (ties by index). Only nodes whose potential falls ever
// enter the heap, so a fitting edge costs constant time.
template <class T>
bool DlSolver<T>::_compute_pi_prime(Edge* e) {
    Node* const s0 = e->source;
    Node* const t0 = e->target;
    dl_set_sum_diff(t0->gamma, *s0->pi, e->weight, *t0->pi);
    if (dl_sign(t0->gamma) >= 0) {
        if (deduction_level != 0) {
            e->slack = t0->gamma;
            e->deduced = true;
        }
        dl_set_zero(t0->gamma);
        return true;
    }

    assert(heap.empty() && touched.empty());
    const DlNodeCompare<T> before;
    t0->pred = e;
    touched.push_back(t0);
    node_push_heap(heap, t0, before);
    bool failed = false;
    while (!heap.empty()) {
        Node* n = node_pop_heap(heap, before);
        if (n == s0) {  // s0's potential would fall: the cycle through e is negative
            failed = true;
            break;
        }
        stats.settled_nodes++;
        *n->pi_prime = *n->pi;
        *n->pi_prime += n->gamma;
        n->settled = true;
        dl_set_zero(n->gamma);
        for (Edge* f : n->out_edges) {
            if (!f->active) continue;
            Node* t = f->target;
            if (t->settled) continue;
            dl_set_sum_diff(scratch, *n->pi_prime, f->weight, *t->pi);
            if (dl_cmp(scratch, t->gamma) >= 0) continue;
            std::swap(t->gamma, scratch);
            t->pred = f;
            if (t->heap_index < 0) {
                touched.push_back(t);
                node_push_heap(heap, t, before);
            } else {
                node_adjust_heap_up(heap, t, before);
            }
        }
    }

    for (Node* n : touched) {
        // Every touched node of a successful run was settled: commit by
        // exchanging the two potential objects, no number is copied.
        if (!failed)
            std::swap(n->pi, n->pi_prime);
        else
            dl_set_zero(n->gamma);
        n->settled = false;
        n->heap_index = -1;
    }
    heap.clear();
    touched.clear();
    if (failed) record_conflict(e);
    return !failed;
}

// The conflict of a failed run of e: e's id, then the pred walk from e's
// source back to its target (the cycle's other edges, newest first).
template <class T>
void DlSolver<T>::record_conflict(Edge* e) {
    conflict.clear();
    conflict.push_back(e->id);
    DlCombRule* rule = nullptr;
    if (proof_logging) {
        if (conflict_proof != nullptr) conflict_proof->unref();
        rule = new DlCombRule();
        conflict_proof = rule;
        rule->constraints.push_back(DlProofConstraint{e->id, e->source->index, e->target->index});
    }
    for (Node* n = e->source; n != e->target;) {
        Edge* f = n->pred;
        conflict.push_back(f->id);
        if (rule != nullptr)
            rule->constraints.push_back(DlProofConstraint{f->id, f->source->index, f->target->index});
        n = f->source;
    }
}

template <class T>
void DlSolver<T>::release_implication_proofs() {
    for (auto& entry : implication_proofs) entry.second->unref();
    implication_proofs.clear();
}

template <class T>
bool DlSolver<T>::is_maybe_satisfiable() {
    num_checked_edges_at_entry = int(num_checked_edges);
    if (verbose) {
        trace_prefix();
        std::cout << "Early pruning call ( edges to check : " << edge_queue.size() - num_checked_edges
                  << " ) ... ";
    }
    bool result = true;
    while (num_checked_edges < edge_queue.size() && result) {
        Edge* f = edge_queue[num_checked_edges];
        f->active = true;
        result = _compute_pi_prime(f);
        if (result) {
            num_checked_edges++;
            edges_taken_since_complete_check = true;
        }
        // A failing edge stays the next one to examine.
    }
    if (verbose) std::cout << (result ? "SAT" : "UNS") << std::endl;
    if (deduction_level == 0 || !result || edge_queue.size() == size_t(num_checked_edges_at_entry))
        return result;

    deductions.clear();
    release_implication_proofs();
    int count = 0;
    for (size_t i = next_propagation_edge; i < edge_queue.size(); i++) {
        Edge* f = edge_queue[i];
        f->visible = true;
        // Level 1 starts no further edge once 10 deductions are recorded; the
        // rest waits, visible, for the next check that adds an edge.
        if (count < 10 || deduction_level != 1) {
            next_propagation_edge++;
            if (!f->deduced) count += _theory_propagation(f);
        }
    }
    return result;
}

template <class T>
bool DlSolver<T>::is_satisfiable() {
    if (!is_maybe_satisfiable()) return false;
    if (!int_problem && !_check_negated_equalities()) return false;
    first_unchecked_neq = -1;
    edges_taken_since_complete_check = false;
    return true;
}

// A disequality x - y != b fails only when both strict sides, x - y < b
// (edge) and x - y > b (edge2), close negative cycles with the active edges.
// Disequalities pushed before the last successful complete check are tested
// again when edges were taken in since: new edges can force x - y = b.
template <class T>
bool DlSolver<T>::_check_negated_equalities() {
    int first = first_unchecked_neq;
    if (edges_taken_since_complete_check) first = neq_positions.empty() ? -1 : neq_positions[0];
    if (verbose) {
        trace_prefix();
        std::cout << "Checking negated equalities. First to be checked: " << first << std::endl;
    }
    if (first < 0) return true;
    bool result = true;
    auto it = std::lower_bound(neq_positions.begin(), neq_positions.end(), first);
    for (; it != neq_positions.end() && result; ++it) {
        Constraint* c = constraints[constraint_stack[*it]];
        assert(c->kind == DL_NEQ);
        for (int side = 0; side < 2; side++) {
            Edge* e = side == 0 ? c->edge : c->edge2;
            if (verbose) {
                trace_prefix();
                std::cout << (side == 0 ? "Checking lhs of " : "Checking rhs of ");
                c->print(std::cout);
                std::cout << " ... ";
            }
            if (side == 1) neq_conflict = conflict;
            e->active = true;
            result = _compute_pi_prime(e);
            e->active = false;
            if (verbose) std::cout << (result ? "SAT" : "UNS") << std::endl;
            if (result) break;
        }
        // Both sides failed: the right side's cycle, then the left side's.
        if (!result) conflict.insert(conflict.end(), neq_conflict.begin(), neq_conflict.end());
    }
    neq_conflict.clear();
    return result;
}

template <class T>
int DlSolver<T>::get_conflict(std::vector<int>* out) {
    *out = conflict;
    if (verbose) {
        trace_prefix();
        std::cout << "Returning a conflict set of size : " << conflict.size() << std::endl;
        trace_prefix();
        std::cout << ' ';
        for (int id : conflict) std::cout << 'c' << id << ' ';
        std::cout << std::endl;
    }
    return int(out->size());
}

#define QORV_DL_INSTANTIATE(T)                                          \
    template bool DlSolver<T>::_compute_pi_prime(DlEdge<T>*);           \
    template void DlSolver<T>::record_conflict(DlEdge<T>*);             \
    template void DlSolver<T>::release_implication_proofs();            \
    template bool DlSolver<T>::is_maybe_satisfiable();                  \
    template bool DlSolver<T>::is_satisfiable();                        \
    template bool DlSolver<T>::_check_negated_equalities();             \
    template int DlSolver<T>::get_conflict(std::vector<int>*);
QORV_DL_FOR_EACH_NUMBER(QORV_DL_INSTANTIATE)
#undef QORV_DL_INSTANTIATE

}  // namespace qorv
