// SmtSolver search: solve under assumption atoms, the restart policies, one
// search run interleaving Boolean propagation with early-pruning and complete
// theory checks, decisions, decision levels in lock step with the theory
// solvers and the engine's clause-database upkeep.
#include <climits>
#include <cmath>
#include <iostream>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "engine/sort.h"
#include "proof/inference_rule.h"

namespace qorv {

namespace {

// Turns a fractional budget into an int for search(). Casting a double outside the int range is
// undefined in C++, so NaN (the one value unequal to itself) and anything from INT_MAX up become
// INT_MAX, while 150.7 becomes 150.
int clamp_budget(double d) {
    if (!(d == d) || d >= (double)INT_MAX) return INT_MAX;
    return (int)d;
}

}  // namespace

void SmtSolver::progress(const char* letter) {
    the_logger() << loglevel(1) << letter << FlushLogInstance;
}

// ---- decisions and levels ---------------------------------------------------------

Lit SmtSolver::pickBranchLit(int mode, double freq) {
    // Preferred variables are tried in the order they were added, ahead of the activity heap, and
    // the first unassigned one wins with its user polarity. The heap is left untouched here, and
    // the scan restarts from the front at every decision.
    for (int i = 0; i < preferred_vars.size(); i++) {
        const int v = preferred_vars[i];
        if (value(v) == l_Undef) return Lit(v, user_polarity[v] != 0);
    }
    Lit next = Solver::pickBranchLit(mode, freq);
    while (next != lit_Undef) {
        // A retired atom stays out of the heap until it comes back.
        if (is_retired(var(next))) {
            next = Solver::pickBranchLit(mode, freq);
        } else if (options.ghost_filter && ghost_filter.is_ghost(var(next))) {
            // The pick took this variable out of the heap, so it is remembered here and put back
            // by restore_ghosts() at the next cancelUntil(). Without the list it could not be
            // picked again after backtracking.
            set_aside_ghosts.push_back(var(next));
            next = Solver::pickBranchLit(mode, freq);
        } else {
            break;
        }
    }
    // Still lit_Undef when neither list offers a candidate; search() reads that as a total
    // assignment and goes to the complete check.
    return next;
}

// Opens a level in the Boolean search and a backtrack point in every theory solver together. It
// also saves how many trail literals each solver had been handed, so that cancelUntil() can go
// back to that count.
void SmtSolver::newDecisionLevel() {
    Solver::newDecisionLevel();
    for (size_t i = 0; i < theory_solvers.size(); i++) {
        theory_solvers[i]->push_backtrack_point();
        give_helpers[i].levels.push_back(give_helpers[i].given);
    }
}

// Undoes every level above `level` in the search, the theory solvers and the hand-over counters. A
// level at or above the current one undoes nothing, yet the solvers are still sent to their
// backtrack point and the ghosts still go back to the heap.
void SmtSolver::cancelUntil(int level) {
    if (level > decisionLevel()) level = decisionLevel();
    allsat_clauses.backtracked_to(level);
    const int k = decisionLevel() - level;
    // These steps must come before Solver::cancelUntil(), while the literals about to be undone
    // are still on the trail and level_start[level] still tells where they begin.
    if (k > 0) {
        // Implications found above `level` may rest on literals undone now.
        if (!pending_implications.empty()) drop_pending_implications();
        // An undone literal is implied lazily no more: asked for later (a
        // level-0 unit, say), the solver would explain an implication long gone.
        forget_lazy_implications_from(level_start[level]);
    }
    Solver::cancelUntil(level);
    for (size_t i = theory_solvers.size(); i-- > 0;) {
        TSGiveHelper& h = give_helpers[i];
        // One saved count is popped per undone level, and the last one popped stands. Going from
        // level 5 to level 3 makes k = 2: the counts saved on opening levels 5 and 4 are popped,
        // leaving what was handed over before level 4 was opened.
        for (int j = 0; j < k && !h.levels.empty(); j++) {
            h.given = h.levels.back();
            h.levels.pop_back();
        }
        theory_solvers[i]->goto_backtrack_point(level + solver_level_offset);
    }
    // Splitting on interface equalities holds only from the level where it began. Backtracking
    // below that level takes these variables, with their second rails under dual rail, out of the
    // decisions again.
    if (ie_split_level >= 0 && level < ie_split_level) {
        if (interface_vars != nullptr) {
            for (int v : *interface_vars) {
                is_decision[v] = 0;
                if (options.dual_rail != 0) is_decision[v + 1] = 0;
            }
        }
        ie_split_level = -1;
        the_logger() << loglevel(2) << "Stopped splitting on interface " << "equalities" << EndLog;
    }
    restore_ghosts();
}

// Puts the ghosts that pickBranchLit() skipped back into the heap. A variable that has stopped
// being a decision variable meanwhile, or that backtracking has already reinserted, is passed
// over, since the heap must not hold one twice.
void SmtSolver::restore_ghosts() {
    for (int v : set_aside_ghosts)
        if (is_decision[v] && !decision_heap.inHeap(v)) decision_heap.insert(v);
    set_aside_ghosts.clear();
}

// Puts a decision or an assumption on the trail. It has no reason clause, just like a lazily
// implied literal, and lazy_expl_solver alone tells the two apart. A stale entry left here would
// make materialize_lazy_reasons() ask a solver to explain a decision.
void SmtSolver::assume(Lit p) {
    const size_t code = (size_t)toInt(p);
    if (code >= lazy_expl_solver.size())
        lazy_expl_solver.resize(std::max(code + 1, 2 * lazy_expl_solver.size()), -1);
    lazy_expl_solver[code] = -1;
    uncheckedEnqueue(p, nullptr);
}

void SmtSolver::init_var_activity() {
    if (options.ibliwi) increase_boolean_var_activity();
}

// Raises Boolean constants and Boolean variables by 1000 so that they tend to be decided before
// theory atoms; CNF variables are left out. Under dual rail the loop steps over pairs and raises
// both rails. The increase is added anew at each call, and the heap is told since its order
// depends on activity.
void SmtSolver::increase_boolean_var_activity() {
    const bool dual = options.dual_rail != 0;
    for (int v = 0; v < nVars(); v += dual ? 2 : 1) {
        Term* a = var_to_atom[v];
        const bool boolean = a->is_boolean_constant() ||
                             (a->get_kind() == Term::TERM_VARIABLE && a->get_output_type().is_boolean());
        if (!boolean || is_cnf_var(v)) continue;
        for (int w = v; w <= v + (dual ? 1 : 0); w++) {
            var_activity[w] += 1000;
            if (decision_heap.inHeap(w)) decision_heap.decrease(w);
        }
    }
}

// Duplicates are not filtered, and the order of the calls is the order of preference in
// pickBranchLit(). The atom gets a variable here if it has none yet.
void SmtSolver::add_preferred_for_branching(Term* atom) {
    int v;
    add_atom(atom, &v);
    preferred_vars.push(v);
}

// ---- learning ---------------------------------------------------------------------------

void SmtSolver::learn_from_conflict(Clause* c) {
    // Analyses a clause that is false under the current assignment, jumps back and asserts the
    // result. The jump must come before learn_and_assert(), because the asserted literal is still
    // false until its level is undone.
    vec<Lit>& learnt = learnt_scratch;
    learnt.clear();
    int bt = 0;
    analyze(c, learnt, bt);
    cancelUntil(bt);
    learn_and_assert(learnt);
}

// Expects the asserting literal in learnt[0], unassigned, with the backjump already done. It
// stores the clause, enqueues that literal and decays the activities.
void SmtSolver::learn_and_assert(vec<Lit>& learnt) {
    Clause* c = nullptr;
    // A unit needs no clause object, as its literal simply becomes a fact, unless proofs are on
    // and a proof has to hang on it. Such a clause goes to unwatched_clauses because watching
    // takes two literals.
    if (learnt.size() >= 2 || proof_mode != 0) {
        c = Clause_new(next_clause_id++, learnt, true, false);
        if (learnt.size() < 2) {
            unwatched_clauses.push(c);
        } else {
            learnt_clauses.push(c);
            attachClause(*c);
            claBumpActivity(*c);
        }
        if (proof_mode != 0) {
            store_proof(c, last_learnt_proof);
            last_learnt_proof = nullptr;
        }
    }
    uncheckedEnqueue(learnt[0], c);
    varDecayActivity();
    claDecayActivity();
}

// ---- solve ---------------------------------------------------------------------------------

bool SmtSolver::solve() { return solve(std::vector<Term*>()); }

// Returns true when a model was found. The outcomes of the previous call (model, conflict, proof)
// are dropped first, and a problem once found inconsistent is answered false at once. Whatever the
// result, the search ends at level 0, so atoms and clauses can be added between calls.
bool SmtSolver::solve(const std::vector<Term*>& assumps) {
    num_searches++;
    drop_model_inputs();
    model.clear();
    conflict.clear();
    if (!consistent) return false;
    Logger& log = the_logger();
    log << loglevel(1) << (assumps.empty() ? "Searching..." : "Searching (incrementally)...")
        << EndLog;
    if (!is_aux_solver && proof_mode != 0 && options.dtc) use_no_emulator = true;
    if (unsat_proof != nullptr) {
        unsat_proof->unref();
        unsat_proof = nullptr;
    }
    simplify_problem_clauses = !options.keep_satisfied_clauses;
    assumptions.clear();
    retire_popped_atoms();
    if (assumps.empty()) {
        if (!simplify()) return false;
        init_var_activity();
    } else {
        const bool dual = options.dual_rail != 0;
        for (Term* t : assumps) {
            int nots = 0;
            // Negations are peeled off and only their parity counts: not(not(not a)) gives nots =
            // 3, so the assumption is the negation of a. Under dual rail that is the second rail v
            // + 1 being true, otherwise the negative literal of v.
            while (t->get_kind() == Term::TERM_NOT) {
                t = t->get_child(0);
                nots++;
            }
            int v;
            add_atom(t, &v);
            assumptions.push(dual ? Lit(v + (nots & 1)) : Lit(v, nots & 1));
        }
        note_input_atoms(assumps);
        if (log.verbosity >= 2) {
            log << loglevel(2) << "ASSUMPTIONS:\n";
            for (int i = 0; i < assumptions.size(); i++) {
                const Lit l = assumptions[i];
                const bool neg = dual ? second_rail(var(l)) : sign(l);
                log << "\t" << l << " : " << (neg ? "!" : "") << var_to_atom[var(l)] << "\n";
            }
            log << EndLog;
        }
    }

    lbool status = l_Undef;
    try {
        init_theory_solvers();
        // Early pruning starts afresh at each solve: an interval of 1 lets the first pass through
        // search() consult the theory solvers.
        last_ep_result = 0;
        ep_interval = 1;
        status = restart_loop();
    } catch (const TheorySolver::ExceptionIncomplete&) {
        // No half-done search survives: level 0, solvers in step.
        num_told_vars = (int)var_to_atom.size();
        cancelUntil(0);
        model.clear();
        throw;
    }
    log << loglevel(1) << EndLog;
    if (unsat_proof != nullptr && log.verbosity > 3) {
        std::cout << "PROOF OF UNSATISFIABILITY:\n";
        unsat_proof->print(std::cout, *this, 0);
        std::cout << std::endl;
    }
    // Atoms made during the search were told to the solvers by learn_new_theory_clauses(), so the
    // next solve starts collecting new atoms from here.
    num_told_vars = (int)var_to_atom.size();
    cancelUntil(0);
    return status == l_True;
}

// Runs search() with changing budgets until it gives an answer. C is the conflict budget of one
// run, L + T the learnt-clause limit, and R the number of conflicts after which a new period
// starts. With options.restarts 0 the normal mode is kept, any other value starts in quick mode,
// and 2 lets agility switch between the modes.
lbool SmtSolver::restart_loop() {
    bool quick = options.restarts != 0;
    double C = quick ? quick_restart_first : restart_first_conflicts;
    double L = learnt_size_factor * nClauses();
    double T = theory_clauses.size();
    double R = quick_restart_reset_base;
    uint64_t base = 0;
    lbool status = l_Undef;
    while (status == l_Undef) {
        uint64_t next_base = base;
        // `base` is the conflict count at the start of the period. With R = 100 and a factor of
        // 1.5, the first period ends after more than 100 conflicts and the next takes more than
        // 150 further ones. In quick mode the end of a period also resets C and reduces the clause
        // database.
        if ((double)(num_conflicts - base) > R) {
            if (quick) {
                C = quick_restart_first;
                reduce_db_requested = true;
                reduceDB();
                reduce_db_requested = false;
            }
            R *= quick_restart_reset_inc;
            next_base = num_conflicts;
        }
        if (!quick) {
            // Makes the coming run reduce the database at its first pass without a conflict,
            // whatever the number of clauses.
            if (options.frequent_reduce_db) reduce_db_requested = true;
            status = search(clamp_budget(C), clamp_budget(L + T));
            C *= restart_growth;
            if (options.restarts == 2 && agility < 0.2) {
                progress("q");
                quick = true;
                C = quick_restart_first;
            }
        } else {
            status = search(clamp_budget(C), clamp_budget(L + T));
            if (options.restarts == 2 && agility >= 0.15) {
                progress("n");
                quick = false;
                // The normal mode resumes with the length of the current period as its budget, not
                // with the short quick budget.
                C = R;
            } else {
                C *= quick_restart_inc;
            }
        }
        // The learnt allowance grows from run to run while the share for theory clauses present at
        // the start fades: 1000 becomes 600, then 360.
        L *= learnt_size_growth;
        T *= 0.6;
        base = next_base;
    }
    return status;
}

// ---- one search run -----------------------------------------------------------------------

void SmtSolver::update_ep_interval(int r) {
    // Adapts how many decisions lie between early-pruning calls to how useful they are. From
    // interval 1, three consistent results in a row give 1, 2, 4 if the result before them was a
    // different one. New information then halves it to 2, a second time in a row resets it to 1,
    // and so does any conflict.
    if (last_ep_result == TCALL_CONSISTENT && r == TCALL_CONSISTENT)
        ep_interval *= 2u;  // 32-bit: wraps to 0, which stops early pruning
    else if (r == TCALL_CONFLICT)
        ep_interval = 1;
    else if (r == TCALL_NEW_INFO && last_ep_result != TCALL_CONSISTENT)
        ep_interval = 1;
    else if (r == TCALL_NEW_INFO)
        ep_interval = ep_interval / 2 == 0 ? 1 : ep_interval / 2;
    last_ep_result = r;
    // Without the adaptive option the interval stays 1, and every pass that reaches the
    // early-pruning step makes the call.
    if (!options.aep) ep_interval = 1;
}

// One run between restarts: l_True means a model was stored, l_False that no (further) model
// exists, l_Undef that the conflict budget is spent. A negative nof_conflicts or nof_learnts
// switches off the limit concerned. Each pass propagates first, then does upkeep, early pruning,
// assumptions and at last one decision; anything that changes the trail or the clauses starts a
// new pass.
lbool SmtSolver::search(int nof_conflicts, int nof_learnts) {
    if (!consistent) return l_False;
    num_restarts++;
    model.clear();
    if (num_restarts > 1 && !is_aux_solver) progress("r");
    Logger& log = the_logger();
    log << loglevel(2) << "Conflicts limit before restarting: " << nof_conflicts << EndLog;
    int run_conflicts = 0;
    vec<Lit>& learnt = learnt_scratch;

    for (;;) {
        Clause* confl = do_propagation();
        if (confl != nullptr) {
            log << loglevel(2) << " **BOOLEAN CONFLICT** " << EndLog;
            num_conflicts++;
            // A conflict at level 0 depends on no decision or assumption, so `consistent` goes
            // false for good and later solves return at once.
            if (decisionLevel() == 0) {
                if (proof_mode != 0) Solver::build_toplevel_conflict_proof(confl);
                consistent = false;
                return l_False;
            }
            learnt.clear();
            int backtrack_level;
            analyze(confl, learnt, backtrack_level);
            log << loglevel(2) << "Backtracking to level " << backtrack_level << EndLog;
            cancelUntil(backtrack_level);
            learn_and_assert(learnt);
            run_conflicts++;
            continue;
        }
        // The budget is tested only once propagation has ended without a conflict, so a restart
        // does not cut off the handling of one.
        if (nof_conflicts >= 0 && run_conflicts >= nof_conflicts) {
            progress_estimate = progressEstimate();
            cancelUntil(0);
            return l_Undef;
        }
        if (decisionLevel() == 0 && !simplify()) return l_False;

        if (reduce_db_requested) {
            reduceDB();
            reduce_db_requested = false;
        } else if (nof_learnts >= 0) {
            // Lemmas added since the last reduction are left out of the count, so a burst of fresh
            // ones does not trigger the next. Permanent theory lemmas are not reduced and do not
            // count at all.
            const int64_t n = options.permanent_theory_lemmas
                                  ? learnt_clauses.size()
                                  : (int64_t)theory_clauses.size() + learnt_clauses.size() -
                                        num_tlemmas_since_reduce;
            // Besides the size limit, reductions are spaced by decisions: after three of them the
            // fourth needs more than 3000 decisions. From 2^32 decisions on the spacing no longer
            // applies.
            if (n - nAssigns() >= nof_learnts &&
                (num_decisions >= (1ull << 32) || (uint64_t)num_reduce_db * 1000 < num_decisions)) {
                reduceDB();
                reduce_db_requested = false;
            }
        }

        // After anything but a consistent result the solvers are asked again at once; after a
        // consistent one only when the decision count is a multiple of the interval. An interval
        // of 0 skips the call until complete_step() sets it back to 1.
        if (ep_interval != 0 && (last_ep_result != TCALL_CONSISTENT || num_decisions % ep_interval == 0)) {
            log << loglevel(2) << "Performing early pruning call to" << " theory solvers" << EndLog;
            const int r = call_theory_solvers(true, false);
            log << loglevel(2) << "Returned status: " << r << EndLog;
            update_ep_interval(r);
            if (r == TCALL_UNSAT) return l_False;
            if (r == TCALL_NEW_INFO) continue;
            // The conflict clause is already learnt and the backjump done inside the call, so only
            // the counters remain to be updated.
            if (r == TCALL_CONFLICT) {
                num_conflicts++;
                run_conflicts++;
                continue;
            }
        }

        Lit next = lit_Undef;
        // Assumption i belongs to level i + 1. One that is already true still gets a level, an
        // empty one, because the decision level serves as the index of the next assumption.
        while (decisionLevel() < assumptions.size()) {
            const Lit p = assumptions[decisionLevel()];
            if (value(p) == l_True) {
                newDecisionLevel();
            } else if (value(p) == l_False) {
                // The clash depends on the assumptions, so `conflict` receives those involved and
                // `consistent` keeps its value: a later solve with other assumptions may succeed.
                analyzeFinal(~p, conflict);
                if (proof_mode != 0) build_toplevel_conflict_proof(p);
                cancelUntil(0);
                return l_False;
            } else {
                next = p;
                break;
            }
        }
        if (next == lit_Undef) {
            if (++num_decisions % 1000 == 0) progress(".");
            next = pickBranchLit(2, random_decision_freq);
            if (next == lit_Undef) {
                const lbool done = complete_step(run_conflicts);
                if (done == l_Undef) continue;
                return done;
            }
            // Under dual rail a decision sets a rail to false, whatever polarity was picked. Both
            // rails of an atom may then end up false, which leaves the atom without a value.
            if (options.dual_rail != 0) next = Lit(var(next), true);
        }
        newDecisionLevel();
        assume(next);
    }
}

// The Boolean assignment is total: the complete theory check, then a model
// (or the next all-sat model). l_Undef: the search goes on.
lbool SmtSolver::complete_step(int& run_conflicts) {
    Logger& log = the_logger();
    log << loglevel(2) << "Found boolean model, " << "performing complete theory check" << EndLog;
    // The interval had wrapped to 0, so this assignment was reached without early pruning. The
    // activities that led here are wiped and early pruning is switched on again.
    if (ep_interval == 0) {
        progress("t");
        for (int v = 0; v < nVars(); v++) var_activity[v] = 0;
        ep_interval = 1;
    }
    const int r = call_theory_solvers(false, true);
    log << loglevel(2) << "Returned status: " << r << EndLog;
    if (r == TCALL_UNSAT) return l_False;
    if (r == TCALL_NEW_INFO) return l_Undef;
    if (r == TCALL_CONFLICT) {
        num_conflicts++;
        run_conflicts++;
        return l_Undef;
    }
    // Reset for each candidate model, since combine_theories() below may let the emulation build
    // the models, and the test before build_model() must not see the answer for an earlier
    // candidate.
    models_built_by_emulator = false;
    if (options.dtc) {
        const lbool combined = combine_theories();
        if (combined != l_True) return combined;
    }
    if (options.allsat) {
        const lbool valued = value_important_atoms();
        if (valued == l_Undef) return l_Undef;
        if (valued == l_False) {
            cancelUntil(0);
            return l_False;
        }
    }
    model.growTo(nVars());
    // The copy must be taken before cancelUntil(0) undoes the assignment it reads.
    for (int v = 0; v < nVars(); v++) model[v] = assignment[v];
    if (log.verbosity >= 4) {
        log << loglevel(4) << "ASSIGNMENT:\n";
        for (int v = 0; v < nVars(); v++) {
            if (assignment[v] == l_Undef) continue;
            Term* a = var_to_atom[v];
            log << (assignment[v] == l_True ? a : formula->make_not(a)) << "\n";
        }
        log << EndLog;
    }
    if (options.allsat) {
        // True means that the search is to go on for another model. When the enumeration ends the
        // answer is l_False, as no further model is left.
        if (build_all_sat_model_and_backjump()) return l_Undef;
        cancelUntil(0);
        return l_False;
    }
    // An accepted emulation check built the models with its interface
    // equalities; the solvers at this level lack them.
    if (options.print_model && !models_built_by_emulator)
        for (TheorySolver* s : theory_solvers) s->build_model();
    cancelUntil(0);
    return l_True;
}

// ---- clause-database upkeep ------------------------------------------------------------------

bool SmtSolver::simplify() {
    // Both values are read before Solver::simplify() updates them. They tell whether level 0 has
    // gained facts since the last clean-up; without new facts no further theory clause can have
    // become satisfied for good.
    const int prev_assigns = simp_assigns;
    const int64_t prev_props = simp_props;
    if (!Solver::simplify()) return false;
    if (is_aux_solver || nAssigns() == prev_assigns || prev_props > 0 || !simplify_problem_clauses)
        return true;
    progress("s");
    int j = 0;
    begin_clause_removal();
    for (int i = 0; i < theory_clauses.size(); i++) {
        Clause* c = theory_clauses[i];
        // A satisfied clause is dropped unless it is the reason of a trail literal, which must
        // keep pointing to a live clause. It gets one more reference for removed_theory_clauses,
        // and the kept clauses move down in place: of 10 with 3 dropped, j ends at 7.
        if (!locked(*c) && satisfied(*c)) {
            clause_ref(c);
            removed_theory_clauses.push(c);
            removeClause(*c);
        } else {
            theory_clauses[j++] = c;
        }
    }
    end_clause_removal();
    theory_clauses.shrink(theory_clauses.size() - j);
    return true;
}

namespace {
// Reduction may delete a learnt clause of more than two literals that is not
// a reason; blocking clauses of all-sat (mark 1) stay, and so do the clauses
// that define a split equality by its halves: the arithmetic solvers read
// the equality through them only, so they are no consequence of what the
// solvers check.
bool deletable(const SmtSolver& s, const Clause& c) {
    return c.size() > 2 && c.learnt() && !(c.mark() & CLAUSE_MARK1) && !s.locked(c) && !s.defines_split_equality(c);
}
}  // namespace

// Recognises the three-literal clause that ties an equality to its two halves, whatever the signs
// of the literals. For x = y with x <= y and y <= x it returns true; with x <= y and x <= z it
// returns false, unless all three atoms carry the split flag.
bool SmtSolver::defines_split_equality(const Clause& c) const {
    if (c.size() != 3) return false;
    const Term* atoms[3];
    const Term* eq = nullptr;
    int equalities = 0, flagged = 0;
    for (int i = 0; i < 3; i++) {
        const Term* a = var_to_atom[(size_t)var(c[i])];
        if (a == nullptr) return false;
        atoms[i] = a;
        const AtomRecord* r = atom_table.find(a);
        if (r != nullptr && r->splittedeqvar()) flagged++;
        if (a->get_kind() == Term::TERM_EQUAL) {
            equalities++;
            eq = a;
        }
    }
    if (equalities != 1) return false;
    if (flagged == 3) return true;
    // A half that was an atom before the split keeps the record it got then,
    // without the flag (so may the equality): the clause's shape tells, the
    // equality x = y with x <= y and y <= x.
    const Term* x = eq->get_child(0);
    const Term* y = eq->get_child(1);
    bool xy = false, yx = false;
    for (const Term* a : atoms) {
        if (a == eq) continue;
        if (a->get_kind() != Term::TERM_LEQ) return false;
        xy = xy || (a->get_child(0) == x && a->get_child(1) == y);
        yx = yx || (a->get_child(0) == y && a->get_child(1) == x);
    }
    return xy && yx;
}

// Deletes the less active half of the learnt and theory clauses, as far as deletable() allows, and
// clauses of very low activity from the rest. With permanent theory lemmas the base reduction
// handles the learnt clauses alone.
void SmtSolver::reduceDB() {
    if (is_aux_solver) return;
    num_reduce_db++;
    num_tlemmas_since_reduce = 0;
    progress("c");
    if (options.permanent_theory_lemmas) {
        Solver::reduceDB();
        return;
    }
    int max_id = -1;
    for (const Clause* c : theory_clauses) max_id = std::max(max_id, c->id);
    const bool first = prev_max_theory_clause_id == -1;
    prev_max_theory_clause_id = max_id;
    // The first call only records the highest clause id and deletes nothing. As long as there are
    // no theory clauses the recorded id stays -1, so the next call counts as the first again.
    if (first) return;

    vec<Clause*>& L = learnt_clauses;
    vec<Clause*>& T = theory_clauses;
    sort(L, reduceDB_lt());
    sort(T, reduceDB_lt());
    const int total = L.size() + T.size();
    if (total == 0) return;
    const double limit = clause_bump / total;
    int li = 0, ti = 0, lw = 0, tw = 0;
    auto drop = [this](Clause* c, bool theory) {
        if (theory) {
            clause_ref(c);
            removed_theory_clauses.push(c);
        }
        removeClause(*c);
    };
    begin_clause_removal();
    // Both lists are sorted, so this walk merges them and visits the total / 2 entries at their
    // heads, taking the less active head each time. Kept clauses are written back at lw or tw,
    // which cannot pass the read position, so no unread entry is lost.
    for (int n = 0; n < total / 2; n++) {
        const bool from_theory = li >= L.size() || (ti < T.size() && T[ti]->activity() < L[li]->activity());
        Clause* c = from_theory ? T[ti++] : L[li++];
        if (deletable(*this, *c))
            drop(c, from_theory);
        else
            (from_theory ? T[tw++] : L[lw++]) = c;
    }
    // In the remaining half a clause must also fall below clause_bump / total to go. With a bump
    // of 1 and 10 clauses, the limit is 0.1.
    for (; li < L.size(); li++) {
        Clause* c = L[li];
        if (deletable(*this, *c) && c->activity() < limit)
            drop(c, false);
        else
            L[lw++] = c;
    }
    for (; ti < T.size(); ti++) {
        Clause* c = T[ti];
        if (deletable(*this, *c) && c->activity() < limit)
            drop(c, true);
        else
            T[tw++] = c;
    }
    end_clause_removal();
    L.shrink(L.size() - lw);
    T.shrink(T.size() - tw);
}

// Scales the theory clauses by the given factor so that their activities stay comparable with
// those of the learnt clauses, which reduceDB() merges with them. Permanent lemmas are not learnt
// and are skipped.
void SmtSolver::extra_rescale_activity(float factor) {
    if (options.permanent_theory_lemmas) return;
    for (Clause* c : theory_clauses)
        if (c->learnt()) c->set_activity(c->activity() * factor);
}

}  // namespace qorv
