// mini::Solver: the CDCL solver embedded in the bit-vector solver "bv",
// separate from the engine's core (it shares Lit, lbool, vec, Heap and the
// sort). Two watched literals with blockers, first-UIP learning with recursive
// minimisation, activity-ordered decisions with a phase cache and a small
// share of random decisions, geometric restarts, learnt-clause reduction by
// activity, and assumptions that stay on the trail as decision levels
// (`assume`). A solve answers true, false or undefined: undefined when its
// CPU-time or conflict budget ran out. Learnt clauses, activities and phases
// carry over from one solve to the next. mini::SimpSolver adds elimination.
#pragma once

#include <cstdint>

#include "engine/heap.h"
#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv::bv::zsolver::mini {

// One heap block: a header word (size << 3 | mark << 1 | learnt), an extra
// word (a learnt clause's float activity, a problem clause's abstraction),
// then the literals; literals 0 and 1 are the watched ones.
class Clause {
public:
    enum mark_t : uint32_t { MARK_NONE = 0, MARK_REMOVED = 1, MARK_QUEUED = 2 };

    // A new block holding lits[0..n) in order; released with release().
    static Clause* make(const Lit* lits, int n, bool learnt);
    static Clause* make(const vec<Lit>& lits, bool learnt) { return make(lits.data(), lits.size(), learnt); }
    static void release(Clause* c);

    int size() const { return (int)(header >> 3); }
    bool learnt() const { return header & 1; }
    uint32_t mark() const { return (header >> 1) & 3; }
    void set_mark(uint32_t m) { header = (header & ~6u) | (m << 1); }

    float activity() const;
    void set_activity(float a);
    uint32_t abstraction() const { return extra; }
    // The OR of 1 << (v mod 32) over the clause's variables.
    void calcAbstraction();

    Lit* lits() { return reinterpret_cast<Lit*>(this + 1); }
    const Lit* lits() const { return reinterpret_cast<const Lit*>(this + 1); }
    Lit& operator[](int i) { return lits()[i]; }
    const Lit& operator[](int i) const { return lits()[i]; }

    // Takes p out; the other literals keep their order; abstraction recomputed.
    void strengthen(Lit p);

private:
    Clause() = default;
    uint32_t header;
    uint32_t extra;
};

static_assert(sizeof(Clause) == 8, "a clause header is two 32-bit words");

class Solver {
public:
    Solver();
    virtual ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // A watch: the clause and one of its other literals; a true blocker
    // satisfies the clause without reading it. A binary clause's blocker is
    // its other literal, so propagation never reads a binary clause.
    struct Watch {
        Clause* clause;
        Lit blocker;
        uint32_t binary;
    };
    struct VarOrderLt {
        const vec<double>& activity;
        bool operator()(int x, int y) const { return activity[x] > activity[y]; }
    };

    // --- results and parameters -----------------------------------------------
    vec<lbool> model;   // after a true answer: every variable's value
    vec<Lit> conflict;  // after a false answer: the refuted assumptions, negated
    double var_bump_growth;
    double clause_bump_growth;
    double random_decision_freq;
    int first_restart_conflicts;
    double restart_growth;
    double learnt_limit_factor;
    double learnt_limit_growth;
    int verbosity;

    uint64_t starts, decisions, random_decisions, propagations, conflicts;
    uint64_t problem_literals, learnt_literals, max_learnt_literals, kept_learnt_literals;

    // --- state -------------------------------------------------------------------
    bool consistent;
    vec<Clause*> problem_clauses;
    vec<Clause*> learnt_clauses;
    double clause_bump;
    vec<double> var_activity;
    double var_bump;
    vec<vec<Watch>> watch_lists;  // per literal p: clauses watching ~p
    vec<lbool> values;
    vec<lbool> component_cache;   // the value a variable had when last unassigned
    vec<char> is_decision;
    vec<Lit> trail;
    vec<int> level_starts;  // its size is the decision level
    vec<Clause*> reason;
    vec<int> level;
    int propagation_head;
    int simplify_assigns;
    int64_t simplify_props_budget;
    vec<Lit> assumptions;
    Heap<VarOrderLt> decision_heap;
    double rng_seed;
    double progress;
    bool prune_problem_clauses;
    // Per variable, 0 between analyses; during one: in the learnt clause,
    // or the verdict of the minimisation.
    enum : char { MARK_IN_CLAUSE = 1, MARK_REMOVABLE = 2, MARK_FAILED = 3 };
    vec<char> marks;
    struct MinimiseFrame {
        int var;
        int next;
    };
    vec<MinimiseFrame> minimise_frames;
    vec<Lit> marked_literals;

