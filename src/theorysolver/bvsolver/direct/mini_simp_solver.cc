// The simplifier of the embedded solver: occurrence lists, subsumption and
// strengthening, variable elimination, bringing variables back, model
// extension, and the solve that runs them.
#include "theorysolver/bvsolver/direct/mini_simp_solver.h"

#include <cstdio>


namespace qorv::bv::zsolver::mini {

SimpSolver::SimpSolver() : elim_heap(ElimLt{literal_counts}) {
    prune_problem_clauses = false;  // the simplifier cleans problem clauses instead
    const Lit none = lit_Undef;
    // One clause object reused for every assigned literal that backwardSubsumptionCheck tries as a
    // unit. It is in no clause list, so the destructor releases it separately.
    unit_probe = Clause::make(&none, 1, false);
}

// The saved clauses are copies owned by elim_table; remember empties a variable's list when it
// takes them over, so none is released twice.
SimpSolver::~SimpSolver() {
    Clause::release(unit_probe);
    for (ElimData& e : elim_table)
        for (Clause* c : e.saved_clauses) Clause::release(c);
}

// literal_counts gets two entries, one per polarity. They must exist before the heap insert,
// because the heap orders variables by these counts.
int SimpSolver::newVar(bool polarity, bool decision) {
    const int v = Solver::newVar(polarity, decision);
    literal_counts.push(0);
    literal_counts.push(0);
    occurrences.push();
    frozen.push(0);
    touched_vars.push(0);
    elim_table.push();
    elim_heap.insert(v);
    return v;
}

void SimpSolver::updateElimHeap(int v) {
    if (!isEliminated(v)) elim_heap.update(v);
}

// Keeps v from being eliminated. If it already is, its clauses are gone from the problem and have
// to be brought back first. A frozen variable may stay in the heap; eliminate skips it when
// popped.
void SimpSolver::freeze(int v) {
    frozen[v] = 1;
    if (isEliminated(v))
        remember(v);
    else
        elim_heap.update(v);
}

// Eliminated variables are brought back before the clause is stored, since a clause over one would
// miss the clauses its elimination removed.
bool SimpSolver::addClause(vec<Lit>& ps) {
    for (const Lit p : ps)
        if (isEliminated(var(p))) remember(var(p));
    const int before = nClauses();
    if (!Solver::addClause(ps)) return false;
    // The base class may store no clause at all, so only a count that grew by one is indexed. The
    // literals are read from the stored clause, not from ps, so the counts match what removeClause
    // will later subtract.
    if (nClauses() == before + 1) {
        Clause* c = problem_clauses.last();
        subsume_queue.push(c);
        for (int i = 0; i < c->size(); i++) {
            const Lit p = (*c)[i];
            occurrences[var(p)].push(c);
            literal_counts[toInt(p)]++;
            touched_vars[var(p)] = 1;
            if (elim_heap.inHeap(var(p))) elim_heap.increase(var(p));
        }
    }
    return true;
}

// Counts drop at once, but the occurrence lists still point to c. Readers call cleanOcc first or
// check the mark.
void SimpSolver::removeClause(Clause& c) {
    for (int i = 0; i < c.size(); i++) {
        literal_counts[toInt(c[i])]--;
        updateElimHeap(var(c[i]));
    }
    detachClauseLazy(c);
}

void SimpSolver::cleanOcc(int v) {
    vec<Clause*>& cs = occurrences[v];
    int j = 0;
    for (int i = 0; i < cs.size(); i++)
        if (cs[i]->mark() != Clause::MARK_REMOVED) cs[j++] = cs[i];
    cs.shrink(cs.size() - j);
}

namespace {
// c's entry in ws (it must be there).
Solver::Watch& watch_of(vec<Solver::Watch>& ws, const Clause* c) {
    int k = 0;
    while (ws[k].clause != c) k++;
    return ws[k];
}
}  // namespace

// Removes l from c and repairs watches, occurrences and counts. A clause of two literals leaves
// the problem and its last literal becomes an assignment. False means the problem is now
// unsatisfiable.
bool SimpSolver::strengthenClause(Clause& c, Lit l) {
    // Queued again because a shorter clause may subsume clauses it did not before.
    subsume_queue.push(&c);
    bool removed = false;
    if (c.size() == 2) {
        // Must come before strengthen: removeClause lowers the counts of both literals, l
        // included, which is why the count of l is not lowered again further down.
        removeClause(c);
        c.strengthen(l);
        removed = true;
    } else {
        // Clauses are watched through their first two literals, in the lists of the negations. If
        // l was one of them, its entry goes and the literal that moved up gets one: (a b d)
        // without a becomes (b d), other is b, and d is the newly watched literal.
        if (c[0] == l || c[1] == l) {
            const Lit other = c[0] == l ? c[1] : c[0];
            vec<Watch>& ws = watch_lists[toInt(~l)];
            int k = &watch_of(ws, &c) - ws.begin();
            for (; k < ws.size() - 1; k++) ws[k] = ws[k + 1];
            ws.pop();
            c.strengthen(l);
            const Lit fresh = c[0] != other ? c[0] : c[1];
            watch_lists[toInt(~fresh)].push(Watch{&c, other, 0});
        } else {
            c.strengthen(l);
        }
        problem_literals--;
        // A blocker must stay a literal of the clause, and l may have been one.
        // A clause now binary is read no more when propagating.
        const uint32_t binary = c.size() == 2;
        watch_of(watch_lists[toInt(~c[0])], &c) = Watch{&c, c[1], binary};
        watch_of(watch_lists[toInt(~c[1])], &c) = Watch{&c, c[0], binary};
    }

    // Taken out at once, not lazily: c no longer names l, so cleanUpClauses could not find this
    // list through c. Callers walking this list must allow for the entries moving down.
    vec<Clause*>& occ = occurrences[var(l)];
    int k = 0;
    while (occ[k] != &c) k++;
    for (; k < occ.size() - 1; k++) occ[k] = occ[k + 1];
    occ.pop();
    if (!removed) literal_counts[toInt(l)]--;
    updateElimHeap(var(l));

    // Only a former binary clause gets here with one literal. It is assigned and propagated right
    // away; a false value or a conflict makes the problem inconsistent for good.
    if (c.size() != 1) return true;
    const Lit u = c[0];
    if (value(u) == l_False) {
        consistent = false;
        return false;
    }
    if (value(u) == l_Undef) uncheckedEnqueue(u, nullptr);
    if (propagate() != nullptr) {
        consistent = false;
        return false;
    }
    return true;
}

// Builds the resolvent of p and q on v in out, or answers false if it would be a tautology. (v a
// b) and (~v b c) give (c a b), with the shared b once; (v a) and (~v ~a) give false, and out is
// then not to be used.
bool SimpSolver::merge(const Clause& p, const Clause& q, int v, vec<Lit>& out) {
    resolvent_trials++;
    out.clear();
    const bool p_small = p.size() < q.size() ? true : false;
    const Clause& small = p_small ? p : q;
    const Clause& big = p_small ? q : p;
    for (int i = 0; i < small.size(); i++) {
        const Lit x = small[i];
        if (var(x) == v) continue;
        bool in_big = false;
        for (int j = 0; j < big.size(); j++) {
            if (var(big[j]) != var(x)) continue;
            if (big[j] == ~x) return false;
            in_big = true;
            break;
        }
        if (!in_big) out.push(x);
    }
    for (int j = 0; j < big.size(); j++)
        if (var(big[j]) != v) out.push(big[j]);
    return true;
}

// The same test without building the clause, used by eliminateVar to count resolvents before it
// changes anything.
bool SimpSolver::merge(const Clause& p, const Clause& q, int v) {
    resolvent_trials++;
    const bool p_small = p.size() < q.size();
    const Clause& small = p_small ? p : q;
    const Clause& big = p_small ? q : p;
    for (int i = 0; i < small.size(); i++) {
        const Lit x = small[i];
        if (var(x) == v) continue;
        for (int j = 0; j < big.size(); j++)
            if (big[j] == ~x) return false;
    }
    return true;
}

namespace {
// lit_Error: no relation; lit_Undef: c subsumes d; a literal r: d can lose ~r.
Lit subsumes(const Clause& c, const Clause& d) {
    // Cheap rejection first: a longer clause cannot subsume a shorter one, and an abstraction bit
    // of c that d lacks rules d out without comparing literals.
    if (d.size() < c.size() || (c.abstraction() & ~d.abstraction()) != 0) return lit_Error;
    Lit r = lit_Undef;
    for (int i = 0; i < c.size(); i++) {
        const Lit x = c[i];
        bool accepted = false;
        for (int j = 0; j < d.size() && !accepted; j++) {
            if (d[j] == x) {
                accepted = true;
            } else if (r == lit_Undef && d[j] == ~x) {
                // One flipped literal is allowed, a second is not. For c = (a b) and d = (a ~b e),
                // r is b and d can shrink to (a e); for d = (~a ~b e) the answer is lit_Error.
                r = x;
                accepted = true;
            }
        }
        if (!accepted) return lit_Error;
    }
    return r;
}
}  // namespace

// Uses each queued clause to remove clauses it subsumes and to shorten those it nearly subsumes.
// Once the queue is empty, assigned literals are fed in as unit clauses, which deletes satisfied
// clauses and strips false literals. False is returned only for a contradiction; running out of
// time still gives true.
bool SimpSolver::backwardSubsumptionCheck(bool verbose) {
    int cnt = 0, subsumed = 0, deleted = 0, checks = 0;
    while (subsume_head < subsume_queue.size() || units_checked < nAssigns()) {
        if (subsume_head == subsume_queue.size()) {
            subsume_queue.clear();
            subsume_head = 0;
            (*unit_probe)[0] = trail[units_checked++];
            // subsumes reads the abstraction, so it has to follow the literal just written into
            // the probe.
            unit_probe->calcAbstraction();
            subsume_queue.push(unit_probe);
        }
        Clause& c = *subsume_queue[subsume_head++];
        // The queue can be emptied here although c is still in use, because c refers to the clause
        // and not to its slot. Clauses strengthened below then start a new queue.
        if (subsume_head == subsume_queue.size()) {
            subsume_queue.clear();
            subsume_head = 0;
        }
        if (c.mark() != Clause::MARK_NONE) continue;
        // Out of time: the rest of the queue stays unchecked (it may hold
        // clauses released before the next check).
        if (++checks % DEADLINE_CHECK_CLAUSES == 0 && past_deadline()) {
            subsume_queue.clear();
            subsume_head = 0;
            break;
        }

        if (verbose && verbosity >= 2 && cnt++ % 1000 == 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "subsumption left: %10d (%10d subsumed, %10d deleted literals)\r",
                         subsume_queue.size() - subsume_head, subsumed, deleted);
            std::fflush(stderr);
        }

        // A clause that c subsumes or strengthens contains every variable of c, so scanning one
        // occurrence list is enough, and the shortest is the cheapest.
        int best = var(c[0]);
        for (int i = 1; i < c.size(); i++)
            if (occurrences[var(c[i])].size() < occurrences[best].size()) best = var(c[i]);
        cleanOcc(best);
        vec<Clause*>& cs = occurrences[best];
        for (int j = 0; j < cs.size() && c.mark() == Clause::MARK_NONE; j++) {
            Clause& d = *cs[j];
            if (d.mark() != Clause::MARK_NONE || &d == &c) continue;
            const Lit r = subsumes(c, d);
            if (r == lit_Undef) {
                subsumed++;
                removeClause(d);
            } else if (r != lit_Error) {
                deleted++;
                // r is the literal as it stands in c, so d loses the opposite one.
                if (!strengthenClause(d, ~r)) return false;
                if (var(r) == best) j--;  // d has left this list
            }
        }
    }
    return true;
}

