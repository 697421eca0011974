// SmtSolver: the DPLL(T) engine. A CDCL core (Solver) extended with an atom
// table that maps terms to SAT variables, the theory solvers that decide the
// atoms' theories, and the bookkeeping between the two: which trail literals
// each theory solver has received (TSGiveHelper), pending theory
// implications, theory clauses, all-sat enumeration, statistics and the
// proof hooks.
//
// Files: smt_solver.cc (state, atoms, model values, theory lemmas,
// statistics), smt_solver_intake.cc (clauses), smt_solver_theory.cc (theory
// set-up, calls, conflicts, lemmas, implications), smt_solver_search.cc
// (solve, search, restarts, decisions, backtracking, clause upkeep),
// smt_solver_allsat.cc (all-sat), smt_solver_proof.cc (proof and
// interpolation hooks).
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/polarity.h"
#include "core/smt_options.h"
#include "core/term.h"
#include "core/term_map.h"
#include "core/term_properties.h"
#include "core/term_table.h"
#include "engine/allsat_hook.h"
#include "engine/atom_table.h"
#include "engine/dtc_manager.h"
#include "engine/ghost_filter.h"
#include "engine/nelson_oppen_emulator.h"
#include "engine/open_clause_index.h"
#include "engine/solver.h"
#include "engine/theory_footprint.h"
#include "engine/theory_solver.h"

namespace qorv {

class Formula;

namespace proof {
class ContraRule;
}

// An equality of two variables or numbers: under delayed combination it can
// be an interface equality, even if its literal was assigned before the
// interface equalities were found.
bool may_be_interface_equality(const Term* atom);

// Term -> polarity of the environment (shared with the polarity analysis).
using PolarityMap = TermTable<Polarity>;

// Counters of one theory solver, printed by the statistics report.
struct TheorySolverStats {
    explicit TheorySolverStats(const std::string& n = "") : name(n) {}
    std::string name;
    int64_t conflicts = 0;
    int64_t implications = 0;
    int64_t complete_calls = 0;
    int64_t approx_calls = 0;
    int64_t conflict_lits = 0;
    int64_t explanation_lits = 0;
    int64_t max_conflict_size = 0;
    int64_t max_explanation_size = 0;
    int64_t explanations = 0;
};

// Results of one pass over the theory solvers.
enum TheoryCallResult {
    TCALL_CONSISTENT = 1,  // every solver asked is consistent, nothing new
    TCALL_NEW_INFO = 0,    // implications or clauses were stored: propagate
    TCALL_CONFLICT = -1,   // a conflict was learnt and the engine backjumped
    TCALL_UNSAT = -2,      // a conflict at decision level 0
};

class SmtSolver : public Solver {
public:
    // How much of the trail one theory solver has received: `given` is the
    // next trail position to hand over; `levels` holds the value `given` had
    // when each open decision level (and each set-up with new atoms) began.
    // Backtracking over k levels pops k entries and restores `given` to the
    // last one popped, so undone literals are handed over again.
    struct TSGiveHelper {
        TSGiveHelper() : levels(1, 0u), given(0) {}
        std::deque<unsigned> levels;
        unsigned given;
    };

    // A theory implication waiting to be enqueued: its explanation clause
    // (null when explained lazily) and, with proof logging, its proof. A
    // frame holds one reference on each.
    struct TPStackFrame {
        Lit lit;
        Clause* reason;
        proof::InferenceRule* proof;
    };

    // Keeps a reference to `options` (the engine writes `aep` back) and
    // copies its theory-solver list. No variables, atoms or theory solvers.
    SmtSolver(SmtOptions& options, Formula* formula);
    ~SmtSolver() override;

    // ---- atoms (smt_solver.cc) ----------------------------------------------

