// TccSolver: the engine behind the tcc environment of the public API. A
// caller registers atoms and clauses once, then pushes and pops assumptions
// (atoms asserted true or false, one decision level each), asks whether they
// are consistent with the clauses and the theories, reads the atoms they
// imply and the reason of an atom's value, and can run a full solve under
// them. When the assumptions become inconsistent the solver names the
// assumption to undo; the caller undoes back to it (or further).
//
// Registered atoms are non-decision variables of the core: the search never
// branches on them; assumptions are the decisions. With `use_backjumping`,
// conflicts of assumptions are analysed and learnt and the atom to undo is
// found by redoing the assumptions over what was learnt; without it, by
// scanning the trail.
//
// Files: tcc_solver.cc (state, registration, assumptions, undo, queries),
// tcc_solver_check.cc (consistency check and solve).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/term_map.h"
#include "engine/smt_solver.h"
#include "preprocess/equality_splitter.h"

namespace qorv {

class TccSolver : public SmtSolver {
public:
    // One assumption: the atom, then bit 31 `negated` and bits 0-30 the
    // decision level of its variable (a signed 31-bit number; -1: the
    // variable was unassigned, or undoing the frame moves nothing).
    struct AssumpFrame {
        Term* atom;
        uint32_t word;
        AssumpFrame(Term* a, bool negated, int level) : atom(a), word(negated ? 0x80000000u : 0u) {
            set_level(level);
        }
        bool negated() const { return (word >> 31) != 0; }
        int level() const { return int32_t(word << 1) >> 1; }
        void set_level(int l) { word = (word & 0x80000000u) | (uint32_t(l) & 0x7FFFFFFFu); }
    };
    static_assert(sizeof(uint32_t) == 4, "the level word is 32 bits");

    // Switches dual rail off in `options` (every atom has one variable).
    TccSolver(SmtOptions& options, Formula* formula, bool use_backjumping);
    ~TccSolver() override;

    using SmtSolver::add_clause;
    using SmtSolver::assume;
    using SmtSolver::get_reason;
    using SmtSolver::solve;

    // Registers an atom (the constants are accepted and not registered);
    // false for a term that is not an atom. With split_eq an equality also
    // registers its two inequalities and the clauses that tie them to it.
    bool add_constraint(Term* t);
    // Registers the atoms of a clause of literal terms and adds it as an
    // input clause; false (at the first refused literal) for a non-atom.
    // Added while assumptions stand, it leaves them on the trail.
    bool add_clause(std::vector<Term*>& clause);
    // Pushes an assumption; after an inconsistency it is only recorded.
    void assume(Term* t, bool negated);
    // Pops the assumptions down to and including the topmost frame of t.
    // An atom that is not assumed changes nothing.
    void undo(Term* t);
    void undo_all();
    // The current value of a registered atom (the constants by kind).
    lbool get_value(Term* t);
    // An atom among those that fix t's value: the one decided last among
    // t's own atom and the assumptions it follows from; null for constants,
    // non-atoms and atoms without value.
    Term* get_reason(Term* t);
    // The literals implied by the assumptions since the last read or undo
    // (with `implied_marked_only`, of the atoms marked by mark_reported).
    int has_implied() const { return int(stored_implied.size()); }
    // Hands them over as atoms (negated where false) and forgets them.
    int get_implied(std::vector<Term*>* out);

    // Consistency of the assumptions with the clauses and the theories:
    // an approximate check (early pruning) or a complete one (a search
    // above the assumptions over the remaining decision variables). False
    // with the atom to undo in *out (and kept until undone).
    // TheorySolver::ExceptionIncomplete of a complete check passes through
    // with the engine back at the level of the assumptions.
    bool is_consistent(bool approximate, Term** out);
    // A full search under the assumptions; false with the atom to undo.
    // TheorySolver::ExceptionIncomplete passes through with the assumptions
    // in place again.
    bool solve(Term** out);

    // Marks a registered atom (nothing for one without a variable) as one
    // whose implied literals are stored while `implied_marked_only` is on.
    void mark_reported(Term* atom);
    // Only the marked atoms' literals are stored as implied: the caller's
    // own atoms, not those the solver or a pass made (definitions of term
    // if-then-else, the atoms of theory lemmas).
    bool implied_marked_only = false;

    // Sets the theory solvers up while atoms wait to be told.
    void init_theory_solvers() override;

