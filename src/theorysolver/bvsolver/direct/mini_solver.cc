// The embedded CDCL solver: clause blocks, variables, clause intake,
// watches, propagation, backtracking and decisions.
#include "theorysolver/bvsolver/direct/mini_solver.h"

#include <cstdlib>
#include <cstring>

#include "engine/sort.h"

namespace qorv::bv::zsolver::mini {

// --- clause blocks ------------------------------------------------------------

Clause* Clause::make(const Lit* lits, int n, bool learnt) {
    const size_t bytes = sizeof(Clause) + sizeof(Lit) * (size_t)n;
    void* mem = std::malloc(bytes);
    if (mem == nullptr) detail::sat_out_of_memory(bytes);
    Clause* c = new (mem) Clause();
    // The mark bits start at zero: a learnt clause of 3 literals gets the header 3 << 3 | 1 = 25.
    c->header = ((uint32_t)n << 3) | (learnt ? 1u : 0u);
    for (int i = 0; i < n; i++) c->lits()[i] = lits[i];
    if (learnt)
        c->set_activity(0.0f);
    else
        c->calcAbstraction();
    return c;
}

// Pairs with the malloc in make. Watches and reasons hold plain pointers to the block, so they
// must be gone, or never be read again, before it is freed.
void Clause::release(Clause* c) { std::free(c); }

float Clause::activity() const {
    float f;
    // Copies the bits unchanged: the same word holds an integer abstraction in a problem clause.
    std::memcpy(&f, &extra, sizeof f);
    return f;
}

void Clause::set_activity(float a) { std::memcpy(&extra, &a, sizeof a); }

void Clause::calcAbstraction() {
    uint32_t abs = 0;
    // Variables 3 and 35 share bit 3, so a clear bit proves a variable absent while a set bit
    // proves nothing.
    for (int i = 0; i < size(); i++) abs |= 1u << (var(lits()[i]) & 31);
    extra = abs;
}

void Clause::strengthen(Lit p) {
    Lit* ls = lits();
    const int n = size();
    int i = 0;
    while (i < n && ls[i] != p) i++;
    if (i == n) return;
    // The shift can move other literals into positions 0 and 1, and a ternary clause becomes
    // binary, so existing watches may no longer match; an attached clause has to be detached
    // beforehand.
    for (; i < n - 1; i++) ls[i] = ls[i + 1];
    // The low three bits keep the mark and the learnt flag: a learnt clause going from 3 literals
    // to 2 changes its header from 25 to 17.
    header = (header & 7u) | ((uint32_t)(n - 1) << 3);
    if (!learnt()) calcAbstraction();
}

// --- solver ------------------------------------------------------------------------

Solver::Solver()
    : var_bump_growth(1 / 0.95),
      clause_bump_growth(1 / 0.999),
      random_decision_freq(0.02),
      first_restart_conflicts(100),
      restart_growth(1.5),
      learnt_limit_factor(1.0 / 3.0),
      learnt_limit_growth(1.1),
      verbosity(0),
      starts(0),
      decisions(0),
      random_decisions(0),
      propagations(0),
      conflicts(0),
      problem_literals(0),
      learnt_literals(0),
      max_learnt_literals(0),
      kept_learnt_literals(0),
      consistent(true),
      clause_bump(1.0),
      var_bump(1.0),
      propagation_head(0),
      simplify_assigns(-1),
      simplify_props_budget(0),
      decision_heap(VarOrderLt{var_activity}),
      rng_seed(91648253.0),
      progress(0.0),
      prune_problem_clauses(true) {}

Solver::~Solver() {
    for (Clause* c : learnt_clauses) Clause::release(c);
    for (Clause* c : problem_clauses) Clause::release(c);
}

int Solver::newVar(bool, bool decision) {
    // Read before values grows, since nVars() is its size. Arrays indexed by literal get two
    // entries, those indexed by variable one.
    const int v = nVars();
    watch_lists.push();
    watch_lists.push();
    watch_dirty.push(0);
    watch_dirty.push(0);
    reason.push(nullptr);
    values.push(l_Undef);
    component_cache.push(l_Undef);
    level.push(-1);
    var_activity.push(0.0);
    marks.push(0);
    is_decision.push((char)decision);
    if (decision) decision_heap.insert(v);
    return v;
}

void Solver::setDecisionVar(int v, bool decision) {
    // Switching a variable off leaves it in the heap; pickBranchLit skips it when it comes up.
    is_decision[v] = (char)decision;
    if (decision && !decision_heap.inHeap(v)) decision_heap.insert(v);
}

bool Solver::addClause(vec<Lit>& ps) {
    if (!consistent) return false;
    if (decisionLevel() > 0) cancelUntil(0);
    // Sorting puts equal and complementary literals side by side, so comparing with the last kept
    // literal is enough.
    sort(ps);

    // Walk the sorted literals: a true literal or a complementary pair
    // satisfies the clause; false literals and repeats go.
    Lit last = lit_Undef;
    int j = 0;
    for (int i = 0; i < ps.size(); i++) {
        const Lit p = ps[i];
        if (value(p) == l_True || p == ~last) return true;
        // Dropping a false literal is sound only because level-0 values are permanent. With x
        // false, the sorted a, a, x, b becomes a, b.
        if (value(p) != l_False && p != last) ps[j++] = last = p;
    }
    ps.shrink(ps.size() - j);

    if (ps.size() == 0) {
        consistent = false;
        return false;
    }
    // A unit is not stored as a clause: it lives on as a level-0 trail entry, and a conflict while
    // propagating it refutes the whole clause set.
    if (ps.size() == 1) {
        uncheckedEnqueue(ps[0], nullptr);
        consistent = propagate() == nullptr;
        return consistent;
    }
    Clause* c = Clause::make(ps, false);
    problem_clauses.push(c);
    attachClause(*c);
    return true;
}

void Solver::attachClause(Clause& c) {
    // Filed under the negations because propagate looks up the literal that became true: the list
    // of ~c[0] is visited when c[0] turns false. The clause needs at least two literals.
    const uint32_t binary = c.size() == 2;
    watch_lists[toInt(~c[0])].push(Watch{&c, c[1], binary});
    watch_lists[toInt(~c[1])].push(Watch{&c, c[0], binary});
    if (c.learnt())
        learnt_literals += c.size();
    else
        problem_literals += c.size();
}

namespace {
// Removes c's entry from ws; the other entries keep their order.
void remove_watch(vec<Solver::Watch>& ws, const Clause* c) {
    int j = 0;
    while (j < ws.size() && ws[j].clause != c) j++;
    if (j == ws.size()) return;
    for (; j < ws.size() - 1; j++) ws[j] = ws[j + 1];
    ws.pop();
}
}  // namespace

void Solver::detachClause(Clause& c) {
    // Finds the lists through literals 0 and 1, so it must run before anything reorders or
    // shortens the clause.
    remove_watch(watch_lists[toInt(~c[0])], &c);
    remove_watch(watch_lists[toInt(~c[1])], &c);
    if (c.learnt())
        learnt_literals -= c.size();
    else
        problem_literals -= c.size();
}

void Solver::detachClauseLazy(Clause& c) {
    // The block must stay allocated until cleanWatches has run, because stale watches still read
    // this mark.
    c.set_mark(Clause::MARK_REMOVED);
    for (int k = 0; k < 2; k++) {
        const int p = toInt(~c[k]);
        if (!watch_dirty[p]) {
            watch_dirty[p] = 1;
            dirty_lits.push(toLit(p));
        }
    }
    if (c.learnt())
        learnt_literals -= c.size();
    else
        problem_literals -= c.size();
}

void Solver::cleanWatches() {
    for (const Lit p : dirty_lits) {
        vec<Watch>& ws = watch_lists[toInt(p)];
        int j = 0;
        for (int i = 0; i < ws.size(); i++)
            if (ws[i].clause->mark() != Clause::MARK_REMOVED) ws[j++] = ws[i];
        ws.shrink(ws.size() - j);
        watch_dirty[toInt(p)] = 0;
    }
    dirty_lits.clear();
}

void Solver::removeClause(Clause& c) {
    // Only the watches go; the pointer in problem_clauses or learnt_clauses is left for the caller
    // to drop.
    detachClause(c);
    Clause::release(&c);
}

bool Solver::satisfied(const Clause& c) const {
    for (int i = 0; i < c.size(); i++)
        if (value(c[i]) == l_True) return true;
    return false;
}

void Solver::removeSatisfied(vec<Clause*>& cs) {
    // Detach all at once, then clean each touched watch list in one pass: the
    // same lists as removing the clauses one by one.
    bool any = false;
    for (Clause* c : cs) {
        // Tests the current assignment, so the removal is permanent truth only at level 0.
        if (satisfied(*c)) {
            detachClauseLazy(*c);
            any = true;
        }
    }
    if (any) releaseRemoved(cs);
}

void Solver::releaseRemoved(vec<Clause*>& cs) {
    // Must come first: it reads the mark of each watched clause, which would be freed memory after
    // the loop below.
    cleanWatches();
    int j = 0;
    for (int i = 0; i < cs.size(); i++) {
        if (cs[i]->mark() == Clause::MARK_REMOVED)
            Clause::release(cs[i]);
        else
            cs[j++] = cs[i];
    }
    cs.shrink(cs.size() - j);
}

// --- assignment and propagation ------------------------------------------------

void Solver::uncheckedEnqueue(Lit p, Clause* from) {
    const int v = var(p);
    values[v] = lbool(!sign(p));
    level[v] = decisionLevel();
    // Level-0 facts never need their reason (analysis stops above level 0);
    // keeping none lets the simplifiers release any clause at level 0.
    reason[v] = decisionLevel() == 0 ? nullptr : from;
    trail.push(p);
}

Clause* Solver::propagate() {
    Clause* confl = nullptr;
    int num_props = 0;
    while (propagation_head < trail.size()) {
        const Lit p = trail[propagation_head++];
        const Lit false_lit = ~p;
        vec<Watch>& ws = watch_lists[toInt(p)];
        // i reads and j writes, compacting the list in place. The pointers stay valid because a
        // moved watch goes to the list of a literal that is not true, never to this one.
        Watch* i = ws.begin();
        Watch* j = i;
        Watch* const end = ws.end();
        // A list holding lazily detached clauses reads every clause's mark.
        const bool dirty = watch_dirty[toInt(p)];
        num_props++;
        while (i != end) {
            const Lit blocker = i->blocker;
            const lbool blocker_value = value(blocker);
            if (blocker_value == l_True) {
                *j++ = *i++;
                continue;
            }
            // In a dirty list a removed binary clause could still imply its blocker, so such
            // entries take the slower path that reads the mark.
            if (i->binary && !dirty) {
                Clause* c = i->clause;
                *j++ = *i++;
                if (blocker_value == l_False) {
                    confl = c;
                    // Abandons the rest of the queue; the remaining watches are still copied so
                    // that none is lost.
                    propagation_head = trail.size();
                    while (i != end) *j++ = *i++;
                } else {
                    uncheckedEnqueue(blocker, c);
                }
                continue;
            }
            const uint32_t binary = i->binary;
            Clause& c = *i->clause;
            if (c.mark() == Clause::MARK_REMOVED) {  // lazily detached: drop the entry
                i++;
                continue;
            }
            Lit* lits = c.lits();
            // Puts the false literal at 1, so that an implied literal ends up at 0, where locked
            // expects it.
            if (lits[0] == false_lit) {
                lits[0] = lits[1];
                lits[1] = false_lit;
            }
            const Lit first = lits[0];
            i++;
            if (value(first) == l_True) {
                *j++ = Watch{&c, first, binary};
                continue;
            }
            const int n = c.size();
            int k = 2;
            while (k < n && value(lits[k]) == l_False) k++;
            // The watch moves to a literal that is not false. For ~p, a, b, c with only b false
            // besides ~p, the order becomes a, c, b, ~p, and the entry leaves this list.
            if (k < n) {
                lits[1] = lits[k];
                lits[k] = false_lit;
                watch_lists[toInt(~lits[1])].push(Watch{&c, first, binary});
                continue;
            }
            *j++ = Watch{&c, first, binary};
            if (value(first) == l_False) {
                confl = &c;
                propagation_head = trail.size();
                while (i != end) *j++ = *i++;
            } else {
                uncheckedEnqueue(first, &c);
            }
        }
        ws.shrink((int)(i - j));
    }
    propagations += num_props;
    simplify_props_budget -= num_props;
    return confl;
}

void Solver::cancelUntil(int lvl) {
    if (decisionLevel() <= lvl) return;
    // The trail length when level lvl + 1 was opened. With level starts 2 and 5, going back to
    // level 1 undoes positions 5 and up, to level 0 positions 2 and up.
    const int stop = level_starts[lvl];
    for (int c = trail.size() - 1; c >= stop; c--) {
        const int x = var(trail[c]);
        component_cache[x] = values[x];
        values[x] = l_Undef;
        // pickBranchLit takes variables out of the heap, so an unassigned one must return or it
        // could never be decided again.
        if (is_decision[x] && !decision_heap.inHeap(x)) decision_heap.insert(x);
    }
    propagation_head = stop;
    trail.shrink(trail.size() - stop);
    level_starts.shrink(level_starts.size() - lvl);
}

// --- decisions ----------------------------------------------------------------------

double Solver::random_step(double& seed) {
    // A multiplicative generator modulo 2147483647. Products stay below 2^53, so the double
    // arithmetic is exact; a zero seed would stay zero forever.
    seed *= 1389796;
    const int q = (int)(seed / 2147483647);
    seed -= (double)q * 2147483647;
    return seed / 2147483647;
}

Lit Solver::pickBranchLit(int polarity_mode, double random_freq) {
    int next = var_Undef;
    if (random_step(rng_seed) < random_freq && !decision_heap.empty()) {
        // The pick stays in the heap and may already be assigned; the loop below then falls back
        // to the activity order.
        next = decision_heap[(int)(random_step(rng_seed) * decision_heap.size())];
        if (values[next] == l_Undef && is_decision[next]) random_decisions++;
    }
    while (next == var_Undef || values[next] != l_Undef || !is_decision[next]) {
        if (decision_heap.empty()) return lit_Undef;
        next = decision_heap.removeMin();
    }
    // The last value held wins over polarity_mode; a sign of true makes the literal negative.
    const lbool cached = component_cache[next];
    if (cached != l_Undef) return Lit(next, cached == l_False);
    return Lit(next, polarity_mode != 0);
}

void Solver::reset_component_cache() {
    for (int v = 0; v < nVars(); v++) component_cache[v] = l_Undef;
}

}  // namespace qorv::bv::zsolver::mini