    // The SAT variable of `atom` (not a negation) in *var, made when new;
    // true only when the atom was new. With dual rail a new atom takes two
    // consecutive variables that may not both be true.
    bool add_atom(Term* atom, int* var);
    // This engine split eq into le1 and le2 and holds (or is about to hold)
    // the clauses that tie them. Only such atoms get the split flag when
    // registered: the Formula's mark may come from another environment over
    // the same Formula, whose engine alone holds those clauses.
    void note_split_equality(const Term* eq, const Term* le1, const Term* le2);
    // The variable of a registered atom; an unknown atom is a fatal internal
    // error.
    int atom_to_var(const Term* atom) const;
    // The variable of `atom`, or -1 when it is not registered.
    int find_atom_var(const Term* atom) const;
    // The "cnfvar" mark of the atom of `var`.
    bool is_cnf_var(int var) const;
    // The literal of the atom that a SAT literal stands for: the literal
    // itself without dual rail. Under dual rail, over the atom's first
    // variable: a true second rail is the atom false, and a false rail is
    // its atom's other value (the reading the encoding's clauses have), so
    // a clause over rails reads as the clause over atoms it encodes.
    Lit atom_literal(Lit l) const;
    // Under dual rail, the clause literal that negates the atom literal c:
    // the rail of c (the atom's first variable for c positive, its second
    // for c negative), negated.
    static Lit not_rail(Lit c) { return Lit(var(c) + (sign(c) ? 1 : 0), true); }
    // The term of atom_literal(l): the atom, negated for a negative literal.
    Term* literal_term(Lit l) const;
    // The environment's polarity of `atom`; an absent atom is entered with
    // UNKNOWN; UNKNOWN without a polarity map.
    Polarity polarity_of(Term* atom) const;

    // The trail position of var's assignment (-1 when unassigned).
    int pos_in_trail(int var) const { return trail_pos[var]; }
    // var was assigned below trail position pos (unassigned counts as before).
    bool before_in_trail(int var, int pos) const { return trail_pos[var] < pos; }
    bool use_dtc() const { return options.dtc; }
    // Under delayed combination an atom that may be an interface equality:
    // the theories need both of its values, whatever the filters say.
    bool combination_needs(int var) const {
        return options.dtc && (size_t)var < var_to_atom.size() && var_to_atom[(size_t)var] != nullptr &&
               may_be_interface_equality(var_to_atom[(size_t)var]);
    }
    // var is an interface-equality variable (false before any exist).
    bool is_interface_var(int var) const;
    // Marks the atoms of the literals as atoms of the input (a clause of the
    // formula or an assumption): an inequality that equality splitting made
    // too is classified (delayed combination) and read for model values
    // (no combination) only when it is one.
    void note_input_atoms(const std::vector<Term*>& literals);
    // Live atoms: those of the input of the open backtrack levels, for a
    // caller that tracks them with these calls (an engine whose caller
    // tracks none takes every atom as live). The model and the engine's
    // values go by the live atoms only: a popped level's atoms keep the
    // values the search gives them, which nothing asks to hold. During an
    // enumeration its important atoms are live too: each cube asks them to
    // hold.
    void open_atom_level() { level_atoms.emplace_back(); }
    void close_atom_level();
    void hold_atoms(const std::vector<Term*>& literals);
    bool is_live_atom(const Term* atom) const {
        return level_atoms.empty() || held_live(atom) || shown_in_enumeration(atom);
    }
    // An atom of the environment's polarity map whose both values the
    // theory solvers need from now on: an equality split into two
    // inequalities, and its halves (the arithmetic reads the equality's
    // false value from a false half only).
    void pass_both_polarities(const Term* atom);
    // The pure-literal filter keeps from the theory solvers a true atom that
    // occurs only negatively and a false one that occurs only positively
    // (`p` the atom's polarity).
    bool filter_withholds(const Term* atom, bool positive, Polarity p) const;
    // The clause ties an equality that equality splitting made to its two
    // halves (the one of its three splitting clauses that has three
    // literals).
    bool defines_split_equality(const Clause& c) const;
    bool is_input_atom_var(int var) const {
        return (size_t)var < input_atom_vars.size() && input_atom_vars[(size_t)var] != 0;
    }

    // ---- clauses (smt_solver_intake.cc) --------------------------------------

    // Adds a clause of literal terms (atoms under any number of NOTs).
    // `lemma`: a theory lemma, kept with the learnt and theory flags in
    // theory_clauses and never simplified by the core. `input`: a clause of
    // the input problem (told to the ghost filter; the new atoms of a lemma
    // that is not input are not decided on). Above decision level 0 a clause
    // that is false is a conflict and one that is unit propagates, at once.
    void add_clause(const std::vector<Term*>& clause, bool lemma, bool input);
    // The literals of a clause of literal terms as the intake stores them:
    // constant literals folded (a true one satisfies the clause, false ones
    // drop out), then sorted without repeats; tautology when a literal and
    // its negation both occur. The new atoms of a lemma that is not input are
    // not decided on.
    enum class ClauseForm { satisfied, tautology, literals };
    ClauseForm normalise_clause(const std::vector<Term*>& clause, vec<Lit>& lits, bool lemma, bool input);
    // Adds every clause of the formula's clause list and empties it.
    void add_formula_clauses();