    // The halves of a split equality become decision variables (on) or stop
    // being ones (off).
    void activate_splitted(Term* t, bool on);
    // Appends the trail literals after the last assumption's to
    // stored_implied.
    void do_store_implied();
    // The assumption that an inconsistency found without analysis calls to
    // undo (null when none can be named).
    Term* get_assumption_to_undo();
    // Learns the pending conflicts, then redoes the assumptions from level 0:
    // the first that contradicts what is now known is the atom to undo; null
    // when every assumption could be redone.
    Term* compute_backjump_atom();

    EqualitySplitter eq_splitter;
    Term* to_undo = nullptr;
    bool init_pending = true;
    // Equality atom to its two inequality atoms (x <= y, y <= x); an element
    // is null when the inequality was registered before.
    TermMap<std::pair<Term*, Term*>> splitted_eqs;
    std::vector<AssumpFrame> assumptions_stack;
    std::vector<Lit> stored_implied;
    // By variable: its literal is in stored_implied.
    std::vector<char> implied_listed;
    // By variable: marked by mark_reported.
    std::vector<char> reported_var;
    // The lemmas whose atoms are to be decided while they are open
    // (decide_open_lemma), as literals: the engine applies that rule when a
    // lemma comes, and a solve (which decides every variable) or an undo
    // (which stops deciding the halves of an equality) may take it back.
    std::vector<std::vector<Lit>> decision_lemmas;
    // By variable: 1 assumed true, -1 assumed false, 0 not assumed.
    std::vector<signed char> assumed_sign;
    bool use_backjumping;

private:
    // The variable of a registered atom; -1 for the constants.
    int var_of(const Term* t) const;
    bool is_constant(const Term* t) const { return t->is_boolean_constant(); }
    // The frame's assumption contradicts / agrees with the current value.
    bool contradicts(const AssumpFrame& f);
    bool agrees(const AssumpFrame& f);
    // Analyses `confl`, backjumps and enqueues the learnt literal (its
    // clause kept as a learnt clause); answers the backjump level.
    int learn(Clause* confl);  // -1 at level 0 (the clauses are unsatisfiable)
    // Puts the assumption of frame i on the trail again at a new level;
    // false on a conflict (left to the caller).
    Clause* redo(size_t i);
    // Propagates what waits on the trail, then puts every frame off the
    // trail on it again, so the trail holds every assumption still on the
    // stack; names the atom to undo after a conflict, the first contradicted
    // frame, or the first frame when the clauses alone are unsatisfiable.
    // Nothing while an atom to undo is named.
    void restore_frames();
    // After frames were popped: an atom assumed more than once keeps its
    // sign, and an equality its decided halves (when `popped_split`), while
    // a frame of it is left.
    void mark_frames_left(bool popped_split);
    // Empties stored_implied.
    void forget_implied();
    // The first frame's atom, or null on an empty stack.
    Term* first_atom() const { return assumptions_stack.empty() ? nullptr : assumptions_stack[0].atom; }
    // Names the atom to undo after a conflict of the current assignment
    // (learnt first with backjumping).
    Term* atom_after_conflict(Clause* confl);
    bool fail(Term* atom, Term** out, const char* tag);
    // One round of is_consistent: 1 consistent, 0 inconsistent (the atom to
    // undo in *out), kCheckAgain when every assumption was redone after a
    // conflict that named none of them.
    static constexpr int kCheckAgain = -1;
    int check_round(bool approximate, Term** out);
    // The complete check's search above the assumptions (results as above);
    // `trail_seen`: the theories have accepted the trail as it stands.
    int search_above(Term** out, bool trail_seen);
    // Applies the engine's rule for lemmas over atoms that are not decided
    // (decide_open_lemma) to every such lemma, as it stands on the trail now.
    void decide_lemma_atoms();
    // Answers a conflict with `atom` to undo; a null atom while the clauses
    // are satisfiable asks for another round, once every assumption is back
    // on the trail (one that cannot be put back is the atom to undo).
    int settle(Term* atom, Term** out, const char* tag);
    // Every assumption holds on the trail.
    bool frames_hold();
    // Puts the assumptions back on the trail after the engine went below
    // them; the atom to undo when one is contradicted, else null.
    Term* put_frames_back();
    void log_assumptions();

    vec<Lit> learnt_tcc;  // scratch of learn
};

}  // namespace qorv
