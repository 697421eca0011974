/*
 * Holds counted clause pointers indexed by literal code and answers each ghost query by scanning
 * them against the solver's assignment at that moment. Queries change nothing here and cache
 * nothing, so an answer can go stale once the trail changes. initialize releases the old lists
 * before feeding the selected clauses to tell_clause, which can also add clauses later.
 */
#include "engine/ghost_filter.h"

#include "engine/smt_solver.h"

namespace qorv {

GhostFilter::~GhostFilter() { release(); }

void GhostFilter::release() {
    for (auto& list : occurrences)
        for (Clause* c : list) clause_unref(c);
    occurrences.clear();
}

void GhostFilter::tell_clause(Clause* c) {
    for (int i = 0; i < c->size(); i++) {
        const size_t code = (size_t)toInt((*c)[i]);
        if (code >= occurrences.size()) occurrences.resize(code + 1);
        // Each entry owns one reference, so a three-literal clause gains three and release drops
        // three.
        clause_ref(c);
        occurrences[code].push_back(c);
    }
}

bool GhostFilter::is_ghost(Lit l) const {
    const size_t code = (size_t)toInt(l);
    if (code >= occurrences.size()) return false;
    const std::vector<Clause*>& list = occurrences[code];
    if (list.empty() && solver->use_dtc()) return false;
    if (solver->combination_needs(var(l))) return false;
    const int pos = solver->pos_in_trail(var(l));
    for (const Clause* c : list) {
        bool covered = false;
        for (int i = 0; i < c->size() && !covered; i++) {
            const Lit m = (*c)[i];
            // The earlier position matters: a literal assigned after l may itself depend on l.
            covered = m != l && solver->value(m) == l_True && solver->before_in_trail(var(m), pos);
        }
        if (!covered) return false;
    }
    return true;
}

bool GhostFilter::all_satisfied(const std::vector<Clause*>& list) const {
    for (const Clause* c : list)
        if (!solver->satisfied(*c)) return false;
    return true;
}

bool GhostFilter::is_ghost(int v) const {
    const size_t pos = (size_t)toInt(Lit(v));
    if (pos >= occurrences.size()) return false;
    if (!all_satisfied(occurrences[pos])) return false;
    const size_t neg = pos + 1;
    const bool neg_empty = neg >= occurrences.size() || occurrences[neg].empty();
    if (solver->use_dtc() && occurrences[pos].empty() && neg_empty) return false;
    if (solver->combination_needs(v)) return false;
    // Growth in tell_clause can stop at a positive code, as highest code 6 gives size 7, so the
    // negative list may not exist.
    if (neg >= occurrences.size()) return true;
    return all_satisfied(occurrences[neg]);
}

void GhostFilter::initialize(const vec<Clause*>& clauses, const std::vector<bool>& mask) {
    release();
    occurrences.resize(2 * (size_t)solver->nVars());
    for (int k = 0; k < clauses.size(); k++) {
        Clause* c = clauses[k];
        if (c->learnt() || c->theory() || (size_t)k >= mask.size() || !mask[k] || c->size() == 0)
            continue;
        tell_clause(c);
    }
}

}  // namespace qorv
