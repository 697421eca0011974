// The one sorting routine of the CDCL core: selection sort for at most 15
// elements, else a median-of-three quicksort that leaves parts of at most 15
// elements for one final insertion pass. Not stable.
#pragma once

#include "engine/vec.h"

namespace qorv {

template <class T>
struct LessThan_default {
    bool operator()(const T& x, const T& y) const { return x < y; }
};

template <class T, class LessThan>
void selection_sort(T* array, int size, LessThan lt) {
    for (int i = 0; i < size - 1; i++) {
        int best = i;
        for (int j = i + 1; j < size; j++)
            if (lt(array[j], array[best])) best = j;
        T tmp = array[i];
        array[i] = array[best];
        array[best] = tmp;
    }
}

template <class T, class LessThan>
void insertion_sort(T* array, int size, LessThan lt) {
    for (int i = 1; i < size; i++) {
        T x = array[i];
        int j = i;
        for (; j > 0 && lt(x, array[j - 1]); j--) array[j] = array[j - 1];
        array[j] = x;
    }
}

// Partitions array until every part holds at most 15 elements; the parts end
// up in order relative to each other but are unsorted inside.
template <class T, class LessThan>
void do_sort(T* array, int size, LessThan lt) {
    while (size > 15) {
        const T& a = array[0];
        const T& b = array[size / 2];
        const T& c = array[size - 1];
        T pivot;
        if (lt(a, b))
            pivot = lt(b, c) ? b : (lt(a, c) ? c : a);
        else
            pivot = lt(a, c) ? a : (lt(b, c) ? c : b);
        int i = -1;
        int j = size;
        for (;;) {
            do i++;
            while (lt(array[i], pivot));
            do j--;
            while (lt(pivot, array[j]));
            if (i >= j) break;
            T tmp = array[i];
            array[i] = array[j];
            array[j] = tmp;
        }
        do_sort(array, i, lt);
        array += i;
        size -= i;
    }
}

template <class T, class LessThan>
void sort(T* array, int size, LessThan lt) {
    if (size <= 15) {
        selection_sort(array, size, lt);
        return;
    }
    do_sort(array, size, lt);
    insertion_sort(array, size, lt);
}
template <class T>
void sort(T* array, int size) {
    sort(array, size, LessThan_default<T>());
}
template <class T, class LessThan>
void sort(vec<T>& v, LessThan lt) {
    sort(v.data(), v.size(), lt);
}
template <class T>
void sort(vec<T>& v) {
    sort(v, LessThan_default<T>());
}

}  // namespace qorv
