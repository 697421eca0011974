#include "engine/open_clause_index.h"

#include <algorithm>
#include <utility>

#include "engine/solver.h"

namespace qorv {

OpenClauseIndex::~OpenClauseIndex() {
    for (Clause* c : open_clauses) clause_unref(c);
    for (vec<Clause*>& list : waiting)
        for (Clause* c : list) clause_unref(c);
}

void OpenClauseIndex::add(Clause* c) {
    clause_ref(c);
    open_clauses.push(c);
}

void OpenClauseIndex::refresh(const Solver& s) {
    // A literal of level d is still assigned as it was unless the solver
    // went back below d; the decision level only drops by backtracking.
    const int kept = std::min(lowest_backtrack, s.decisionLevel());
    lowest_backtrack = INT_MAX;
    std::swap(to_read, open_clauses);  // open_clauses now empty
    for (int d = kept + 1; d < waiting.size(); d++) {
        for (Clause* c : waiting[d]) to_read.push(c);
        waiting[d].clear();
    }
    for (Clause* c : to_read) sort_in(s, c);
    to_read.clear();
}

void OpenClauseIndex::sort_in(const Solver& s, Clause* c) {
    int lowest = -1;
    for (int i = 0; i < c->size() && lowest != 0; i++) {
        const Lit p = (*c)[i];
        if (s.value(p) != l_True) continue;
        const int d = s.level(var(p));
        if (lowest < 0 || d < lowest) lowest = d;
    }
    if (lowest < 0) {
        open_clauses.push(c);
        return;
    }
    if (lowest == 0) {  // no backtrack undoes level 0: satisfied for good
        clause_unref(c);
        return;
    }
    if (lowest >= waiting.size()) waiting.growTo(lowest + 1);
    waiting[lowest].push(c);
}

}  // namespace qorv