    // ---- search (smt_solver_search.cc) ---------------------------------------

    // Satisfiability under the assumption atoms (each possibly negated).
    // TheorySolver::ExceptionIncomplete passes through after the engine and
    // its theory solvers were brought back to level 0.
    bool solve(const std::vector<Term*>& assumptions);
    bool solve();
    // One search run: l_True, l_False, or l_Undef when the conflict budget
    // ran out (negative budgets: no limit).
    lbool search(int nof_conflicts, int nof_learnts);
    // Preferred atoms first (user polarity), else the core's choice, passing
    // over ghost variables with option ghost_filter.
    Lit pickBranchLit(int polarity_mode, double random_freq);
    // Opens a decision level on the core and on every theory solver.
    void newDecisionLevel();
    // Backtracks the core and every theory solver (also when no level is
    // undone); drops pending theory implications of undone levels.
    void cancelUntil(int level) override;
    // Enqueues a decision or assumption literal without reason.
    void assume(Lit p);
    void init_var_activity();
    void increase_boolean_var_activity();
    void add_preferred_for_branching(Term* atom);
    void clear_preferred_for_branching() { preferred_vars.clear(); }

    // Level-0 simplification; also removes satisfied theory clauses.
    bool simplify();
    // Reduction of learnt and (unless permanent) theory clauses.
    void reduceDB();
    void extra_rescale_activity(float factor) override;

    // ---- all-sat (smt_solver_allsat.cc) ----------------------------------------

    // The atoms reported and blocked (empty: every atom), and the guard: an
    // atom assumed true during the enumeration whose negation, added after
    // it, switches its clauses off (null: none).
    void set_all_sat_important_symbols(const std::vector<Term*>& atoms, Term* guard = nullptr);
    // Registers the theory atoms among `atoms` that the engine does not
    // know (the formula never held them, or simplification took them
    // away), as variables that only enumerations decide: every cube gives
    // an important theory atom a value.
    void add_enumeration_atoms(const std::vector<Term*>& atoms);
    bool all_sat_important(const Term* atom) const;
    // During an enumeration an important atom reaches the theory solvers in
    // both polarities, whatever the pure-literal and ghost filters say: the
    // cube reported holds its value, so the theories must have checked it.
    bool shown_in_enumeration(const Term* atom) const { return options.allsat && all_sat_important(atom); }
    // Reports the model, adds its blocking clause and backjumps; false when
    // no further model can exist.
    bool build_all_sat_model_and_backjump();

    // ---- theory solvers (smt_solver_theory.cc) ------------------------------

    // Creates or reuses one solver per configured name and tells them the
    // atoms registered since the previous solve.
    virtual void init_theory_solvers();
    // One pass over the theory solvers: TCALL_* codes; TCALL_UNSAT leaves
    // the engine inconsistent for good.
    int call_theory_solvers(bool approx, bool check_all);
    int check_theory_solvers(bool approx, bool check_all);  // its pass
    // Hands solver `index` the trail literals it has not received; 0 when
    // none was left, else its push_constraints answer.
    int give_constraints_to_theorysolver(unsigned index, bool approx);
    // Gives the solvers the literals the filter kept from them before their
    // atoms came to occur both ways; true when the assignment changed.
    bool give_widened_literals();
    // Learns the conflict of solver `index` and backjumps; false when the
    // conflict holds at level 0.
    bool store_theory_conflict(unsigned index);
    // Adds the clauses of solver `index`; in search they act at once.
    int learn_new_theory_clauses(unsigned index, const std::vector<std::vector<Term*>>& clauses,
                                 const std::vector<proof::InferenceRule*>& rules,
                                 TheorySolver::NewClausesFlags flags, bool in_search);
    // The lemmas a solver handed over with a conflict, learnt in search once
    // the engine stands where the conflict sent it: the solver gives none of
    // them again (a disequality it recorded as split, say). False when one
    // is false at level 0.
    bool learn_lemmas_of_conflict(unsigned index, bool has_new, std::vector<proof::InferenceRule*>& rules,
                                  TheorySolver::NewClausesFlags flags);
    // Queues the implied literals of solver `index`; true when one was new.
    bool store_theory_implications(unsigned index);
    // Boolean propagation interleaved with the queued implications.
    Clause* do_propagation();
    // The explanation clause of a lazily implied literal (not attached).
    Clause* make_theory_implication(Lit lit, int index);
    void materialize_lazy_reasons();
    // `lit` is no longer implied lazily: its entry of lazy_expl_solver goes.
    void forget_lazy_implication(Lit lit) {
        const size_t code = (size_t)toInt(lit);
        if (code < lazy_expl_solver.size()) lazy_expl_solver[code] = -1;
    }
    // The same for the trail from position `start` up (literals about to be
    // undone); nothing to do while no implication was ever left lazy.
    void forget_lazy_implications_from(int start) {
        if (!lazy_implications_stored) return;
        for (int c = trail.size() - 1; c >= start; c--) forget_lazy_implication(trail[c]);
    }
    Clause* get_reason(Lit lit) override;