// Replaces the clauses of v by their resolvents on v, provided there are not too many. True also
// covers a variable left alone; false means that a contradiction turned up.
bool SimpSolver::eliminateVar(int v) {
    // Needed before the size of the list serves as the limit, since removed clauses would inflate
    // it.
    cleanOcc(v);
    if (value(v) != l_Undef) return true;
    const vec<Clause*>& cls = occurrences[v];
    pos_scratch.clear();
    neg_scratch.clear();
    for (Clause* c : cls) {
        bool positive = false;
        for (int i = 0; i < c->size(); i++)
            if ((*c)[i] == Lit(v)) positive = true;
        (positive ? pos_scratch : neg_scratch).push(c);
    }

    // Count the resolvents first; give up as soon as there are too many.
    int cnt = 0;
    // With 3 positive and 2 negative clauses and elim_growth 0, five resolvents are accepted and
    // the sixth stops the attempt. Nothing has been changed up to here, so returning is enough.
    for (Clause* p : pos_scratch)
        for (Clause* n : neg_scratch)
            if (merge(*p, *n, v) && ++cnt > cls.size() + elim_growth) return true;

    // The search no longer branches on v. The order is set before the clauses go, so that
    // updateElimHeap, called by removeClause, sees v as eliminated. The log entry repeats the
    // number to let extendModel recognise entries that became stale.
    is_decision[v] = 0;
    elim_table[v].order = next_elim_order++;
    elimination_log.push(Eliminated{v, elim_table[v].order});
    for (Clause* c : cls) {
        // A copy is kept, as the clause itself is released in a later cleanup. extendModel needs
        // it to give v a value, and remember to bring v back.
        elim_table[v].saved_clauses.push(Clause::make(c->lits(), c->size(), false));
        removeClause(*c);
    }
    // The clauses in the two lists are already removed but not yet released, so their literals can
    // still be read here.
    for (Clause* p : pos_scratch)
        for (Clause* n : neg_scratch)
            if (merge(*p, *n, v, resolvent) && !addClause(resolvent)) return false;
    return backwardSubsumptionCheck(false);
}

