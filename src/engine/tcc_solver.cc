// TccSolver: construction, registration of atoms and clauses, assumptions
// and their undoing, the atom to undo, and the value, reason and implied
// queries.
#include "engine/tcc_solver.h"

#include <algorithm>

#include "core/formula.h"
#include "core/logger.h"

namespace qorv {

TccSolver::TccSolver(SmtOptions& opts, Formula* f, bool backjumping)
    : SmtSolver(opts, f), eq_splitter(f), use_backjumping(backjumping) {
    options.dual_rail = 0;
    if (!use_backjumping) disable_mixed_cs = true;
    decision_lemma_log = &decision_lemmas;
    // A consistent check holds every assigned literal.
    withholds_ghosts = false;
}

TccSolver::~TccSolver() = default;

void TccSolver::init_theory_solvers() {
    if (!init_pending) return;
    const int level = decisionLevel();
    const std::vector<TheorySolver*> before = theory_solvers;
    SmtSolver::init_theory_solvers();
    // The atoms told now are not told again at the next set-up.
    num_told_vars = int(var_to_atom.size());
    if (level == 0) return;
    for (size_t i = 0; i < theory_solvers.size(); i++) {
        TSGiveHelper& h = give_helpers[i];
        if (std::find(before.begin(), before.end(), theory_solvers[i]) == before.end()) {
            // A solver made above level 0 opens a backtrack point per open
            // level, so that backtracks reach the points they name; it is
            // handed the whole trail after them, and again after any
            // backtrack.
            for (int j = 0; j < level; j++) theory_solvers[i]->push_backtrack_point();
            h.levels.assign(size_t(level) + 1, 0u);
            h.given = 0;
        } else if (h.levels.size() > 1) {
            // A set-up records where the hand-over stood as if it began a
            // level; above level 0 that record would pair with the wrong
            // level at the next backtrack.
            h.levels.pop_back();
        }
    }
}

int TccSolver::var_of(const Term* t) const { return is_constant(t) ? -1 : atom_to_var(t); }

// ---- registration ------------------------------------------------------------------------

bool TccSolver::add_constraint(Term* t) {
    if (is_constant(t)) return true;
    if (!t->is_atom()) return false;
    int v;
    const bool fresh = add_atom(t, &v);
    if (assumed_sign.size() <= size_t(v)) assumed_sign.resize(size_t(v) + 1, 0);
    if (!fresh) return true;
    init_pending = true;
    setDecisionVar(v, false);
    if (options.split_eq && t->get_kind() == Term::TERM_EQUAL) {
        Term *le = nullptr, *ge = nullptr;
        std::vector<std::vector<Term*>> clauses;
        eq_splitter.split_equality(t, le, ge, &clauses, false);
        std::pair<Term*, Term*>& entry = splitted_eqs[t];
        entry = {nullptr, nullptr};
        for (Term** half : {&le, &ge}) {
            int w;
            if (!add_atom(*half, &w)) continue;
            if (assumed_sign.size() <= size_t(w)) assumed_sign.resize(size_t(w) + 1, 0);
            setDecisionVar(w, false);
            (half == &le ? entry.first : entry.second) = *half;
        }
        for (std::vector<Term*>& c : clauses) add_clause(c);
    }
    return true;
}

bool TccSolver::add_clause(std::vector<Term*>& clause) {
    for (Term* l : clause) {
        while (l->get_kind() == Term::TERM_NOT) l = l->get_child(0);
        if (!add_constraint(l)) return false;
    }
    // Above level 0 the intake may backtrack (a unit, or a clause false
    // under the assumptions): the assumptions are put back on the trail, or,
    // when the clauses alone are unsatisfiable, the first one is to undo.
    SmtSolver::add_clause(clause, false, true);
    restore_frames();
    return true;
}

void TccSolver::activate_splitted(Term* t, bool on) {
    const std::pair<Term*, Term*>* entry = splitted_eqs.find(t);
    if (entry == nullptr) return;
    Logger& log = the_logger();
    log << loglevel(3) << "TCC - " << (on ? "activate" : "deactivate") << " splitted for: " << t << EndLog;
    for (Term* half : {entry->first, entry->second}) {
        if (half == nullptr) continue;
        log << loglevel(3) << "TCC activate_splitted: " << half << EndLog;
        const int v = atom_to_var(half);
        is_decision[v] = on ? 1 : 0;
        if (on && !decision_heap.inHeap(v)) decision_heap.insert(v);
    }
}

// ---- assumptions ----------------------------------------------------------------------------

bool TccSolver::contradicts(const AssumpFrame& f) {
    const lbool v = get_value(f.atom);
    return v != l_Undef && (v == l_True) == f.negated();
}

bool TccSolver::agrees(const AssumpFrame& f) {
    const lbool v = get_value(f.atom);
    return v != l_Undef && (v == l_True) != f.negated();
}

void TccSolver::assume(Term* t, bool negated) {
    if (init_pending) {
        init_theory_solvers();
        init_pending = false;
    }
    const int v = var_of(t);
    const int level = v >= 0 && value(v) != l_Undef ? var_level[v] : -1;
    assumptions_stack.emplace_back(t, negated, level);
    if (v >= 0) assumed_sign[size_t(v)] = negated ? -1 : 1;
    Logger& log = the_logger();
    log << loglevel(3) << "TCC assume: " << (negated ? "!" : "") << t << EndLog;
    if (to_undo != nullptr) return;
    if (!consistent) {
        // The clauses alone are unsatisfiable: nothing goes on the trail.
        to_undo = first_atom();
        return;
    }
    AssumpFrame& frame = assumptions_stack.back();
    if (is_constant(t)) {
        if (contradicts(frame)) to_undo = t;
        return;
    }
    if (agrees(frame)) {
        newDecisionLevel();
        activate_splitted(t, true);
        return;
    }
    if (contradicts(frame)) {
        to_undo = t;
        return;
    }
    log << loglevel(3) << "TCC assume, REALLY assuming " << (negated ? "!" : "") << t << EndLog;
    Clause* confl = redo(assumptions_stack.size() - 1);
    if (confl == nullptr) {
        do_store_implied();
        return;
    }
    to_undo = atom_after_conflict(confl);
}

Clause* TccSolver::redo(size_t i) {
    AssumpFrame& f = assumptions_stack[i];
    newDecisionLevel();
    SmtSolver::assume(Lit(atom_to_var(f.atom), f.negated()));
    activate_splitted(f.atom, true);
    f.set_level(decisionLevel());
    return do_propagation();
}

int TccSolver::learn(Clause* confl) {
    if (decisionLevel() == 0) {
        // Nothing to analyse: the clauses alone are unsatisfiable.
        consistent = false;
        return -1;
    }
    vec<Lit>& learnt = learnt_tcc;
    learnt.clear();
    int bt = 0;
    analyze(confl, learnt, bt);
    the_logger() << loglevel(3) << "Backtracking to level " << bt << EndLog;
    cancelUntil(bt);
    Clause* c = nullptr;
    if (learnt.size() > 1) {
        c = Clause_new(next_clause_id++, learnt, true, false);
        learnt_clauses.push(c);
        attachClause(*c);
        claBumpActivity(*c);
    }
    uncheckedEnqueue(learnt[0], c);
    return bt;
}

Term* TccSolver::atom_after_conflict(Clause* confl) {
    if (use_backjumping) {
        learn(confl);
        return compute_backjump_atom();
    }
    int top = -1;
    for (int i = 0; i < confl->size(); i++) top = std::max(top, var_level[var((*confl)[i])]);
    if (confl->size() > 0 && top == 0) {
        consistent = false;  // false at level 0: without any assumption
        return first_atom();
    }
    // The conflict stays on the trail: some assumption must be named, or
    // the next check would take the state for consistent.
    Term* atom = get_assumption_to_undo();
    if (atom == nullptr && !assumptions_stack.empty()) atom = assumptions_stack.back().atom;
    return atom;
}

void TccSolver::do_store_implied() {
    if (assumptions_stack.empty()) return;
    const int last = var_of(assumptions_stack.back().atom);
    if (last < 0 || pos_in_trail(last) < 0) return;
    Logger& log = the_logger();
    for (int k = pos_in_trail(last) + 1; k < trail.size(); k++) {
        const Lit l = trail[k];
        Term* a = var_to_atom[var(l)];
        const AtomRecord* p = atom_table.find(a);
        if (p != nullptr && p->splittedeqvar() && a->get_kind() != Term::TERM_EQUAL) continue;
        if (implied_marked_only && (size_t(var(l)) >= reported_var.size() || !reported_var[size_t(var(l))])) continue;
        // Putting the assumptions back (after a solve, say) derives the
        // same literals again: each is listed once until read or undone.
        if (implied_listed.size() <= size_t(var(l))) implied_listed.resize(size_t(var(l)) + 1, 0);
        if (implied_listed[size_t(var(l))]) continue;
        implied_listed[size_t(var(l))] = 1;
        stored_implied.push_back(l);
        log << loglevel(3) << "TCC do_store_implied: " << (sign(l) ? "!" : "") << a << " @ "
            << var_level[var(l)] << EndLog;
    }
}

// ---- undoing ---------------------------------------------------------------------------------

void TccSolver::undo(Term* t) {
    Logger& log = the_logger();
    log << loglevel(3) << "TCC undo: " << t << EndLog;
    size_t i = assumptions_stack.size();
    while (i > 0 && assumptions_stack[i - 1].atom != t) i--;
    if (i == 0) return;  // not assumed: nothing to undo
    const int level = assumptions_stack[i - 1].level();
    const bool was_inconsistent = to_undo != nullptr;
    bool popped_split = false;
    while (assumptions_stack.size() >= i) {
        const AssumpFrame f = assumptions_stack.back();
        assumptions_stack.pop_back();
        activate_splitted(f.atom, false);
        popped_split = popped_split || splitted_eqs.find(f.atom) != nullptr;
        if (const int v = var_of(f.atom); v >= 0) assumed_sign[size_t(v)] = 0;
        if (to_undo == f.atom) to_undo = nullptr;
    }
    mark_frames_left(popped_split);
    int target = decisionLevel();
    if (level != -1) {
        target = level > 0 ? level - 1 : level;
        if (assumptions_stack.empty()) to_undo = nullptr;
    }
    // Without backjumping the conflict that named the atom to undo stays on
    // the trail, at the level the engine stands on (nothing moved since):
    // once no atom is to undo, the engine goes below it, whatever level the
    // popped frame carries (one recorded after the conflict carries none).
    if (!use_backjumping && was_inconsistent && to_undo == nullptr) target = std::min(target, decisionLevel() - 1);
    const bool moves = target < decisionLevel();
    if (moves) cancelUntil(std::max(target, 0));
    if (level != -1 || moves) forget_implied();
    // An assumption whose atom was already fixed carries the level that
    // fixed it, and frames recorded after an inconsistency carry levels they
    // never opened: going below such a level may have taken earlier
    // assumptions off the trail, which are put back. An earlier frame that
    // now contradicts (the same atom assumed the other way) is the next to
    // undo.
    restore_frames();
}

void TccSolver::mark_frames_left(bool popped_split) {
    // The topmost frame of an atom gives its sign, as assume does.
    for (const AssumpFrame& f : assumptions_stack)
        if (const int v = var_of(f.atom); v >= 0) assumed_sign[size_t(v)] = f.negated() ? -1 : 1;
    if (!popped_split) return;
    for (const AssumpFrame& f : assumptions_stack)
        if (splitted_eqs.find(f.atom) != nullptr) activate_splitted(f.atom, true);
}

void TccSolver::restore_frames() {
    if (to_undo != nullptr) return;
    // What the intake enqueued (a unit at level 0, a clause's asserted
    // literal) is propagated at its own level before any frame opens a new
    // one: a conflict analysed there must hold a literal of that level.
    if (consistent) {
        if (Clause* confl = do_propagation()) {
            to_undo = atom_after_conflict(confl);
            return;
        }
    }
    if (!consistent) {
        // The clauses alone are unsatisfiable.
        to_undo = first_atom();
        return;
    }
    for (size_t i = 0; i < assumptions_stack.size(); i++) {
        AssumpFrame& f = assumptions_stack[i];
        if (contradicts(f)) {
            to_undo = f.atom;
            return;
        }
        if (is_constant(f.atom)) continue;
        if (agrees(f)) {
            f.set_level(var_level[atom_to_var(f.atom)]);
            continue;
        }
        if (Clause* confl = redo(i)) {
            to_undo = atom_after_conflict(confl);
            return;
        }
    }
}

void TccSolver::undo_all() {
    the_logger() << loglevel(3) << "TCC undo all" << EndLog;
    while (!assumptions_stack.empty()) {
        const AssumpFrame f = assumptions_stack.back();
        assumptions_stack.pop_back();
        activate_splitted(f.atom, false);
        if (const int v = var_of(f.atom); v >= 0) assumed_sign[size_t(v)] = 0;
    }
    to_undo = nullptr;
    cancelUntil(0);
    forget_implied();
    // A conflict here means the clauses alone are unsatisfiable.
    if (do_propagation() != nullptr) consistent = false;
}

// ---- the atom to undo --------------------------------------------------------------------------

Term* TccSolver::get_assumption_to_undo() {
    if (assumptions_stack.empty()) return nullptr;
    int a = -1;
    for (int k = trail.size() - 1; k >= 0 && a < 0; k--) {
        // Variables made after registration (theory lemmas) are never assumed.
        const size_t x = size_t(var(trail[k]));
        if (x < assumed_sign.size() && assumed_sign[x] != 0) a = var(trail[k]);
    }
    if (a < 0) a = var_of(assumptions_stack[0].atom);
    Term* candidate = nullptr;
    for (size_t i = assumptions_stack.size(); i-- > 0;) {
        const AssumpFrame& f = assumptions_stack[i];
        const int v = var_of(f.atom);
        if (v < 0) continue;
        const bool assigned = value(v) != l_Undef;
        if (!use_backjumping) {
            if (!assigned) {
                candidate = f.atom;
            } else if (candidate != nullptr) {
                return candidate;
            } else if (v == a) {
                return f.atom;
            }
        } else {
            if (!assigned) {
                candidate = f.atom;
            } else if (v == a) {
                return contradicts(f) ? f.atom : candidate;
            }
        }
    }
    return candidate;
}

Term* TccSolver::compute_backjump_atom() {
    Logger& log = the_logger();
    if (!consistent) return first_atom();
    for (;;) {
        while (Clause* confl = do_propagation()) {
            log << loglevel(3) << "Found new conflict after initial unit propagation\n" << EndLog;
            if (decisionLevel() == 0) {
                // The clauses alone are unsatisfiable.
                consistent = false;
                return first_atom();
            }
            learn(confl);
        }
        const int d = decisionLevel();
        cancelUntil(0);
        to_undo = first_atom();
        if (to_undo == nullptr) return nullptr;
        log << loglevel(3) << "DPLL is at level " << d << ", initial guess of undo atom at level "
            << assumptions_stack[0].level() << " (atom " << to_undo << ")"
            << ". assumptions_stack.back().level = " << assumptions_stack.back().level() << EndLog;
        bool again = false;
        for (size_t i = 0; i < assumptions_stack.size() && !again; i++) {
            AssumpFrame& f = assumptions_stack[i];
            log << loglevel(3) << "Trying to redo " << (f.negated() ? "!" : "") << f.atom << EndLog;
            if (contradicts(f)) return f.atom;
            if (agrees(f) || is_constant(f.atom)) {
                if (!is_constant(f.atom)) f.set_level(var_level[atom_to_var(f.atom)]);
                continue;
            }
            log << loglevel(3) << "It has no value, redoing it\n" << EndLog;
            if (Clause* confl = redo(i)) {
                log << loglevel(3) << "Found new conflict after unit propagation on the assumption\n" << EndLog;
                learn(confl);
                again = true;
            }
        }
        if (!again) return nullptr;
    }
}

// ---- queries ---------------------------------------------------------------------------------------

lbool TccSolver::get_value(Term* t) {
    if (t->get_kind() == Term::TERM_TRUE) return l_True;
    if (t->get_kind() == Term::TERM_FALSE) return l_False;
    return value(atom_to_var(t));
}

Term* TccSolver::get_reason(Term* t) {
    if (is_constant(t) || !t->is_atom()) return nullptr;
    const int v = find_atom_var(t);
    if (v < 0 || value(v) == l_Undef) return nullptr;
    // The literal of t that is false now, and what it follows from.
    const Lit p(v, value(v) == l_True);
    vec<Lit> out;
    analyzeFinal(p, out);
    int best = 0;
    for (int i = 1; i < out.size(); i++)
        if (var_level[var(out[i])] > var_level[var(out[best])]) best = i;
    return var_to_atom[var(out[best])];
}

int TccSolver::get_implied(std::vector<Term*>* out) {
    out->clear();
    for (const Lit l : stored_implied) {
        Term* a = var_to_atom[var(l)];
        out->push_back(sign(l) ? formula->make_not(a) : a);
    }
    forget_implied();
    return int(out->size());
}

void TccSolver::mark_reported(Term* atom) {
    const int v = is_constant(atom) ? -1 : find_atom_var(atom);
    if (v < 0) return;
    if (reported_var.size() <= size_t(v)) reported_var.resize(size_t(v) + 1, 0);
    reported_var[size_t(v)] = 1;
}

void TccSolver::forget_implied() {
    for (const Lit l : stored_implied) implied_listed[size_t(var(l))] = 0;
    stored_implied.clear();
}

}  // namespace qorv
