// mini::SimpSolver: the embedded solver with a simplifier run before a
// search on request: bounded variable elimination by resolution, backward
// subsumption and self-subsuming strengthening (also by the level-0 facts).
// Eliminated variables come back (`remember`) when a later clause, a freeze
// or an assumption mentions them; after a satisfiable search `extendModel`
// rebuilds their values from the clauses their elimination removed. The
// clause sink of the "bv" solver owns one and freezes its atom variables.
#pragma once

#include <cstdint>

#include "theorysolver/bvsolver/direct/mini_solver.h"

namespace qorv::bv::zsolver::mini {

class SimpSolver : public Solver {
public:
    SimpSolver();
    ~SimpSolver() override;

    struct ElimData {
        int order = 0;              // 0: not eliminated, else its elimination number
        vec<Clause*> saved_clauses;  // copies of the clauses its elimination removed
    };
    // Cheaper first: fewer pairs of positive and negative occurrences.
    struct ElimLt {
        const vec<int>& counts;
        int64_t cost(int v) const { return (int64_t)counts[2 * v] * counts[2 * v + 1]; }
        bool operator()(int x, int y) const { return cost(x) < cost(y); }
    };

    int elim_growth = 0;            // resolvents allowed beyond the clauses removed
    int resolvent_trials = 0;       // statistic: calls of merge
    int reintroduced_clauses = 0;   // statistic: saved clauses added again
    int next_elim_order = 1;
    vec<ElimData> elim_table;
    vec<char> touched_vars;          // occurs in a clause added since the last gathering
    vec<vec<Clause*>> occurrences;   // per variable; removed clauses leave lazily
    vec<int> literal_counts;         // per literal: live problem clauses holding it
    Heap<ElimLt> elim_heap;
    vec<Clause*> subsume_queue;      // first in, first out from subsume_head
    int subsume_head = 0;
    vec<char> frozen;
    int units_checked = 0;           // trail literals used as one-literal subsumers
    Clause* unit_probe;              // the reused one-literal subsumer

    int newVar(bool polarity = true, bool decision = true);
    // Brings back the eliminated variables of ps first; false when the
    // clause set is now unsatisfiable.
    bool addClause(vec<Lit>& ps);
    // Uncounts and detaches c and marks it removed; cleanUpClauses releases it.
    void removeClause(Clause& c);
    // Takes l out of a problem clause (level 0); false on a conflict.
    bool strengthenClause(Clause& c, Lit l);
    // Resolution of p and q on v: false for a tautology; the second form
    // also builds the resolvent.
    bool merge(const Clause& p, const Clause& q, int v);
    bool merge(const Clause& p, const Clause& q, int v, vec<Lit>& out);
    bool backwardSubsumptionCheck(bool verbose);
    bool eliminateVar(int v);
    // The whole simplification; false when the clauses are unsatisfiable.
    // Past the deadline of the running solve it stops early (what is done
    // stays done) and answers true.
    bool eliminate();
    // Subsumption checks or eliminations between two looks at the clock.
    static constexpr int DEADLINE_CHECK_CLAUSES = 256;
    void remember(int v);
    void extendModel();
    void gatherTouchedClauses();
    void cleanUpClauses();

    bool isEliminated(int v) const { return v < elim_table.size() && elim_table[v].order > 0; }
    // A frozen variable is never eliminated; freezing an eliminated one brings it back.
    void freeze(int v);
    void unfreeze(int v) { frozen[v] = 0; }

    // Brings back eliminated assumption variables; with `simplify` freezes the
    // assumption variables and eliminates first. Then the budgeted search of
    // Solver::solve; a true answer has the eliminated variables' values.
    lbool solve(const vec<Lit>& assumps, int time_limit, int conflict_limit, bool simplify);

private:
    // Drops the removed clauses from v's occurrence list, keeping the order.
    void cleanOcc(int v);
    // Places v in elim_heap after its cost changed (inserts it if absent).
    void updateElimHeap(int v);

    // Every elimination in order; extendModel drops the entries of variables
    // that came back.
    struct Eliminated {
        int var;
        int order;
    };
    vec<Eliminated> elimination_log;
    vec<Clause*> pos_scratch, neg_scratch;
    vec<Lit> resolvent;
    vec<int> remember_stack;
    vec<int> clean_vars;
    vec<Clause*> remember_clauses;
    vec<int> frozen_for_solve;
};

}  // namespace qorv::bv::zsolver::mini
