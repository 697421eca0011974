// GhostFilter: with option ghost_filter, tells the engine which literals and
// variables no longer matter because every permanent clause they occur in is
// already satisfied by another literal. The engine does not hand ghost
// literals (implied by learnt clauses) to its theory solvers and does not
// branch on ghost variables. The filter keeps, per literal code, the
// permanent clauses holding that literal, one clause reference per entry.
#pragma once

#include <vector>

#include "engine/clause.h"
#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv {

class SmtSolver;

class GhostFilter {
public:
    explicit GhostFilter(SmtSolver* engine) : solver(engine) {}
    ~GhostFilter();
    GhostFilter(const GhostFilter&) = delete;
    GhostFilter& operator=(const GhostFilter&) = delete;

    // Registers a permanent clause in the list of each of its literals
    // (one reference per literal); the lists grow to the highest code.
    void tell_clause(Clause* c);

    // True when every registered clause holding `l` has another literal
    // that is true and was assigned before `l` on the trail. A literal
    // beyond the lists is never a ghost; under delayed theory combination
    // neither is one with an empty list, nor one of a possible interface
    // equality.
    bool is_ghost(Lit l) const;
    // True when every registered clause of either literal of `v` is
    // satisfied now (any trail position). A variable beyond the lists is
    // not a ghost; under delayed theory combination neither is one with no
    // registered clause, nor one of a possible interface equality.
    bool is_ghost(int v) const;

    // Rebuilds the lists (two per engine variable) from the clauses at the
    // positions whose mask bit is set, skipping learnt and theory clauses.
    void initialize(const vec<Clause*>& clauses, const std::vector<bool>& mask);

private:
    bool all_satisfied(const std::vector<Clause*>& list) const;
    void release();

    SmtSolver* solver;
    std::vector<std::vector<Clause*>> occurrences;  // by literal code
};

}  // namespace qorv
