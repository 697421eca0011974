// GenericTermCacher: the base of every pass that maps terms to results
// (rewriters, CNF conversion, model store, bit-vector normaliser and
// bit-blaster). It keeps, for every term processed, the result computed, so
// a shared sub-term of the graph is processed once. The cache does not own
// its values; a null value counts as "not yet processed". `Map` holds the
// cache: a TermMap, or a TermTable for passes that walk whole formulas.
#pragma once

#include <vector>

#include "core/term_map.h"

namespace qorv {

template <class T, class Result, class Map = TermMap<Result*, T>>
class GenericTermCacher {
public:
    GenericTermCacher() = default;
    virtual ~GenericTermCacher() = default;
    GenericTermCacher(const GenericTermCacher&) = delete;
    GenericTermCacher& operator=(const GenericTermCacher&) = delete;

    // The value stored for `t`, or null when it has none.
    Result* find_in_cache(const T* t) const {
        Result* const* r = cache.find(t);
        return r ? *r : nullptr;
    }
    // Inserts or replaces the value for `t`; returns `r`.
    Result* store_in_cache(const T* t, Result* r) {
        cache.assign(t, r);
        return r;
    }

    // A step of a post-order walk: pushes the children of `t` that have no
    // value yet onto `stack`; true when it pushed any (they go first).
    bool push_uncached_children(const T* t, std::vector<T*>& stack) const {
        bool pushed = false;
        for (unsigned i = 0, n = t->get_arity(); i < n; ++i) {
            T* c = t->get_child(i);
            if (!find_in_cache(c)) {
                stack.push_back(c);
                pushed = true;
            }
        }
        return pushed;
    }
    // The values of the children of `t`, in order (`out` is cleared first).
    void cached_children(const T* t, std::vector<Result*>& out) const {
        out.clear();
        for (unsigned i = 0, n = t->get_arity(); i < n; ++i) out.push_back(find_in_cache(t->get_child(i)));
    }

protected:
    // Subclasses may use the map directly (find, assign, erase, clear, for_each).
    Map cache;
};

}  // namespace qorv