    // --- variables and clauses ---------------------------------------------------
    // The next variable; `polarity` is not consulted.
    int newVar(bool polarity = true, bool decision = true);
    void setDecisionVar(int v, bool decision);
    // Adds a problem clause (ps is sorted and cleaned in place); false when
    // the clause set is now unsatisfiable. A solver above level 0 first goes
    // back to level 0: the clause must not be simplified by assumptions.
    bool addClause(vec<Lit>& ps);
    void attachClause(Clause& c);
    // Takes c out of its two watch lists at once, keeping the order of the
    // other watches.
    void detachClause(Clause& c);
    // Detaches c lazily: marks it removed and its two watch lists dirty; the
    // entries go at the next cleanWatches (propagation skips them).
    void detachClauseLazy(Clause& c);
    void cleanWatches();
    void removeClause(Clause& c);
    bool satisfied(const Clause& c) const;
    // Removes the satisfied clauses of cs, keeping the order of the others.
    void removeSatisfied(vec<Clause*>& cs);
    // Cleans the watch lists, then releases the clauses of cs marked
    // removed, keeping the order of the others.
    void releaseRemoved(vec<Clause*>& cs);

    // --- assignment and propagation ----------------------------------------------
    // p must be unassigned.
    void uncheckedEnqueue(Lit p, Clause* from);
    // Unit propagation of the unpropagated trail; the conflict or null.
    Clause* propagate();
    void cancelUntil(int lvl);

    // --- conflict analysis ---------------------------------------------------------
    // The first-UIP clause (asserting literal first, a literal of the
    // backtrack level second) and the level to go back to.
    void analyze(Clause* confl, vec<Lit>& out_learnt, int& out_btlevel);
    bool litRedundant(Lit p, uint32_t abstract_levels);
    // The negations of the assumptions responsible for the failed assumption
    // ~p, or for the conflicting clause.
    void analyzeFinal(Lit p, vec<Lit>& out);
    void analyzeFinal(Clause* confl, vec<Lit>& out);

    // --- decisions -------------------------------------------------------------------
    // The next decision (polarity_mode 1: negative unless the phase cache
    // holds a value), or lit_Undef when every decision variable is assigned.
    Lit pickBranchLit(int polarity_mode, double random_freq);
    void reset_component_cache();

    // --- search (mini_solver_search.cc) ------------------------------------------
    // One pass; negative arguments mean no conflict budget / no learnt limit.
    lbool search(int nof_conflicts, int nof_learnts);
    void reduceDB();
    bool simplify();
    double progressEstimate() const;
    // time_limit: CPU seconds when 1 or more; conflict_limit: a cap on
    // `conflicts` when 0 or more, tested between passes. The time limit is
    // also tested inside a pass, every DEADLINE_CHECK_CONFLICTS conflicts.
    lbool solve(const vec<Lit>& assumps, int time_limit, int conflict_limit);
    // The same with the time limit as a CPU-time deadline (0: none).
    lbool solve_until(const vec<Lit>& assumps, double deadline, int conflict_limit);
    static constexpr int DEADLINE_CHECK_CONFLICTS = 64;
    // The CPU-time deadline: a time limit of `seconds` when 1 or more, else 0 (none).
    static double deadline_after(int seconds);
    bool solve(const vec<Lit>& assumps) { return solve(assumps, -1, -1) == l_True; }
    // One pass with both budgets n from the current state, then level 0.
    lbool solve(unsigned n);
    // Opens a level with p assumed and propagates; false when p is refuted
    // (`conflict` then holds the responsible assumptions).
    bool assume(Lit p);
    void assume_reset() { assumptions.clear(); }

    // --- queries -------------------------------------------------------------------------
    int nVars() const { return values.size(); }
    int nAssigns() const { return trail.size(); }
    int nClauses() const { return problem_clauses.size(); }
    int nLearnts() const { return learnt_clauses.size(); }
    int decisionLevel() const { return level_starts.size(); }
    lbool value(int v) const { return values[v]; }
    lbool value(Lit p) const { return values[var(p)] ^ sign(p); }

protected:
    static double random_step(double& seed);
    void newDecisionLevel() { level_starts.push(trail.size()); }
    void varBumpActivity(int v);
    void claBumpActivity(Clause& c);
    // Only for clauses longer than binary: a binary reason's implied
    // literal may be either of its two.
    bool locked(const Clause& c) const {
        return reason[var(c[0])] == &c && value(c[0]) == l_True;
    }
    void printStatsLine(double nof_learnts) const;

    // The deadline of the running solve_until (0: none); search stops a
    // pass once the CPU time passes it.
    double search_deadline = 0;
    bool past_deadline() const;

    vec<Lit> learnt_scratch;
    vec<char> watch_dirty;  // per literal: holds entries of lazily detached clauses
    vec<Lit> dirty_lits;
};

}  // namespace qorv::bv::zsolver::mini
