// DlSolver<T>: theory propagation from a new edge e = u -> v, and the
// read-out of deductions and their proofs.
//
// Two searches over reduced costs (never negative on visible edges) find the
// nodes whose shortest path runs through e: backward from v (direction 0,
// nodes x with a path x ... u v) and forward from u (direction 1, nodes y
// with a path u v ... y). Each search stops as soon as no such node is left
// in its heap, so its cost is bounded by the part of the graph whose
// distances e changed. An inactive edge x -> y between the two sets whose
// weight is at least that of the path x ... u v ... y is implied.
#include <cassert>
#include <iostream>

#include "theorysolver/dlsolver/dl_solver.h"

namespace qorv {

namespace {
// How many list entries ahead the scans fetch their edges.
constexpr size_t kPrefetchAhead = 4;

inline void dl_prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}
}  // namespace

template <class T>
int DlSolver<T>::__SSSP(const Edge* e, int dir, std::vector<Node*>& touched_nodes,
                        std::vector<Node*>& relevant) {
    return dir == 0 ? search<0>(e, touched_nodes, relevant) : search<1>(e, touched_nodes, relevant);
}

template <class T>
template <int Dir>
int DlSolver<T>::search(const Edge* e, std::vector<Node*>& touched_nodes, std::vector<Node*>& relevant) {
    const DlNodeCompareTp<T, Dir> before;
    assert(heap.empty());
    const size_t first_touched = touched_nodes.size();
    Node* start = Dir == 0 ? e->target : e->source;
    start->tp_via_new_edge[Dir] = false;
    dl_set_zero(start->tp_dist[Dir]);
    start->tp_reached[Dir] = true;
    start->tp_pred[Dir] = nullptr;
    node_push_heap(heap, start, before);
    int relevant_in_heap = 0;
    while (!heap.empty()) {
        Node* top = heap[0];
        if (relevant_in_heap == 0 && top != start) {
            touched_nodes.insert(touched_nodes.end(), heap.begin(), heap.end());
            heap.clear();
            break;
        }
        node_pop_heap(heap, before);
        const bool top_relevant = top->tp_via_new_edge[Dir];
        if (top_relevant) relevant_in_heap--;
        touched_nodes.push_back(top);
        stats.tp_popped_nodes++;
        const std::vector<Edge*>& list = Dir == 0 ? top->in_edges : top->out_edges;
        stats.tp_scanned_edges += list.size();
        const size_t size = list.size();
        for (size_t i = 0; i < size; i++) {
            Edge* f = list[i];
            if (i + kPrefetchAhead < size) dl_prefetch(list[i + kPrefetchAhead]);
            if (!f->visible) continue;
            Node* n = Dir == 0 ? f->source : f->target;
            reduced_cost(scratch, f);
            scratch += top->tp_dist[Dir];
            bool improve = !n->tp_reached[Dir];
            if (!improve) {
                // At equal distance a path avoiding e wins.
                const int c = dl_cmp(scratch, n->tp_dist[Dir]);
                improve = c < 0 || (c == 0 && !top_relevant && n->tp_via_new_edge[Dir]);
            }
            if (!improve) continue;
            std::swap(n->tp_dist[Dir], scratch);
            n->tp_pred[Dir] = f;
            const bool was_relevant = n->tp_via_new_edge[Dir];
            const bool now_relevant = f == e || top_relevant;
            n->tp_via_new_edge[Dir] = now_relevant;
            if (n->tp_reached[Dir]) {
                // Keys come off the heap in nondecreasing order, so an improved
                // node is still in the heap.
                assert(n->heap_index >= 0);
                relevant_in_heap += int(now_relevant) - int(was_relevant);
                node_adjust_heap_up(heap, n, before);
                node_adjust_heap_down(heap, n, before);
            } else {
                relevant_in_heap += int(now_relevant);
                node_push_heap(heap, n, before);
                n->tp_reached[Dir] = true;
            }
        }
    }
    int work = 0;
    for (size_t i = first_touched; i < touched_nodes.size(); i++) {
        Node* n = touched_nodes[i];
        if (n->tp_via_new_edge[Dir]) {
            relevant.push_back(n);
            stats.tp_relevant_nodes++;
            work += int(Dir == 0 ? n->in_edges.size() : n->out_edges.size());
        }
        n->heap_index = -1;
    }
    return work;
}

template <class T>
int DlSolver<T>::_theory_propagation(const Edge* e) {
    std::vector<Node*>& t0 = tp_touched[0];
    std::vector<Node*>& t1 = tp_touched[1];
    std::vector<Node*>& r0 = tp_relevant[0];
    std::vector<Node*>& r1 = tp_relevant[1];
    assert(t0.empty() && t1.empty() && r0.empty() && r1.empty());
    const int forward_work = __SSSP(e, 1, t1, r1);
    const int backward_work = __SSSP(e, 0, t0, r0);
    reduced_cost(scratch_rc_new, e);

    // Side 1 scans the edges entering the forward set, side 0 those leaving
    // the backward set; both meet the same candidates, so take the cheaper.
    const int side = forward_work >= backward_work ? 1 : 0;
    int count = 0;
    for (Node* q : side == 1 ? r1 : r0) {
        const std::vector<Edge*>& list = side == 1 ? q->in_edges : q->out_edges;
        stats.tp_scanned_edges += list.size();
        // Candidates are mostly edges far apart in memory: fetch ahead.
        const size_t size = list.size();
        for (size_t i = 0; i < size; i++) {
            if (i + kPrefetchAhead < size) dl_prefetch(list[i + kPrefetchAhead]);
            count += propagate_candidate(e, list[i], side);
        }
    }

    for (Node* n : t1) n->tp_reached[1] = n->tp_via_new_edge[1] = false;
    for (Node* n : t0) n->tp_reached[0] = n->tp_via_new_edge[0] = false;
    t0.clear();
    t1.clear();
    r0.clear();
    r1.clear();
    return count;
}