    // ---- delayed theory combination (smt_solver_dtc.cc) ------------------------

    // Registers the interface equalities the atoms give rise to (null: the
    // atoms registered since the last scan), splits them with option
    // split_eq, adds the fixed ones as units and tells the theory solvers
    // the full list. Answers the number of new interface-equality atoms,
    // one more when a solver may take on an atom the search has a value
    // for (the assignment must be checked again).
    int init_interface_equalities(std::vector<Term*>* atoms);
    // The emulation check of a total, theory-consistent assignment: -1
    // unsatisfiable, 0 a conflict was learnt, 1 the assignment stands.
    int call_nelson_oppen_emulator();
    // The combination step of a total, theory-consistent assignment:
    // l_Undef to search on, l_True to accept it, l_False unsatisfiable.
    lbool combine_theories();
    // An auxiliary engine takes the variables its owner made since.
    void sync_vars_with_owner();
    // Enters var into the sorted list of interface variables.
    void add_interface_var(int var);
    // Under the emulation an interface atom that the input comes to hold is
    // the engine's own from then on: its value is a fact of every check and
    // stays in the conflicts (the shared solvers hold it either way).
    void release_interface_var(int var);

    // ---- values (smt_solver.cc) ----------------------------------------------

    void get_bool_model(std::vector<Term*>& out) const;
    Term* get_model_value(Term* t);
    // A caller that changes the engine after a satisfiable answer (asserts,
    // pops, adds a theory) and reads the model later calls
    // keep_model_inputs() before its first change: until the next search
    // the engine then records how the inputs of the two calls above change
    // (live atoms, input atoms, theory names, consistency).
    // rewind_model_inputs() puts them back as they were at the answer and
    // replay_model_inputs() as they are now, so that values read in between
    // are the answer's; drop_model_inputs() stops the record.
    void keep_model_inputs();
    void rewind_model_inputs();
    void replay_model_inputs();
    void drop_model_inputs();
    // The footprint of every atom registered so far (see atom_footprint).
    const TheoryFootprint& footprint();
    int get_theory_lemmas(std::vector<Term*>* out) const;
    void print_stats(std::ostream& out);

    // ---- proofs (smt_solver_proof.cc) -----------------------------------------

    void build_toplevel_conflict_proof(Lit p) override;
    using Solver::build_toplevel_conflict_proof;
    void create_assumption_proof(Lit p) override;
    void print_proof(std::ostream& out) override;
    // Records the proof of a theory clause: a theory leaf with `rule`, or an
    // input-clause leaf without one.
    void store_theory_proof(Clause* c, proof::TheoryProofRule* rule, TheorySolver* ts);
    // The theory interpolant of one theory leaf of the refutation.
    Term* get_theory_interpolant(proof::ContraRule* r);
    // With interpolation on: the theory atoms that only groups of popped
    // levels hold are retired before each search (they take no part in it:
    // no decision, no hand-over above level 0, no theory implication; the
    // learnt clauses that mention them go), and one that a later assertion
    // holds again comes back.
    void retire_popped_atoms();
    bool is_retired(int var) const {
        const std::vector<char>& r = atom_owner != nullptr ? atom_owner->retired_atoms : retired_atoms;
        return (size_t)var < r.size() && r[(size_t)var] != 0;
    }
    // Brings a retired atom (both rails) back into the search; false when
    // it was not retired.
    bool unretire_atom(int var);