// Alternates subsumption and elimination until neither has work left or the time is up. Running
// out of time is no failure: the problem stays equisatisfiable after each completed elimination,
// and the cleanup below still runs.
bool SimpSolver::eliminate() {
    if (!consistent) return false;
    while (subsume_head < subsume_queue.size() || !elim_heap.empty()) {
        if (!backwardSubsumptionCheck(true)) return false;
        for (int popped = 0; !elim_heap.empty(); popped++) {
            // Out of time: the other candidates wait for the next call.
            if (popped % DEADLINE_CHECK_CLAUSES == 0 && past_deadline()) break;
            if (verbosity >= 2 && popped % 100 == 0) {
                std::fflush(stdout);
                std::fprintf(stderr, "elimination left: %10d\r", elim_heap.size());
                std::fflush(stderr);
            }
            const int v = elim_heap.removeMin();
            if (!frozen[v] && !isEliminated(v) && !eliminateVar(v)) return false;
        }
        if (past_deadline()) break;
        // New resolvents touched the variables they contain. Their clauses are queued for the next
        // round, which keeps the outer loop going.
        gatherTouchedClauses();
    }
    cleanUpClauses();
    // Variables assigned or eliminated meanwhile must not be offered to the search as decisions.
    decision_heap.filter([this](int x) { return values[x] == l_Undef && is_decision[x]; });
    return true;
}

