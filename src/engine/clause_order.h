// The two literal orders the engine sorts clauses with when it builds them
// above decision level 0, so that literals 0 and 1 are the right watches.
#pragma once

#include <cassert>

#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv {

// Same value: higher decision level first, then lower code. Different
// values: an unassigned literal comes first; a true and a false literal are
// not ordered. Used on clauses whose assigned literals are all false.
struct watch_order_lt {
    const vec<lbool>& assignment;
    const vec<int>& level;
    bool operator()(Lit x, Lit y) const {
        const lbool vx = assignment[var(x)] ^ sign(x);
        const lbool vy = assignment[var(y)] ^ sign(y);
        if (vx == vy) {
            const int lx = level[var(x)], ly = level[var(y)];
            return lx != ly ? lx > ly : x < y;
        }
        return vx == l_Undef;
    }
};

// The order sort(lits, watch_order_lt) gives to literals that are all false
// and come in ascending code: decreasing level, then ascending code. There
// watch_order_lt is a total order, so its sorted order is unique, and a
// stable counting sort over the levels 0 .. the highest one finds it in
// linear time. (The comparison sort's median-of-three quicksort is
// quadratic on the shape an all-sat blocking clause often has: codes
// ascending and the one literal of the highest level last.) `start` and
// `out` are scratch.
inline void order_false_by_level(vec<Lit>& lits, const vec<int>& level, vec<int>& start, vec<Lit>& out) {
    int top = 0;
    for (int i = 0; i < lits.size(); i++) {
        assert(i == 0 || lits[i - 1] < lits[i]);
        top = level[var(lits[i])] > top ? level[var(lits[i])] : top;
    }
    // Bucket top - level, so the highest level comes first.
    start.clear();
    start.growTo(top + 2, 0);
    for (const Lit l : lits) start[top - level[var(l)] + 1]++;
    for (int b = 1; b <= top + 1; b++) start[b] += start[b - 1];
    out.clear();
    out.growTo(lits.size());
    for (const Lit l : lits) out[start[top - level[var(l)]]++] = l;
    for (int i = 0; i < lits.size(); i++) lits[i] = out[i];
}

// Unassigned first (by variable), then by decreasing key (the trail
// position): the latest assignment first.
struct trail_order_lt {
    const vec<lbool>& assignment;
    const vec<int>& key;
    bool operator()(Lit x, Lit y) const {
        const bool ux = assignment[var(x)] == l_Undef;
        const bool uy = assignment[var(y)] == l_Undef;
        if (ux != uy) return ux;
        if (ux) return var(x) < var(y);
        return key[var(x)] > key[var(y)];
    }
};

}  // namespace qorv