    // Under delayed theory combination: splits the theory conflict r at the
    // interface equality eq it derives, which mixes A and B (see
    // interp::SolverItpInterface::split_theory_leaf).
    Term* split_theory_leaf(proof::ContraRule* r, Term* eq, Term** itps);

    // ---- state ----------------------------------------------------------------

    SmtOptions& options;
    Formula* formula;
    std::vector<Term*> var_to_atom;  // by SAT variable; both rails under dual rail
    // By SAT variable, filled on first use when handing literals over: the
    // variable of the atom's first rail, -1 when no theory solver takes the
    // atom (none, or a Boolean leaf), -2 not looked at yet.
    std::vector<int> theory_base_var;
    AtomTable atom_table;
    PolarityMap* polarity_map;  // the environment's; may be null
    // The atoms of the equalities this engine split and their halves.
    TermMap<bool> own_split_atoms;

    std::vector<TheorySolver*> theory_solvers;  // owned, in tsolver_names order
    // The solvers in the order get_model_value asks them, made again when
    // theory_solvers changes (value_order_of holds the list it was made of).
    struct ValueSource {
        TheorySolver* solver;
        bool euf;
    };
    std::vector<ValueSource> value_order;
    std::vector<TheorySolver*> value_order_of;
    const std::vector<ValueSource>& value_sources();
    std::vector<TheorySolverStats> tsolver_stats;
    std::vector<TSGiveHelper> give_helpers;
    std::vector<std::string> tsolver_names;
    std::vector<std::vector<Lit>> tsolver_constraints;
    // By atom variable: its literal on the trail was last kept from the
    // solvers as a ghost (the Boolean model leaves it out).
    std::vector<char> ghost_withheld;
    // Atoms of pass_both_polarities with the polarity they had before.
    std::vector<std::pair<const Term*, Polarity>> widened_atoms;