// The temporary mark keeps a clause from entering twice: (a b) with both variables touched is
// queued once.
void SimpSolver::gatherTouchedClauses() {
    const int first = subsume_queue.size();
    for (int v = 0; v < nVars(); v++) {
        if (!touched_vars[v]) continue;
        cleanOcc(v);
        for (Clause* c : occurrences[v]) {
            if (c->mark() != Clause::MARK_NONE) continue;
            subsume_queue.push(c);
            c->set_mark(Clause::MARK_QUEUED);
        }
        touched_vars[v] = 0;
    }
    // The marks must be cleared again, since backwardSubsumptionCheck skips clauses that carry
    // one.
    for (int i = first; i < subsume_queue.size(); i++) subsume_queue[i]->set_mark(Clause::MARK_NONE);
}

void SimpSolver::cleanUpClauses() {
    // Each variable once: marks is all 0 between operations.
    vec<int>& vars = clean_vars;
    vars.clear();
    for (const Clause* c : problem_clauses) {
        if (c->mark() != Clause::MARK_REMOVED) continue;
        for (int i = 0; i < c->size(); i++) {
            const int v = var((*c)[i]);
            if (!marks[v]) {
                marks[v] = 1;
                vars.push(v);
            }
        }
    }
    // The occurrence lists drop their pointers before releaseRemoved handles the clauses; in the
    // other order cleanOcc would read the marks of released clauses.
    for (const int v : vars) {
        cleanOcc(v);
        marks[v] = 0;
    }
    releaseRemoved(problem_clauses);
}

