/*
 * Implements the core of a SAT solver: it stores clauses, propagates their consequences and picks
 * the next literal to try. A new clause is sorted and reduced, then either attached to two watch
 * lists or, if it is unit, enqueued and propagated at once. Enqueued literals sit on the trail;
 * propagate() consumes them from prop_head and returns a conflicting clause or null, and
 * cancelUntil() takes them back. Once consistent turns false, addClause refuses further clauses.
 * With proof_mode nonzero, false literals and unit clauses are kept so that proofs can refer to
 * them.
 */
#include "engine/solver.h"

#include "engine/sort.h"
#include "proof/inference_rule.h"

namespace qorv {

// Decay factors are stored as inverses, so 1 / 0.95 gives a multiplier of about 1.053. Both proof
// pointers start null, which the destructor tests before releasing them.
Solver::Solver()
    : var_decay_factor(1 / 0.95),
      clause_decay_factor(1 / 0.999),
      random_decision_freq(0.02),
      restart_first_conflicts(100),
      restart_growth(1.5),
      learnt_size_factor(1.0 / 3.0),
      learnt_size_growth(1.1),
      expensive_ccmin(true),
      polarity_mode(1),
      verbosity(0),
      num_restarts(0),
      num_decisions(0),
      num_random_decisions(0),
      num_propagations(0),
      num_conflicts(0),
      num_problem_literals(0),
      num_learnt_literals(0),
      num_literals_before_min(0),
      num_literals_after_min(0),
      consistent(true),
      clause_bump(1.0),
      var_bump(1.0),
      prop_head(0),
      simp_assigns(-1),
      simp_props(0),
      decision_heap(VarOrderLt(var_activity)),
      random_seed(91648253),
      progress_estimate(0),
      simplify_problem_clauses(true),
      next_clause_id(0),
      proof_mode(0),
      last_learnt_proof(nullptr),
      unsat_proof(nullptr),
      agility(0),
      agility_decay(0.9999) {}

// Drops one reference per list entry. A clause added here goes into either clauses or
// unwatched_clauses, not both, so it is not released twice.
Solver::~Solver() {
    for (Clause* c : learnt_clauses) clause_unref(c);
    for (Clause* c : clauses) clause_unref(c);
    for (Clause* c : unwatched_clauses) clause_unref(c);
    if (unsat_proof != nullptr) unsat_proof->unref();
    if (last_learnt_proof != nullptr) last_learnt_proof->unref();
    for (proof::InferenceRule* r : clause_proofs)
        if (r != nullptr) r->unref();
}

int Solver::newVar(bool polarity, bool decision) {
    const int v = nVars();
    // One watch list per literal, hence two per variable. The per-variable arrays below must grow
    // in step, since they share the index v.
    watches.push();
    watches.push();
    reason.push(nullptr);
    assignment.push(l_Undef);
    saved_phase.push(l_Undef);
    var_level.push(-1);
    var_activity.push(0.0);
    seen.push(0);
    user_polarity.push((char)polarity);
    is_decision.push((char)decision);
    trail_pos.push(-1);
    // Inserted last because the heap orders by var_activity, whose entry for v must already exist.
    if (decision) decision_heap.insert(v);
    return v;
}

void Solver::setDecisionVar(int v, bool decision) {
    is_decision[v] = (char)decision;
    // Turning a variable off leaves it in the heap; pickBranchLit discards it when it surfaces.
    if (decision && !decision_heap.inHeap(v)) decision_heap.insert(v);
}

bool Solver::addClause(vec<Lit>& ps) {
    Clause* ignored = nullptr;
    return addClause(ps, ignored, true);
}

// Returns false once the clause set is known to be inconsistent. When the clause is found
// redundant, the result is true and out is left untouched. Literal values are read without regard
// to their level, so these simplifications are permanent only at decision level 0.
bool Solver::addClause(vec<Lit>& ps, Clause*& out, bool drop_false) {
    if (!consistent) return false;
    // Sorting puts equal and complementary literals side by side, so comparing with prev alone
    // finds both.
    sort(ps);
    const bool keep_false = proof_mode != 0 || !drop_false;

    // Drop repeats (and false literals unless kept); a true literal or a
    // complementary pair makes the clause redundant.
    Lit prev = lit_Undef;
    int j = 0;
    for (int i = 0; i < ps.size(); i++) {
        const Lit l = ps[i];
        if (value(l) == l_True || l == ~prev) return true;
        const bool keep = l != prev && (keep_false || value(l) != l_False);
        if (keep) ps[j++] = l;
        // When false literals are dropped, prev stays at the last kept literal.
        if (keep_false || keep) prev = l;
    }
    ps.shrink(ps.size() - j);

    if (ps.size() == 0) {
        consistent = false;
        return false;
    }

    Clause* confl = nullptr;
    if (ps.size() == 1) {
        const Lit p = ps[0];
        if (proof_mode != 0) {
            Clause* c = Clause_new(next_clause_id++, ps, false, false);
            out = c;
            unwatched_clauses.push(c);
            // A unit that is already false is its own conflict, so nothing is propagated.
            if (value(p) == l_False) {
                confl = c;
            } else {
                uncheckedEnqueue(p, c);
                confl = propagate();
            }
        } else {
            if (!simplify_problem_clauses) {
                Clause* c = Clause_new(next_clause_id++, ps, false, false);
                out = c;
                unwatched_clauses.push(c);
            }
            // A unit that is already false (false literals kept) is a
            // conflict; it must not be enqueued over the assignment.
            if (value(p) == l_False) {
                consistent = false;
                return false;
            }
            uncheckedEnqueue(p, nullptr);
            confl = propagate();
        }
        consistent = confl == nullptr;
    } else if (!addLongClause(ps, out, keep_false, confl)) {
        // The failing path has already stored the proofs, so the common tail below is skipped.
        return false;
    }

    if (proof_mode == 0) return consistent;
    store_hyp_proof(out);
    if (consistent) return true;
    build_toplevel_conflict_proof(confl);
    return false;
}

// Adds a clause of two or more literals. False when every literal is false
// (the clause is kept unattached and the solver is inconsistent); otherwise
// true, with confl set when the clause was unit and propagation failed.
bool Solver::addLongClause(vec<Lit>& ps, Clause*& out, bool keep_false, Clause*& confl) {
    bool unit = false;
    if (keep_false) {
        // Bring non-false literals to the two watch positions.
        for (int k = 0; k < 2; k++) {
            // With values [F, F, U, U], k = 0 swaps positions 0 and 2 to give [U, F, F, U], then k
            // = 1 swaps positions 1 and 3 to give [U, U, F, F].
            if (value(ps[k]) != l_False) continue;
            for (int m = k + 1; m < ps.size(); m++) {
                if (value(ps[m]) != l_False) {
                    const Lit tmp = ps[k];
                    ps[k] = ps[m];
                    ps[m] = tmp;
                    break;
                }
            }
        }
        if (value(ps[0]) == l_False && value(ps[1]) == l_False) {
            Clause* c = Clause_new(next_clause_id++, ps, false, false);
            out = c;
            clauses.push(c);
            if (proof_mode != 0) {
                store_hyp_proof(c);
                build_toplevel_conflict_proof(c);
            }
            consistent = false;
            return false;
        }
        if (value(ps[0]) == l_False) {
            const Lit tmp = ps[0];
            ps[0] = ps[1];
            ps[1] = tmp;
            unit = true;
        } else if (value(ps[1]) == l_False) {
            unit = true;
        }
    }
    Clause* c = Clause_new(next_clause_id++, ps, false, false);
    out = c;
    if (unit) {
        // A unit clause gets no watches; it is kept here because it serves as the reason for its
        // literal.
        unwatched_clauses.push(c);
        uncheckedEnqueue(c->lits()[0], c);
        confl = propagate();
        consistent = confl == nullptr;
    } else {
        clauses.push(c);
        attachClause(*c);
    }
    return true;
}

void Solver::attachClause(Clause& c) {
    const bool binary = c.size() == 2;
    // Lists are indexed by the literal whose becoming true falsifies the watched one, so
    // propagate() can look up watches[p] directly. The blocker stored is the other watched
    // literal.
    watches[toInt(~c[0])].push(Watch(c[1], &c, binary));
    watches[toInt(~c[1])].push(Watch(c[0], &c, binary));
    count_literals(c, true);
}

void Solver::count_literals(const Clause& c, bool add) {
    uint64_t& count = c.learnt() ? num_learnt_literals : num_problem_literals;
    if (add)
        count += c.size();
    else
        count -= c.size();
}

// Removes the first watch of c from ws, keeping the order of the others.
static void remove_watch(vec<Solver::Watch>& ws, const Clause* c) {
    int j = 0;
    for (; j < ws.size() && ws[j].clause != c; j++) {
    }
    if (j == ws.size()) return;
    for (; j < ws.size() - 1; j++) ws[j] = ws[j + 1];
    ws.pop();
}

// Relies on the watched literals being at positions 0 and 1, an order that propagate() maintains.
void Solver::detachClause(Clause& c) {
    remove_watch(watches[toInt(~c[0])], &c);
    remove_watch(watches[toInt(~c[1])], &c);
    count_literals(c, false);
}

// Outside a batch this scans both watch lists at once. Inside one, the clause is only marked and
// queued, yet its literals leave the count immediately. The proof is deleted before the reference
// is dropped because that call takes the clause.
void Solver::removeClause(Clause& c) {
    if (removal_batch) {
        // The watches go at end_clause_removal; the block lives until then.
        for (int k = 0; k < 2; k++) {
            const int list = toInt(~c[k]);
            if (!removal_list_dirty[list]) {
                removal_list_dirty[list] = 1;
                removal_lists.push(list);
            }
        }
        c.size_and_flags |= CLAUSE_MARK2;
        removal_pending.push(&c);
        count_literals(c, false);
    } else {
        detachClause(c);
    }
    if (proof_mode != 0) delete_proof(&c);
    if (!removal_batch) clause_unref(&c);
}

void Solver::begin_clause_removal() {
    removal_batch = true;
    // Covers lists of variables added since the last batch. Variables created during a batch would
    // have no flag here.
    removal_list_dirty.growTo(watches.size(), 0);
}

// Filters each touched list once, however many clauses left it. Filtering must precede the unrefs,
// since it reads the mark through the clause pointer.
void Solver::end_clause_removal() {
    removal_batch = false;
    for (const int list : removal_lists) {
        vec<Watch>& ws = watches[list];
        int j = 0;
        for (int i = 0; i < ws.size(); i++)
            if (!(ws[i].clause->size_and_flags & CLAUSE_MARK2)) ws[j++] = ws[i];
        ws.shrink(ws.size() - j);
        removal_list_dirty[list] = 0;
    }
    removal_lists.clear();
    for (Clause* c : removal_pending) {
        // Cleared while the batch's reference still keeps the clause alive.
        c->size_and_flags &= ~CLAUSE_MARK2;
        clause_unref(c);
    }
    removal_pending.clear();
}

bool Solver::satisfied(const Clause& c) const {
    for (int i = 0; i < c.size(); i++)
        if (value(c[i]) == l_True) return true;
    return false;
}

// Fails only if p is already false. If p is already true, its earlier reason stays and from is
// ignored.
bool Solver::enqueue(Lit p, Clause* from) {
    const lbool v = value(p);
    if (v == l_False) return false;
    if (v == l_Undef) uncheckedEnqueue(p, from);
    return true;
}

// Visits the watches of each newly true literal, with i reading and j writing so that kept watches
// are compacted in place. On return, a clause that implied a literal has that literal at position
// 0. Returns the conflicting clause, or null when the trail is exhausted.
Clause* Solver::propagate() {
    Clause* confl = nullptr;
    int num_props = 0;
    // Propagation creates no variables: the assignment stays in place.
    const lbool* const assigns = assignment.data();
    auto val = [assigns](Lit l) { return assigns[var(l)] ^ sign(l); };
    while (prop_head < trail.size()) {
        const Lit p = trail[prop_head++];
        const Lit false_lit = ~p;
        vec<Watch>& ws = watches[toInt(p)];
        Watch* i = ws.begin();
        Watch* j = i;
        Watch* const end = ws.end();
        num_props++;
        while (i != end) {
            // A true blocker satisfies the clause without touching it.
            const Lit blocker = i->blocker;
            const lbool bval = val(blocker);
            if (bval == l_True) {
                *j++ = *i++;
                continue;
            }
            Clause& c = *i->clause;
            Lit* lits = c.lits();
            Lit first = blocker;
            lbool fval = bval;
            if (i->binary) {
                // The blocker is the other literal: the clause is unit or
                // conflicting. Literal 0 becomes the blocker, as the swap
                // below would make it, without reading the clause.
                lits[0] = blocker;
                lits[1] = false_lit;
            } else {
                if (lits[0] == false_lit) {
                    lits[0] = lits[1];
                    lits[1] = false_lit;
                }
                first = lits[0];
                fval = val(first);
                if (fval == l_True) {
                    *j++ = Watch(first, &c, false);
                    i++;
                    continue;
                }
                const int size = c.size();
                bool moved = false;
                for (int k = 2; k < size; k++) {
                    if (val(lits[k]) != l_False) {
                        lits[1] = lits[k];
                        lits[k] = false_lit;
                        // The new watch is not false while false_lit is, so this push goes to a
                        // different list and cannot invalidate i, j or end.
                        watches[toInt(~lits[1])].push(Watch(lits[1], &c, false));
                        moved = true;
                        break;
                    }
                }
                if (moved) {
                    i++;
                    continue;
                }
            }
            // Unit or conflicting: the watch stays.
            *j++ = *i++;
            if (fval == l_False) {
                confl = &c;
                // Ends the outer loop; the remaining watches are still copied so that none are
                // lost.
                prop_head = trail.size();
                while (i != end) *j++ = *i++;
            } else {
                uncheckedEnqueue(first, &c);
            }
        }
        // Here i equals end, so i - j is the number of watches that moved: 5 read and 3 kept drops
        // 2.
        ws.shrink((int)(i - j));
    }
    num_propagations += num_props;
    simp_props -= num_props;
    return confl;
}

void Solver::cancelUntil(int level) {
    if (decisionLevel() <= level) return;
    // level_start[level] is the trail index where the next level begins. With level_start = [3, 7]
    // and 10 literals, cancelUntil(1) undoes indices 9 down to 7.
    const int stop = level_start[level];
    for (int c = trail.size() - 1; c >= stop; c--) {
        const int x = var(trail[c]);
        // Must be read before the reset; pickBranchLit reuses this value. reason and var_level are
        // not reset, so they mean something only while the variable is assigned.
        saved_phase[x] = assignment[x];
        assignment[x] = l_Undef;
        trail_pos[x] = -1;
        if (is_decision[x] && !decision_heap.inHeap(x)) decision_heap.insert(x);
    }
    prop_head = stop;
    trail.shrink(trail.size() - stop);
    level_start.shrink(level_start.size() - level);
}

// Multiplicative generator modulo 2147483647, returning a value below 1. Products stay under 2^53,
// so doubles hold them exactly. A seed of 2000 becomes 2779592000 - 2147483647 = 632108353,
// returning about 0.294. A zero seed would stay zero.
double Solver::drand(double& seed) {
    seed *= 1389796;
    const int q = (int)(seed / 2147483647);
    seed -= (double)q * 2147483647;
    return seed / 2147483647;
}

Lit Solver::pickBranchLit(int mode, double random_freq) {
    int next = var_Undef;
    if (drand(random_seed) < random_freq && !decision_heap.empty()) {
        // This peeks without removing, so the heap may hold assigned variables. A random pick that
        // is unusable falls through to the loop below.
        next = decision_heap[(int)(drand(random_seed) * decision_heap.size())];
        if (assignment[next] == l_Undef && is_decision[next]) num_random_decisions++;
    }
    while (next == var_Undef || assignment[next] != l_Undef || !is_decision[next]) {
        // No unassigned decision variable is left.
        if (decision_heap.empty()) return lit_Undef;
        next = decision_heap.removeMin();
    }
    bool neg;
    // Mode 3 ignores the saved phase; the other modes matter only for variables that have none
    // yet.
    if (mode == 3) {
        neg = (int)(drand(random_seed) * 2) != 0;
    } else if (saved_phase[next] != l_Undef) {
        neg = saved_phase[next] == l_False;
    } else if (mode == 0) {
        neg = false;
    } else if (mode == 1) {
        neg = true;
    } else if (mode == 2) {
        neg = user_polarity[next] != 0;
    } else {
        neg = false;
    }
    return Lit(next, neg);
}

// Null for literals enqueued without a clause, such as units added while proof_mode is 0.
Clause* Solver::get_reason(Lit p) { return reason[var(p)]; }

void Solver::extra_rescale_activity(float) {}

}  // namespace qorv