    int last_ep_result;
    uint32_t ep_interval;  // doubles in 32-bit arithmetic; 0 stops early pruning
    vec<Clause*> theory_clauses;          // attached; one reference each
    vec<Clause*> removed_theory_clauses;  // detached but kept; one reference each
    std::vector<Lit> implied_lits;
    std::vector<Lit> tmp_lits;
    std::vector<std::vector<Term*>> new_clauses;
    int prev_max_theory_clause_id;
    // While set, the engine lists here the literals of each lemma whose
    // atoms are to be decided (decide_open_lemma): a caller that changes
    // which variables are decided (TccSolver) applies that rule again.
    std::vector<std::vector<Lit>>* decision_lemma_log = nullptr;
    bool disable_mixed_cs;
    // The ghost filter keeps ghost literals from the theory solvers (else it
    // only steers decisions): not where every assigned literal is checked.
    bool withholds_ghosts = true;
    // By literal code: the solver that implied the literal lazily, while the
    // literal waits in a frame or stands on the trail with that implication
    // as its unbuilt reason; -1 none.
    std::vector<int> lazy_expl_solver;
    bool lazy_implications_stored = false;  // some entry was ever set
    std::vector<TPStackFrame> pending_implications;
    int num_input_clauses;
    double avg_clause_len;
    int num_tlemmas_total;
    int num_tlemmas_permanent;
    int num_tlemmas_since_reduce;
    int num_reduce_db;
    int quick_restart_reset_base;
    int quick_restart_first;
    double quick_restart_reset_inc;
    double quick_restart_inc;
    bool reduce_db_requested;
    int ie_split_level;
    std::vector<int>* interface_vars;  // sorted; null until built
    int num_ie_activations;
    // The important atoms of all-sat, as a mark per term id and the ids
    // marked; none marked: every atom is important. (Marks by id rather than
    // a hash set: an enumeration asks once per variable, in variable order,
    // which follows the atoms' ids, so it reads the marks nearly in order.)
    std::vector<char> allsat_important;
    std::vector<uint32_t> allsat_important_ids;
    Term* allsat_guard = nullptr;
    AllSatModelFoundHook* allsat_hook;  // not owned
    std::vector<Term*> allsat_model;
    vec<Lit> allsat_block;        // the blocking clause being built
    vec<int> allsat_level_start;  // scratch of its order
    vec<Lit> allsat_scratch;
    // The clauses of the enumeration, so that the open ones are found
    // without reading the satisfied ones (the index hears of each backtrack).
    OpenClauseIndex allsat_clauses;
    vec<uint32_t> allsat_open_mark;  // by variable
    uint32_t allsat_open_round = 0;
    GhostFilter ghost_filter;
    std::vector<int> set_aside_ghosts;
    // By variable: retired (retire_popped_atoms); empty when none is.
    std::vector<char> retired_atoms;
    interp::AtomClassifier* itp_classifier;  // not owned
    // Off while the engine adds clauses of its own that no interpolation
    // group holds (see init_interface_equalities).
    bool classifying = true;
    bool use_no_emulator;
    bool is_aux_solver;
    // Searches begun so far (solve calls, tcc consistency checks); theory
    // solvers tell one search from the next by it.
    uint64_t num_searches = 0;
    int num_told_vars;
    int ie_scan_start;
    // By variable: the atom occurs in the input (note_input_atoms).
    std::vector<char> input_atom_vars;
    // By first-rail variable, under dual rail: hold_one_rail added the
    // atom's clause (v, v + 1).
    std::vector<char> one_rail_held;
    // Atoms below ie_scan_start the next classification takes again: split
    // inequalities that became input atoms, and interface equalities that
    // a search start retired (registering them brings them back).
    std::vector<Term*> input_halves_pending;
    vec<int> preferred_vars;
    // The auxiliary engine of the emulation: the engine that owns the atom
    // numbering, and the level of the shared theory solvers below its
    // level 0 (its level k is their offset + k).
    SmtSolver* atom_owner = nullptr;
    int solver_level_offset = 0;
    // The theory solvers' models were built by the emulation's search.
    bool models_built_by_emulator = false;
    DtcManager dtc_manager;
    // Without a combination mode: which terms the theory atoms constrain,
    // over the first `footprint_atoms` atoms with `footprint_inputs` input
    // atoms (rebuilt when either grew since).
    TheoryFootprint atom_footprint;
    size_t footprint_atoms = 0;
    size_t footprint_inputs = 0;
    // Atoms marked by note_input_atoms so far.
    size_t num_input_atoms = 0;
    // The live atoms by term id (the atom itself, so that a term of another
    // formula with the same id never counts; a flat array: the atoms come in
    // about id order), and those each open level added (base level first).
    std::vector<const Term*> live_atoms;
    std::vector<std::vector<Term*>> level_atoms;
    // Changes of the live atoms (the footprint is rebuilt after one).
    size_t live_changes = 0;
    size_t footprint_live_changes = 0;
    // The footprint was built during an enumeration (over its atoms).
    bool footprint_enumerating = false;
    // The record of keep_model_inputs: each change of a live-atom slot (by
    // term id), each variable marked an input atom, and the theory names
    // and consistency at the answer.
    struct ModelInputs {
        struct LiveChange {
            uint32_t id;
            const Term* before;
            const Term* after;
        };
        bool recording = false;
        bool rewound = false;
        std::vector<LiveChange> live;
        std::vector<int> inputs;
        size_t theory_names = 0;
        std::vector<std::string> later_names;  // taken off while rewound
        bool consistent = true;
        bool consistent_now = true;
    };
    ModelInputs model_inputs;
    NelsonOppenEmulator no_emulator;

private:
    friend class NelsonOppenEmulator;
    // A constant or a Boolean variable: no theory solver's business.
    static bool boolean_leaf(const Term* a);
    // Sorts a clause of false and open literals in watch order (the watches
    // first) and drops repeated literals.
    void sort_for_watches(vec<Lit>& lits);
    // The clause (not v, not w) between the two rails of a new atom.
    void add_rail_clause(int v, int w);
    // add_atom of an auxiliary engine: the atom is made in the owner, as an
    // interface variable of both (decided only by the auxiliary search).
    bool add_atom_through_owner(Term* atom, int* var);
    // The interface-equality atoms of `ies` and their rails (new ones only);
    // answers the new variables, and the number of known atoms it brought
    // back from retirement.
    int register_interface_atoms(const std::vector<Term*>& ies, std::vector<int>& new_vars);
    // Under dual rail: the clause (v, v + 1) that makes one rail of the atom
    // of `v` hold (once per atom).
    void hold_one_rail(int v);
    // Starts (or widens) splitting on interface equalities at this level.
    void activate_splitting(const std::vector<int>& new_vars);
    // The literal of a term under NOTs, registering its atom; new_atom set
    // when the atom was new.
    Lit literal_of(Term* t, bool* new_atom, bool* negative, int* atom_var);
    // Stores literals as a clause at level 0 or above (attached, watched
    // literals first); the clause object or null.
    Clause* store_clause(vec<Lit>& lits, bool lemma);
    void add_dual_rail_clause(const std::vector<Term*>& clause, bool lemma, bool input);
    // A literal of the clause is an atom that equality splitting made.
    bool holds_split_equality(const Clause& c) const;
    // The interpolation classifier hears of every clause object (and of the
    // atoms of a clause that made none).
    void classify_clause(Clause* c);
    void classify_atoms(const vec<Lit>& lits);
    // Records the atom of `var` in the current group: both rails under
    // dual rail, so that every side query may name either.
    void classify_var(int var);
    void classify_same(int var, Clause* c);
    // Moves a just-stored lemma clause from the core's lists to
    // theory_clauses.
    void move_to_theory_clauses(Clause* c);
    // A clause stored above level 0 that is false or unit acts at once.
    void settle_clause_in_search(Clause* c);
    // The clause of one lemma of solver `index` (literals registered, sorted
    // for the watches, proof stored, counted); null for an empty lemma.
    Clause* new_theory_lemma(unsigned index, const std::vector<Term*>& terms,
                             proof::InferenceRule* rule, bool permanent, bool in_search,
                             std::vector<Term*>& new_atoms, std::vector<int>& new_vars);
    // An open lemma whose open literals are all on variables the search
    // never decides gets them decided.
    void decide_open_lemma(const Clause& c);
    // Runs of the restart policy until search decides.
    lbool restart_loop();
    // The step of a total Boolean assignment: complete check, model, all-sat.
    // A theory conflict counts in `run_conflicts`, the running search run's.
    lbool complete_step(int& run_conflicts);
    // Before a cube is reported every important theory atom has a value
    // (a Boolean atom may stay out of it: it takes either value; without
    // dual rail not while a blocking clause open on it would let the cube
    // overlap one before). l_True:
    // each has one; l_Undef: one was decided, or the clause asking for a
    // value of one whose rails are both false was learnt from, and the
    // search goes on; l_False: no model is left.
    lbool value_important_atoms();
    // Marks (allsat_open_mark == allsat_open_round) the variables that an
    // open clause of the enumeration (no literal true) watches.
    void mark_open_enumeration_watches();
    // Adds a clause of the enumeration whose literals are all false now,
    // in ascending code: kept with the theory clauses (reduction keeps it),
    // analysed as a conflict and learnt from. False when it is false at
    // level 0 (no model is left).
    bool add_enumeration_clause(vec<Lit>& lits);
    // Learns literal 0 of `learnt` after analyze (clause object when two
    // or more literals, or with proof logging), enqueues it, decays.
    void learn_and_assert(vec<Lit>& learnt);
    // Analyses the conflict clause c (its literals false, in watch order),
    // backjumps and learns (learn_and_assert).
    void learn_from_conflict(Clause* c);
    // Puts back the ghost variables set aside.
    void restore_ghosts();
    // Removes the learnt clauses (learnt theory clauses too) that mention a
    // retired atom, except reasons and all-sat blocking clauses.
    void remove_clauses_of_retired_atoms();
    // Marks live (2 in `held`, by variable) the atoms of permanent theory
    // lemmas that hold a live atom.
    void hold_atoms_of_live_lemmas(std::vector<char>& held) const;
    void release_frame(TPStackFrame& f);
    void drop_pending_implications();
    // One progress letter at log level 1.
    void progress(const char* letter);
    // Sets the live-atom slot of `id` (the array grown to hold it), recorded
    // for the model's inputs.
    void set_live(uint32_t id, const Term* atom);
    bool held_live(const Term* atom) const {
        const uint32_t id = atom->get_id();
        return id < live_atoms.size() && live_atoms[id] == atom;
    }
    void update_ep_interval(int result);

    // Under dual rail: var is the second rail of its atom.
    bool second_rail(int var) const {
        return var_to_atom[var] != nullptr && atom_table.find(var_to_atom[var])->var() != var;
    }

    vec<Lit> learnt_lits;  // theory conflict clauses being built
    vec<Lit> expl_lits;    // explanation clauses being built
};

}  // namespace qorv
