// GenericTermCacher: the base of every pass that maps terms to results
// (rewriters, CNF conversion, model store, bit-vector normaliser and
// bit-blaster). It keeps, for every term processed, the result computed, so
// a shared sub-term of the graph is processed once. The cache does not own
// its values; a null value counts as "not yet processed".
#pragma once

#include "core/term_map.h"

namespace qorv {

template <class T, class Result>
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

protected:
    // Subclasses may use the map directly (find, assign, erase, clear, for_each).
    TermMap<Result*, T> cache;
};

}  // namespace qorv
