// OpenClauseIndex: which clauses of a growing set hold no true literal on a
// Solver's trail, kept up to date from one question to the next without
// reading again the clauses that stayed satisfied. A clause found satisfied
// waits under the lowest decision level among its true literals and is read
// again only after a backtrack below that level (one satisfied at level 0 is
// let go); a clause found open is read again at every refresh. The all-sat
// enumeration keeps its blocking clauses here.
#pragma once

#include <climits>

#include "engine/clause.h"
#include "engine/vec.h"

namespace qorv {

class Solver;

class OpenClauseIndex {
public:
    OpenClauseIndex() = default;
    ~OpenClauseIndex();
    OpenClauseIndex(const OpenClauseIndex&) = delete;
    OpenClauseIndex& operator=(const OpenClauseIndex&) = delete;

    // Takes a reference on c; the next refresh sorts it.
    void add(Clause* c);
    // The solver went back to `level`: what waits above it is read again.
    // The owner calls it at every backtrack, and the trail changes in no
    // other way than by assignments and backtracks.
    void backtracked_to(int level) {
        if (level < lowest_backtrack) lowest_backtrack = level;
    }
    // Afterwards open() holds exactly the clauses without a true literal
    // under s's assignment.
    void refresh(const Solver& s);
    const vec<Clause*>& open() const { return open_clauses; }

private:
    // Files c as open or under the level of its lowest true literal.
    void sort_in(const Solver& s, Clause* c);

    vec<vec<Clause*>> waiting;   // by that level
    vec<Clause*> open_clauses;   // open at the last refresh, or added since
    vec<Clause*> to_read;        // scratch of refresh
    int lowest_backtrack = INT_MAX;  // since the last refresh
};

}  // namespace qorv
