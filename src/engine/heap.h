// Heap<Comp>: the binary heap of variables that gives the decision order
// (root at index 0). Equal keys never move, so there is no tie-break by index.
#pragma once

#include "engine/vec.h"

namespace qorv {

template <class Comp>
class Heap {
public:
    explicit Heap(const Comp& c) : lt(c) {}

    Comp lt;
    vec<int> heap;     // variables in heap order
    vec<int> indices;  // per variable its position in heap, -1 when absent

    int size() const { return heap.size(); }
    bool empty() const { return heap.size() == 0; }
    bool inHeap(int v) const { return v < indices.size() && indices[v] >= 0; }
    int operator[](int i) const { return heap[i]; }

    // v's key grew: move it towards the root.
    void decrease(int v) { percolateUp(indices[v]); }
    // v's key got worse: move it away from the root.
    void increase(int v) { percolateDown(indices[v]); }
    // Inserts v, or moves it to its place after its key changed either way.
    void update(int v) {
        if (!inHeap(v)) {
            insert(v);
            return;
        }
        percolateUp(indices[v]);
        percolateDown(indices[v]);
    }

    void insert(int v) {
        indices.growTo(v + 1, -1);
        indices[v] = heap.size();
        heap.push(v);
        percolateUp(indices[v]);
    }

    int removeMin() {
        int v = heap[0];
        heap[0] = heap.last();
        indices[heap[0]] = 0;
        indices[v] = -1;
        heap.pop();
        if (heap.size() > 1) percolateDown(0);
        return v;
    }

    // Keeps the variables pred accepts, in their order, and re-heapifies.
    template <class Pred>
    void filter(Pred pred) {
        int i, j;
        for (i = j = 0; i < heap.size(); i++) {
            if (pred(heap[i])) {
                heap[j] = heap[i];
                indices[heap[i]] = j++;
            } else {
                indices[heap[i]] = -1;
            }
        }
        heap.shrink(i - j);
        for (int k = heap.size() / 2 - 1; k >= 0; k--) percolateDown(k);
    }

private:
    static int left(int i) { return i * 2 + 1; }
    static int right(int i) { return (i + 1) * 2; }
    static int parent(int i) { return (i - 1) >> 1; }

    void percolateUp(int i) {
        int x = heap[i];
        while (i != 0 && lt(x, heap[parent(i)])) {
            heap[i] = heap[parent(i)];
            indices[heap[i]] = i;
            i = parent(i);
        }
        heap[i] = x;
        indices[x] = i;
    }

    void percolateDown(int i) {
        int x = heap[i];
        while (left(i) < heap.size()) {
            int child = right(i) < heap.size() && lt(heap[right(i)], heap[left(i)]) ? right(i)
                                                                                   : left(i);
            if (!lt(heap[child], x)) break;
            heap[i] = heap[child];
            indices[heap[i]] = i;
            i = child;
        }
        heap[i] = x;
        indices[x] = i;
    }
};

}  // namespace qorv