template <class T>
int DlSolver<T>::propagate_candidate(const Edge* e, Edge* f, int side) {
    if (f->active || f->deduced) return 0;
    if (proof_logging) {
        const int kind = constraints[f->id]->kind;
        if (kind == DL_EQ || kind == DL_NEQ) return 0;
    }
    Node* x = f->source;
    Node* y = f->target;
    if (!(side == 1 ? x->tp_via_new_edge[0] : y->tp_via_new_edge[1])) return 0;
    reduced_cost(scratch_slack, f);
    if (dl_sign(scratch_slack) < 0) return 0;
    // weight(x..u) + w + weight(v..y) <= weight(f), in reduced costs.
    dl_set_sum_diff(scratch, x->tp_dist[0], y->tp_dist[1], scratch_rc_new);
    if (dl_cmp(scratch, scratch_slack) > 0) return 0;

    Node* const u = e->source;
    Node* const v = e->target;
    DlDeduction d{f->id, int(constraint_stack.size()), {e->id}};
    if (lazy_explanation && !f->is_eq) {
        d.explanation.clear();
        f->deduced = true;
        deductions.push_back(std::move(d));
        return 1;
    }
    DlCombImpRule* rule = nullptr;
    if (proof_logging) {
        rule = new DlCombImpRule(f->id, x->index, y->index);
        rule->add_implicant(e->id, u->index, v->index);
    }
    auto add = [&](const Edge* g) {
        d.explanation.push_back(g->id);
        if (rule != nullptr) rule->add_implicant(g->id, g->source->index, g->target->index);
    };

    // First walk: from the partner toward e.
    Node* p = side == 1 ? x : y;
    Node* q = side == 1 ? y : x;
    Node* const partner_end = side == 1 ? u : v;
    while (p != q && p != partner_end) {
        const Edge* g = p->tp_pred[side == 1 ? 0 : 1];
        add(g);
        p = side == 1 ? g->target : g->source;
    }
    // A path that meets the scanned node, or a candidate next to e (its
    // explanation would be e alone), is dropped.
    if (d.explanation.size() == 1 || p == q) {
        if (rule != nullptr) rule->unref();
        return 0;
    }
    // Second walk: from the scanned node toward the other end of e.
    Node* const scanned_end = side == 1 ? v : u;
    while (q != scanned_end) {
        const Edge* g = q->tp_pred[side];
        add(g);
        q = side == 1 ? g->source : g->target;
    }

    int count = 0;
    if (!f->is_eq) {
        deductions.push_back(std::move(d));
        count = 1;
        if (rule != nullptr) implication_proofs.emplace_back(f->id, rule);
    } else {
        assert(rule == nullptr && "equalities are no candidates with proof logging");
        finish_equality(f, d, count);
    }
    f->deduced = true;
    return count;
}

// An equality is recorded once both of its edges follow: the first half
// found waits on its edge; the second completes it unless a constraint of
// the stored half has been popped meanwhile.
template <class T>
void DlSolver<T>::finish_equality(Edge* f, DlDeduction& d, int& count) {
    f->eq_explanation = d.explanation;
    Edge* twin = f->twin;
    if (!twin->deduced) return;
    for (int id : twin->eq_explanation) {
        if (!constraints[id]->edge->active) {
            twin->deduced = false;
            twin->eq_explanation.clear();
            return;
        }
        d.explanation.push_back(id);
    }
    deductions.push_back(std::move(d));
    count = 1;
}

// --- read-out ---------------------------------------------------------------------------------

template <class T>
int DlSolver<T>::get_next_implied() {
    if (deductions.empty()) return 0;
    const int id = deductions.back().implied;
    if (verbose) {
        trace_prefix();
        std::cout << "Implied literal : " << id << std::endl;
    }
    return id;
}

template <class T>
int DlSolver<T>::get_explanation(std::vector<int>* out) {
    assert(!deductions.empty());
    out->swap(deductions.back().explanation);
    deductions.pop_back();
    return int(out->size());
}

template <class T>
proof::InferenceRule* DlSolver<T>::get_implication_proof(int id) {
    for (size_t i = implication_proofs.size(); i-- > 0;) {
        if (implication_proofs[i].first != id) continue;
        proof::InferenceRule* rule = implication_proofs[i].second;
        implication_proofs[i] = implication_proofs.back();
        implication_proofs.pop_back();
        return rule;
    }
    return nullptr;
}

#define QORV_DL_INSTANTIATE(T)                                                                 \
    template int DlSolver<T>::__SSSP(const DlEdge<T>*, int, std::vector<DlNode<T>*>&,          \
                                     std::vector<DlNode<T>*>&);                                \
    template int DlSolver<T>::_theory_propagation(const DlEdge<T>*);                           \
    template int DlSolver<T>::propagate_candidate(const DlEdge<T>*, DlEdge<T>*, int);          \
    template void DlSolver<T>::finish_equality(DlEdge<T>*, DlDeduction&, int&);                \
    template int DlSolver<T>::get_next_implied();                                              \
    template int DlSolver<T>::get_explanation(std::vector<int>*);                              \
    template proof::InferenceRule* DlSolver<T>::get_implication_proof(int);
QORV_DL_FOR_EACH_NUMBER(QORV_DL_INSTANTIATE)
#undef QORV_DL_INSTANTIATE

}  // namespace qorv
