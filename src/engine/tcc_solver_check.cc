// TccSolver: the consistency check of the assumptions (approximate, or
// complete with a search above them) and the full solve under them.
#include "core/formula.h"
#include "core/logger.h"
#include "engine/tcc_solver.h"

namespace qorv {

bool TccSolver::fail(Term* atom, Term** out, const char* tag) {
    to_undo = atom;
    *out = atom;
    the_logger() << loglevel(3) << "NO (" << tag << "), to_undo: " << atom << EndLog;
    return false;
}

void TccSolver::log_assumptions() {
    Logger& log = the_logger();
    log << "  Assumptions:\n";
    for (const AssumpFrame& f : assumptions_stack) {
        const int v = var_of(f.atom);
        log << "  " << (f.negated() ? "~" : "") << v << ": " << f.atom << " @ "
            << (v >= 0 ? var_level[v] : -1) << "\n";
    }
}

bool TccSolver::is_consistent(bool approximate, Term** out) {
    num_searches++;
    Logger& log = the_logger();
    log << loglevel(3) << "TCC is_consistent: " << FlushLogInstance;
    if (log.verbosity > 2) log_assumptions();
    log << EndLog;
    if (to_undo != nullptr) return fail(to_undo, out, "1");
    // Atoms registered since the last assumption reach the theories first.
    if (init_pending) {
        init_theory_solvers();
        init_pending = false;
    }
    for (;;) {
        // The clauses alone are unsatisfiable: the first assumption goes.
        if (!consistent) return fail(first_atom(), out, "0");
        const int r = check_round(approximate, out);
        if (r != kCheckAgain) return r != 0;
        log << loglevel(3) << "TCC - every assumption redone, checking again" << EndLog;
    }
}

int TccSolver::check_round(bool approximate, Term** out) {
    const int entry_level = decisionLevel();
    int rc;
    try {
        rc = call_theory_solvers(approximate, true);
    } catch (const TheorySolver::ExceptionIncomplete&) {
        cancelUntil(entry_level);
        throw;
    }
    if (rc == TCALL_UNSAT) return fail(first_atom(), out, "2");
    if (rc == TCALL_CONFLICT)
        return settle(use_backjumping ? compute_backjump_atom() : get_assumption_to_undo(), out, "2");
    if (Clause* confl = rc == TCALL_NEW_INFO ? do_propagation() : nullptr)
        return settle(atom_after_conflict(confl), out, "tprop");
    // A unit theory lemma is a fact of level 0: the engine went there.
    if (!frames_hold()) return settle(put_frames_back(), out, "redo");
    if (approximate) {
        the_logger() << loglevel(3) << "YES (approx)" << EndLog;
        return 1;
    }
    return search_above(out, rc == TCALL_CONSISTENT);
}

int TccSolver::settle(Term* atom, Term** out, const char* tag) {
    if (atom == nullptr && consistent) {
        // No assumption is to blame (a learnt clause or lemma took the
        // engine below them): with all of them back, the check starts again.
        if (!frames_hold()) atom = put_frames_back();
        if (atom == nullptr && consistent) {
            to_undo = nullptr;
            return kCheckAgain;
        }
    }
    return fail(atom, out, tag) ? 1 : 0;
}

bool TccSolver::frames_hold() {
    for (const AssumpFrame& f : assumptions_stack)
        if (!is_constant(f.atom) && !agrees(f)) return false;
    return true;
}

Term* TccSolver::put_frames_back() {
    if (use_backjumping) return compute_backjump_atom();
    if (Clause* confl = do_propagation()) return atom_after_conflict(confl);
    to_undo = nullptr;
    restore_frames();
    return to_undo;
}

int TccSolver::search_above(Term** out, bool trail_seen) {
    // A search above the assumptions: it decides only decision variables
    // (the halves of assumed split equalities, the atoms of theory lemmas and
    // the like). Its base is the level of the assumptions in both modes: the
    // last frame's level lies below it when that atom was fixed earlier, and
    // going back there would take assumptions off the trail.
    Logger& log = the_logger();
    decide_lemma_atoms();
    const int base = decisionLevel();
    // The trail as the theories saw it at their last complete call: while it
    // stands, asking them again only repeats their answer.
    int seen_size = trail_seen ? trail.size() : -1, seen_level = trail_seen ? base : -1;
    bool propagate = false;
    for (;;) {
        if (!propagate) {
            const Lit p = pickBranchLit(1, 0.0);
            if (p == lit_Undef) {
                // Nothing to decide: consistent once the theories have
                // accepted the whole trail (literals propagated from their
                // implications, say, reach them only now).
                if (trail.size() == seen_size && decisionLevel() == seen_level) {
                    log << loglevel(3) << "YES" << EndLog;
                    cancelUntil(base);
                    return 1;
                }
            } else {
                newDecisionLevel();
                log << loglevel(3) << "TCC - branching on " << p << " (" << var_to_atom[var(p)] << ")" << EndLog;
                SmtSolver::assume(p);
            }
        }
        propagate = false;
        if (Clause* c = do_propagation()) {
            const int bt = learn(c);
            varDecayActivity();
            claDecayActivity();
            if (bt < 0) return fail(first_atom(), out, "3") ? 1 : 0;
            // The learnt literal is propagated before the next decision.
            if (bt >= base) {
                propagate = true;
                seen_size = -1;
                continue;
            }
            // The learnt clause asserts below the assumptions: they go back
            // on the trail, or one of them is contradicted now.
            return settle(put_frames_back(), out, "3");
        }
        // Nothing new since the theories' last answer (a branch lemma whose
        // atoms are all open, say): the next decision.
        if (trail.size() == seen_size && decisionLevel() == seen_level) continue;
        seen_size = trail.size();
        seen_level = decisionLevel();
        int rc;
        try {
            rc = call_theory_solvers(false, true);
        } catch (const TheorySolver::ExceptionIncomplete&) {
            cancelUntil(base);
            throw;
        }
        if (rc == TCALL_UNSAT) return fail(first_atom(), out, "4") ? 1 : 0;
        // A conflict learnt, or a lemma, took the engine below the
        // assumptions.
        if (decisionLevel() < base) return settle(put_frames_back(), out, rc == TCALL_CONFLICT ? "5" : "4");
        // Implications, clauses and learnt literals are propagated before
        // anything else is decided: a conflict among them must not be missed.
        if (rc == TCALL_NEW_INFO || rc == TCALL_CONFLICT) propagate = true;
        if (rc == TCALL_CONFLICT) seen_size = -1;
    }
}

void TccSolver::decide_lemma_atoms() {
    for (const std::vector<Lit>& lemma : decision_lemmas) {
        int open = 0;
        bool holds = false, decided = false;
        for (const Lit l : lemma) {
            holds = holds || value(l) == l_True;
            if (value(l) != l_Undef) continue;
            open++;
            decided = decided || is_decision[var(l)];
        }
        // As when the lemma came: an open one over atoms not decided has
        // them decided.
        if (holds || open < 2 || decided) continue;
        for (const Lit l : lemma)
            if (value(l) == l_Undef) setDecisionVar(var(l), true);
    }
}

bool TccSolver::solve(Term** out) {
    if (to_undo != nullptr) {
        *out = to_undo;
        return false;
    }
    std::vector<Term*> terms;
    for (const AssumpFrame& f : assumptions_stack)
        if (!is_constant(f.atom)) terms.push_back(f.negated() ? formula->make_not(f.atom) : f.atom);
    // Every variable is decided in the search; afterwards each gets its own
    // flag back (the atoms of theory lemmas stay decided in complete checks).
    std::vector<char> decided_before(static_cast<size_t>(nVars()));
    for (int v = 0; v < nVars(); v++) {
        decided_before[size_t(v)] = is_decision[v];
        is_decision[v] = 1;
        if (!decision_heap.inHeap(v)) decision_heap.insert(v);
    }
    cancelUntil(0);

    // The assumptions as frames again, on the trail in order.
    std::vector<AssumpFrame> frames;
    auto reassume = [&](size_t upto) {
        frames.swap(assumptions_stack);
        assumptions_stack.clear();
        // Taken out, they are assumed no longer until assumed again.
        for (const AssumpFrame& f : frames)
            if (const int v = var_of(f.atom); v >= 0) assumed_sign[size_t(v)] = 0;
        for (size_t i = 0; i < frames.size() && i < upto; i++) assume(frames[i].atom, frames[i].negated());
    };
    // In the search every variable is decided, so a lemma learnt there
    // over atoms that are not (the split of a disequality) does not get
    // them decided: the complete checks after it do that (decide_lemma_atoms).
    auto restore_decisions = [&] {
        for (size_t v = 0; v < decided_before.size(); v++) is_decision[int(v)] = decided_before[v];
    };

    bool sat;
    try {
        sat = SmtSolver::solve(terms);
    } catch (const TheorySolver::ExceptionIncomplete&) {
        restore_decisions();
        reassume(SIZE_MAX);
        throw;
    }
    restore_decisions();
    to_undo = nullptr;

    if (!use_backjumping && !assumptions_stack.empty()) {
        // A learnt clause that is the reason of a fact stays (and stays
        // listed, so that it is released with the others).
        int kept = 0;
        for (int i = 0; i < learnt_clauses.size(); i++) {
            Clause* c = learnt_clauses[i];
            if (locked(*c))
                learnt_clauses[kept++] = c;
            else
                removeClause(*c);
        }
        learnt_clauses.shrink(learnt_clauses.size() - kept);
    }
    if (sat || !use_backjumping) {
        reassume(SIZE_MAX);
        if (sat) return true;
        // An assumption that contradicts what is known now is named before
        // the last one: naming another would leave it standing, unnoticed.
        if (to_undo != nullptr) return fail(to_undo, out, "solve");
        return fail(assumptions_stack.empty() ? nullptr : assumptions_stack.back().atom, out, "solve");
    }

    // Unsatisfiable with backjumping: the deepest assumption of the final
    // conflict goes; the frames above it stay, with nothing to undo.
    int chosen = -1;
    for (int i = 0; i < conflict.size(); i++)
        if (chosen < 0 || var_level[var(conflict[i])] > var_level[chosen]) chosen = var(conflict[i]);
    if (chosen < 0) return fail(first_atom(), out, "solve");
    size_t upto = 0;
    while (upto < assumptions_stack.size() && var_of(assumptions_stack[upto].atom) != chosen) upto++;
    reassume(upto + 1);
    for (size_t i = upto + 1; i < frames.size(); i++) {
        AssumpFrame f = frames[i];
        f.set_level(-1);
        assumptions_stack.push_back(f);
        if (const int v = var_of(f.atom); v >= 0) assumed_sign[size_t(v)] = f.negated() ? -1 : 1;
    }
    return fail(to_undo != nullptr ? to_undo : var_to_atom[chosen], out, "solve");
}

}  // namespace qorv
