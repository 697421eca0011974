// Records of the difference-logic constraint graph (variables, nodes, edges,
// constraints) and the node heaps of its searches. An edge from s to t with
// weight w stands for s - t <= w. All records live in the pools of their
// DlSolver<T> (dl_solver.h) and are never freed one by one while it lives.
#pragma once

#include <cassert>
#include <ostream>
#include <vector>

#include "theorysolver/dlsolver/dl_number.h"

namespace qorv {

template <class T>
struct DlEdge;

template <class T>
struct DlNode {
    using Value = dl_value_t<T>;

    DlNode() : pi(&potentials[0]), pi_prime(&potentials[1]) {}
    DlNode(const DlNode&) = delete;
    DlNode& operator=(const DlNode&) = delete;

    void init(int idx) {
        index = idx;
        use_count = 0;
        dl_set_zero(*pi);
        dl_set_zero(*pi_prime);
        settled = false;
        pred = nullptr;
        tp_pred[0] = tp_pred[1] = nullptr;
        tp_reached[0] = tp_reached[1] = false;
        tp_via_new_edge[0] = tp_via_new_edge[1] = false;
        heap_index = -1;
    }

    // Fields of the check first (one cache line for the integral types).
    // Current and tentative potential. They point into `potentials`; a
    // successful check commits by swapping the two pointers.
    Value* pi;
    Value* pi_prime;

private:
    Value potentials[2]{};

public:
    Value gamma{};  // decrease found in the running check; 0 between checks
    int index = 0;      // variable index; the last tie-break of every heap
    int use_count = 0;  // pushed edge ends at this node (an equality counts twice)
    int heap_index = -1;  // position in the running search's heap
    bool settled = false;
    DlEdge<T>* pred = nullptr;  // edge that last lowered gamma
    std::vector<DlEdge<T>*> out_edges;  // built edges leaving the node
    std::vector<DlEdge<T>*> in_edges;   // built edges entering the node
    // Propagation searches, by direction: 0 backward over in_edges from the
    // new edge's target, 1 forward over out_edges from its source.
    DlEdge<T>* tp_pred[2] = {nullptr, nullptr};
    Value tp_dist[2]{};
    bool tp_reached[2] = {false, false};
    bool tp_via_new_edge[2] = {false, false};  // best path runs through the new edge
};

template <class T>
struct DlEdge {
    using Value = dl_value_t<T>;

    DlEdge() = default;
    DlEdge(const DlEdge&) = delete;
    DlEdge& operator=(const DlEdge&) = delete;

    void init(int constraint_id, DlNode<T>* from, DlNode<T>* to, const Value& w) {
        id = constraint_id;
        weight = w;
        slack = w;
        source = from;
        target = to;
    }

    // Fields of the check first.
    DlNode<T>* source = nullptr;
    DlNode<T>* target = nullptr;
    Value weight{};
    int id = 0;            // constraint the edge belongs to
    bool active = false;   // in the graph of the negative-cycle check
    bool visible = false;  // followed by propagation searches
    bool deduced = false;  // fitted a check, or its constraint was found implied
    bool is_eq = false;
    bool is_neq = false;
    Value slack{};  // reduced cost when a check found the edge fitting
    DlEdge* twin = nullptr;           // the other edge of an equality
    std::vector<int> eq_explanation;  // stored half of an implied equality
};

template <class T>
struct DlVariable {
    int index;
    DlNode<T>* node;
};

template <class T>
struct DlConstraint {
    using Value = dl_value_t<T>;

    // "x3 - x0 <= 5 # c12".
    void print(std::ostream& out) const {
        static const char* const relation[] = {" ? ",  " < ",  " = ", " <= ",
                                               " > ",  " != ", " >= "};
        out << 'x' << x->index << " - " << 'x' << y->index
            << relation[kind >= 1 && kind <= 6 ? kind : 0];
        dl_print_value(out, bound);
        out << " # c" << id;
    }

    int id;
    DlVariable<T>* x;
    DlVariable<T>* y;
    int kind;  // DlConstraintKind
    Value bound;  // c of x - y kind c
    DlEdge<T>* edge = nullptr;
    DlEdge<T>* edge2 = nullptr;  // second edge of an equality or disequality
};

// --- heap orders ----------------------------------------------------------------

// Negative-cycle check: smaller decrease first, then smaller index.
template <class T>
struct DlNodeCompare {
    bool operator()(const DlNode<T>* a, const DlNode<T>* b) const {
        const int c = dl_cmp(a->gamma, b->gamma);
        return c < 0 || (c == 0 && a->index < b->index);
    }
};

// Propagation search of one direction: smaller distance first; at equal
// distance a path avoiding the new edge first; then smaller index.
template <class T, int Dir>
struct DlNodeCompareTp {
    bool operator()(const DlNode<T>* a, const DlNode<T>* b) const {
        const int c = dl_cmp(a->tp_dist[Dir], b->tp_dist[Dir]);
        if (c != 0) return c < 0;
        if (a->tp_via_new_edge[Dir] != b->tp_via_new_edge[Dir]) return b->tp_via_new_edge[Dir];
        return a->index < b->index;
    }
};
template <class T>
using DlNodeCompareTpLower = DlNodeCompareTp<T, 0>;
template <class T>
using DlNodeCompareTpUpper = DlNodeCompareTp<T, 1>;

// --- node heaps -----------------------------------------------------------------
// Min-heaps of node pointers (children of i at 2i + 1 and 2i + 2); every
// member's heap_index is its position, -1 outside.

// Moves node up from its position while it precedes its parent.
template <class T, class Before>
void node_adjust_heap_up(std::vector<DlNode<T>*>& heap, DlNode<T>* node, Before before) {
    int i = node->heap_index;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!before(node, heap[parent])) break;
        heap[i] = heap[parent];
        heap[i]->heap_index = i;
        i = parent;
    }
    heap[i] = node;
    node->heap_index = i;
}

template <class T, class Before>
void node_push_heap(std::vector<DlNode<T>*>& heap, DlNode<T>* node, Before before) {
    node->heap_index = int(heap.size());
    heap.push_back(node);
    node_adjust_heap_up(heap, node, before);
}

// Moves node down from its position while a child precedes it.
template <class T, class Before>
void node_adjust_heap_down(std::vector<DlNode<T>*>& heap, DlNode<T>* node, Before before) {
    const int size = int(heap.size());
    int i = node->heap_index;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= size) break;
        if (child + 1 < size && before(heap[child + 1], heap[child])) child++;
        if (!before(heap[child], node)) break;
        heap[i] = heap[child];
        heap[i]->heap_index = i;
        i = child;
    }
    heap[i] = node;
    node->heap_index = i;
}

// Removes and returns the first node.
template <class T, class Before>
DlNode<T>* node_pop_heap(std::vector<DlNode<T>*>& heap, Before before) {
    DlNode<T>* top = heap[0];
    DlNode<T>* last = heap.back();
    heap.pop_back();
    top->heap_index = -1;
    if (!heap.empty()) {
        heap[0] = last;
        last->heap_index = 0;
        if (heap.size() >= 2) node_adjust_heap_down(heap, last, before);
    }
    return top;
}

}  // namespace qorv