void SimpSolver::remember(int v) {
    // Bring back v and, transitively, every eliminated variable its saved
    // clauses mention; then add those clauses again.
    remember_stack.clear();
    remember_clauses.clear();
    remember_stack.push(v);
    while (remember_stack.size() > 0) {
        const int u = remember_stack.last();
        remember_stack.pop();
        // A variable can be on the stack several times; after its first turn it is no longer
        // eliminated and is skipped.
        if (!isEliminated(u)) continue;
        // Cleared before any clause is added again, so that addClause finds these variables
        // present and does not call remember in turn.
        elim_table[u].order = 0;
        setDecisionVar(u, true);
        elim_heap.update(u);
        vec<Clause*>& saved = elim_table[u].saved_clauses;
        for (Clause* c : saved) {
            remember_clauses.push(c);
            for (int i = 0; i < c->size(); i++)
                if (isEliminated(var((*c)[i]))) remember_stack.push(var((*c)[i]));
        }
        // The pointers now belong to remember_clauses, which releases them after adding.
        saved.clear();
    }
    vec<Lit> lits;
    // Starts only when the stack is empty. By then no literal in these clauses is eliminated, so
    // the shared remember_clauses is not refilled while it is being walked.
    for (Clause* c : remember_clauses) {
        lits.clear();
        for (int i = 0; i < c->size(); i++) lits.push((*c)[i]);
        reintroduced_clauses++;
        addClause(lits);  // an unsatisfiable set shows in `consistent`
        Clause::release(c);
    }
    remember_clauses.clear();
}

// Gives the eliminated variables values that satisfy their saved clauses. A saved clause may
// mention variables eliminated later than its own, so those must have their values first.
void SimpSolver::extendModel() {
    // Most recently eliminated first. An entry whose variable came back (or
    // was eliminated again under a newer number) is stale and goes.
    int j = elimination_log.size();
    for (int i = elimination_log.size() - 1; i >= 0; i--) {
        const int v = elimination_log[i].var;
        if (elim_table[v].order != elimination_log[i].order) continue;
        elimination_log[--j] = elimination_log[i];
        for (const Clause* c : elim_table[v].saved_clauses) {
            Lit own = lit_Undef;
            bool forcing = true;
            for (int k = 0; k < c->size() && forcing; k++) {
                const Lit p = (*c)[k];
                if (var(p) == v)
                    own = p;
                else if ((model[var(p)] ^ sign(p)) != l_False)
                    forcing = false;
            }
            if (forcing && own != lit_Undef) {
                // All other literals of the clause are false, so v must make its own literal true:
                // v gives true, ~v gives false. The first such clause decides, because another
                // forcing the opposite would mean that their resolvent is false in the model.
                model[v] = lbool(!sign(own));
                break;
            }
        }
        // No saved clause depends on v here, so an undefined value can be chosen freely.
        if (model[v] == l_Undef) model[v] = l_True;
    }
    // Keep the live entries, in their order, at the front.
    const int live = elimination_log.size() - j;
    // Live entries were gathered at the back: with 5 entries of which 2 are live, j is 3, entries
    // 3 and 4 move to 0 and 1, and the last 3 are cut off.
    for (int k = 0; k < live; k++) elimination_log[k] = elimination_log[j + k];
    elimination_log.shrink(elimination_log.size() - live);
}

// Brings back and freezes what the assumptions mention, simplifies if asked, searches, and
// completes the model. Old results are cleared first, so an already inconsistent problem returns
// with an empty conflict.
lbool SimpSolver::solve(const vec<Lit>& assumps, int time_limit, int conflict_limit, bool simplify) {
    model.clear();
    conflict.clear();
    if (!consistent) return l_False;
    cancelUntil(0);

    // An assumption over an eliminated variable would not see the clauses
    // its elimination removed: bring it back, with or without simplifying.
    frozen_for_solve.clear();
    for (const Lit p : assumps) {
        const int v = var(p);
        if (isEliminated(v)) remember(v);
        // Only variables frozen here are recorded, so the caller's own frozen variables stay
        // frozen afterwards and a repeated assumption is recorded once.
        if (simplify && !frozen[v]) {
            freeze(v);
            frozen_for_solve.push(v);
        }
    }
    // The deadline covers the elimination too.
    const double deadline = deadline_after(time_limit);
    search_deadline = deadline;
    lbool result = l_True;
    if (simplify) result = eliminate() ? l_Undef : l_False;
    search_deadline = 0;
    // The search gets the same deadline, so time spent on elimination is taken from its share.
    if (result != l_False) result = Solver::solve_until(assumps, deadline, conflict_limit);
    if (result == l_True) extendModel();
    // Reached for every result of the elimination and the search, so the temporary freezing does
    // not leak into later solves.
    for (const int v : frozen_for_solve) unfreeze(v);
    return result;
}

}  // namespace qorv::bv::zsolver::mini
