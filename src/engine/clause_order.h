// The two literal orders the engine sorts clauses with when it builds them
// above decision level 0, so that literals 0 and 1 are the right watches.
#pragma once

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
