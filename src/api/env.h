// Env: the state behind one C API environment handle. It owns (or shares)
// the term manager, the configuration record, the DPLL(T) engine and the
// bookkeeping of backtrack levels, all-sat enumeration and models; the qorv_*
// functions in capi_*.cc are thin layers over its operations.
//
// Three kinds share this class: an ordinary environment (owns its Formula),
// a shared environment (uses the Formula of the environment it was made
// from, recorded as `parent`), and a tcc environment (TccEnv, over another
// environment's Formula, with an incremental theory-check solver instead of
// the engine).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quorvex"

#include "api/api_tracer.h"
#include "api/term_handles.h"
#include "core/formula.h"
#include "core/option_parser.h"
#include "core/smt_options.h"
#include "core/term_map.h"
#include "engine/model_store.h"
#include "engine/smt_solver.h"
#include "engine/tcc_solver.h"
#include "interp/atom_classifier.h"
#include "preprocess/ackermanizer.h"
#include "preprocess/canonizer.h"

namespace qorv {
class EqualitySplitter;
}

namespace qorv::api {

// Which passes the assertion road must run for the terms built so far. The
// constructors, the readers and term copying set them; nothing clears them.
struct PreprocessFlags {
    bool ite_removal = false;
    bool canonization = false;
    bool purification = false;
    bool boolean_arguments = false;  // an application with a Boolean argument other than a constant

    void merge(const PreprocessFlags& o) {
        ite_removal |= o.ite_removal;
        canonization |= o.canonization;
        purification |= o.purification;
        boolean_arguments |= o.boolean_arguments;
    }
    void set_all() { ite_removal = canonization = purification = boolean_arguments = true; }
};

// What every environment over one Formula shares: the Formula itself,
// which lives until the last of them is destroyed (in whatever order), the
// preprocessing flags of the terms built in it, the handles of its terms
// and declarations, and the count of enumerations running over it.
struct SharedFormula {
    SharedFormula() : formula(new Formula()), handles(formula.get()) {}

    std::unique_ptr<Formula> formula;
    PreprocessFlags flags;
    TermHandles handles;  // goes before the Formula
    int enumerations = 0;
};

class Env {
public:
    // Theory codes of the C API and the solver name each one adds.
    static constexpr int NUM_THEORIES = 7;
    static const char* theory_solver_name(int code);

    // An ordinary environment (creator null: a new Formula of its own) or
    // one over the Formula of `creator`. Shared environments set `parent`
    // afterwards.
    explicit Env(Env* creator);
    virtual ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    // The canonical form of an atom built by an equality or comparison
    // constructor.
    virtual Term* canonize_atom(Term* atom);

    // The flags to set when a constructor builds a term that needs a pass:
    // the environment's own and those of every environment on its Formula.
    void mark(bool PreprocessFlags::*flag) {
        flags.*flag = true;
        shared->flags.*flag = true;
    }
    void mark_all() {
        flags.set_all();
        shared->flags.set_all();
    }

    // The handle of a term (declaration) of this environment's Formula.
    qorv_term handle(Term* t) { return shared->handles.handle(t); }
    qorv_decl handle(Symbol* s) { return shared->handles.handle(s); }

    // Back to the unconfigured state (keeps terms, declarations, the
    // combination mode and the preprocessing flags).
    void reset();

    // ---- configuration ----
    int add_theory(int code);
    virtual int set_option(const char* name, const char* value);
    // The one-time set-up at the first assertion (no effect afterwards).
    void setup_options();

    // ---- assertions and backtrack levels (assert_road.cc) ----
    int assert_formula(Term* t);
    int push_backtrack_point();
    int pop_backtrack_point();
    // Every recorded formula, base level first.
    std::vector<Term*> asserted_formulas() const;
    // The conjunction of every recorded formula (or of `formulas`), folded
    // formula by formula.
    Term* asserted_conjunction();
    Term* conjunction_of(const std::vector<Term*>& formulas);

    // ---- solving (solve.cc) ----
    // Unknown instead of satisfiable when the atoms use operators that no
    // added theory interprets, and, without a combination mode, when terms
    // are shared between EUF and another theory and the model does not make
    // the formula true (only there is the model built at the answer; its
    // values stay readable), and when a refused formula stands on the
    // levels. Each case says why at log level 1. Otherwise the model is
    // built when it is first read.
    int solve();
    // `important` null: the atoms of the previous enumeration.
    int all_sat(const std::vector<Term*>* important, qorv_all_sat_model_callback cb,
                void* user_data);

    // A fresh Boolean variable "_" + prefix + number.
    Term* fresh_bool_var(const char* prefix);

    // ---- interpolation, unsat cores and theory lemmas (interpolation.cc) ----
    // Switches interpolation and proof logging on; -1 when already on or
    // when something was asserted or pushed.
    int init_interpolation();
    int create_itp_group();
    int set_itp_group(int group);
    // An interpolant of the groups `a_groups` against the others; null when
    // interpolation is off, when it cannot be built, or when the last
    // unsatisfiable search is no longer current.
    Term* get_interpolant(const std::vector<int>& a_groups);
    // The core of the last unsatisfiable search (without activation
    // variables); null without a current refutation proof.
    Term* get_unsat_core();
    int get_theory_lemmas(std::vector<Term*>* out) const;

    // ---- models (model.cc) ----
    // The model of the last satisfiable answer, built on first use (without
    // a model when building it failed: no values, a log line says why),
    // from what the answer rested on even when the environment changed
    // since (see keep_model_basis).
    ModelStore& model();
    // Called before every change of what a model is built from (an
    // assertion, a push or pop, a theory added): after a satisfiable answer
    // whose model is not built yet, keeps that answer's basis (ModelBasis)
    // and has the engine record its changes, so that a model read later is
    // the answer's whole model.
    void keep_model_basis();
    // The changes that would lose a part of the basis call these first: the
    // top level is popped; the Ackermann map or the purification terms
    // change.
    void basis_level_popped();
    void basis_keeps_ackermann();
    void basis_keeps_purification();
    // The formulas asserted at the answer of the basis.
    std::vector<Term*> answer_formulas() const;
    // The value of t; null when the model has none or the value is an
    // arithmetic term that is not a number.
    Term* model_value(Term* t);
    // The model makes the conjunction of the asserted formulas (and of the
    // enumerated literals) true.
    bool model_holds();
    // Inside an enumeration's callback: the model being reported, as
    // literals over the caller's atoms; the model walks them too.
    std::vector<Term*> enumerated_literals;
    // What the model walks: the asserted formulas and the enumerated
    // literals.
    Term* model_root();
    // Without a combination mode, over terms EUF shares with another
    // theory, no theory checks the whole assignment: a satisfiable answer
    // (and an enumeration's model, also over the `important` atoms) rests
    // on its model.
    bool rests_on_model(const std::vector<Term*>& important = {});
    // Logs at level 1 why an answer resting on its model is unknown.
    static void log_combination_rule();
    // Every (term, value) pair of the model.
    std::vector<std::pair<Term*, Term*>> model_pairs();

    // ---- state ----
    // The number that the environment's handle holds (EnvRegistry); 0 when
    // the handle space had none left.
    uintptr_t serial = 0;
    // The handle of the environment a shared one was made from (0: none).
    // A handle, not a pointer: that environment may be destroyed first.
    uintptr_t parent = 0;
    // The Formula and what goes with it, shared with every environment made
    // over it.
    std::shared_ptr<SharedFormula> shared;
    Formula* formula;
    // This environment created the Formula.
    bool owns_formula = false;
    // All-sat enumerations running in this environment (its caller's
    // callback is running, or may run): the API refuses calls that would
    // change the environment meanwhile.
    int searching = 0;
    SmtOptions options;
    PolarityMap atom_polarities;
    std::unique_ptr<SmtSolver> solver;  // null in a tcc environment
    std::unique_ptr<ModelStore> model_store;  // dropped by solve, all-sat, reset
    // The last solve answered unknown for operators no added theory reads:
    // no values are read.
    bool model_withheld = false;
    // The last solve answered satisfiable.
    bool answer_sat = false;
    // What the model of a satisfiable answer rests on besides the engine,
    // kept from the first change after the answer while its model is not
    // built. Each part is taken only when a change would lose it.
    struct ModelBasis {
        struct PolarityChange {
            const Term* atom;
            Polarity before;
            Polarity after;
        };
        // The formulas asserted at the answer: the first sizes[i] of level
        // i; those of the levels popped since (from `unpopped` up) moved to
        // popped[i] as their levels went.
        std::vector<size_t> sizes;
        size_t unpopped = 0;
        std::vector<std::vector<Term*>> popped;
        // The Ackermann map and the purification terms at the answer (null
        // while unchanged).
        std::unique_ptr<TermMap<Term*>> ack_map;
        std::unique_ptr<std::unordered_set<Term*, TermIdHash>> purification_terms;
        // Each change of an atom's polarity since.
        std::vector<PolarityChange> polarities;
    };
    std::unique_ptr<ModelBasis> model_basis;
    TermMap<Term*> model_term_map;             // never filled
    std::vector<int> theories;
    int theory_combination = 0;
    bool setup_done = false;
    std::vector<std::string> queued_options;
    OptionParser option_parser;
    bool model_wanted = true;
    PreprocessFlags flags;
    bool interpolation = false;
    std::unique_ptr<interp::AtomClassifier> classifier;
    int next_itp_group = 0;
    // The caller's current group id (any non-negative int).
    int itp_group = 0;
    // The classifier's groups are slots: one per caller group and level
    // (each pushed level a new instance; the base level is instance 0), so
    // that popping a level takes exactly its formulas off both sides.
    // (instance, group id) -> slot, given in the order first used; and the
    // group id of each slot.
    std::map<std::pair<int, int>, int> itp_slots;
    std::vector<int> slot_groups;
    // Per open backtrack point while interpolation is on: its instance, and
    // slot to the activation variable of that slot.
    std::vector<int> level_instances;
    int next_level_instance = 1;
    std::vector<std::map<int, Term*>> level_group_vars;
    // The group id of each recorded formula, parallel to level_formulas
    // while interpolation is on.
    std::vector<std::vector<int>> level_groups;
    // Every activation variable made while interpolation was on (left out
    // of unsat cores, also after their level was popped).
    std::vector<Term*> group_activations;
    // What the last answer rests on: interpolants and cores describe only a
    // current unsatisfiable answer.
    enum class UnsatBasis { NONE, SEARCH, CONSTANT };
    UnsatBasis unsat_basis = UnsatBasis::NONE;
    // The fresh interface terms of purification.
    std::unordered_set<Term*, TermIdHash> purification_terms;

    // One record per open backtrack point.
    struct Level {
        Term* activation = nullptr;    // made by the first clause that needs it
        std::vector<Term*> units;      // literals of unit-only assertions
        // The Ackermann state at the push, back at the pop: the constraints
        // of the level's applications leave with its clauses.
        std::shared_ptr<const Ackermanizer> ackermann;
    };
    std::vector<Level> level_assumptions;
    std::vector<std::vector<Term*>> level_formulas;  // base level first
    // Per level, what its formulas ask of the theories.
    std::vector<TheoryVocabulary> level_vocabulary;
    // Per level, the important atoms defined there (enumeration_symbol).
    std::vector<std::unordered_map<Term*, Term*>> enumeration_names;

    Term* allsat_selector = nullptr;
    // The atoms of the last enumeration that was given a list.
    std::vector<Term*> allsat_atoms;
    bool allsat_atoms_given = false;

    std::unique_ptr<Canonizer> canonizer;
    Ackermanizer ackermanizer;

    // Records the calls on this environment as a C program; null (no trace)
    // unless a caller of the library's internals installs one.
    std::unique_ptr<ApiTracer> tracer;

protected:
    struct NoEngine {};
    // The Env part of a tcc environment: no SmtSolver.
    Env(Env* creator, NoEngine);

private:
    void make_engine();
    void register_options();
    // Ackermann expansion with interpolation on: every formula but a
    // constant is refused (recorded, never handed to the engine).
    bool refuses_formulas() const { return options.ack && interpolation; }
    // The conjunction of the levels (each level's formulas conjoined).
    Term* level_conjunction();
    // The answer after a satisfiable search (see solve).
    int checked_sat();
    // The asserted formulas, or the important atoms of an enumeration, use
    // operators that no added theory interprets (with no theory added: any
    // atom but a Boolean variable); logs at level 1 which theory to add.
    bool lacks_theory(const std::vector<Term*>& important);
    // The footprint of the asserted formulas; walked again only when they
    // changed since the last solve.
    const TheoryFootprint& asserted_footprint();
    std::vector<Term*> footprint_roots;
    TheoryFootprint footprint_of_roots;
    // The assumptions of a solve: activation variables and unit literals.
    std::vector<Term*> level_assumption_terms() const;
    // Steps of the assertion road after the passes.
    void merge_polarities(const PolarityMap& local);
    void merge_polarity(const Term* t, Polarity p);
    void add_split_equalities();
    // Splits one equality: its splitting clauses in `clauses`.
    void split_equality(EqualitySplitter& splitter, Term* eq, std::vector<Formula::Clause>& clauses);
    // The passes, the conversion and the engine, for the formula's root.
    void take_road();
    // The symbol the engine enumerates for an important atom: the atom when
    // the engine knows it (or it is a Boolean variable), else a fresh
    // variable defined as the atom through the assertion road.
    Term* enumeration_symbol(Term* atom);
    Term* activation_literal();
    // The slot of the current group on the top level (made on first use)
    // becomes the classifier's current group.
    void select_itp_slot();
};

// An incremental theory-check environment: a TccSolver over the Formula of
// the environment it was made from, fed by a shorter assertion road. Its
// atoms are not canonized.
class TccEnv : public Env {
public:
    TccEnv(Env* creator, bool flag);
    ~TccEnv() override;

    Term* canonize_atom(Term* atom) override { return atom; }

    // Refuses (-1, with a warning line) a value of an option that the
    // theory-check road cannot take: "sl" and "toplevelprop" (the road runs
    // static learning with its level-2 switches and no top-level
    // propagation), "dual_rail" but "off" (one variable per atom),
    // "pure_literal_filter" but "false" (no polarity map), and, without the
    // flag, "mixed_cs" but "false" (conflicts are learnt without theory
    // literals). Queues the others as Env::set_option does.
    int set_option(const char* name, const char* value) override;
    // The one-time set-up, before the solver takes anything: the first call
    // that registers, asserts, assumes, undoes, checks, solves or enumerates
    // runs it (options set later are refused, also after a reset). Holds the
    // values the road fixes.
    void set_up();

    int tcc_add_theory(int code);
    // 0; 1 when the TccSolver refuses an atom of a clause.
    int tcc_assert_formula(Term* t);
    // Registers an atom with the TccSolver; the term the solver holds for
    // it (solver_atom), or null when it is refused.
    Term* tcc_register(Term* atom);
    // The term the solver holds for a caller's atom: the atom itself, or,
    // for an atom over a term if-then-else (which no theory solver reads), a
    // fresh Boolean variable defined as the atom through the assertion road.
    // Null for an atom whose variable is not made yet when `make` is false.
    Term* solver_atom(Term* atom, bool make);
    // A literal of the solver as the caller's: a defined variable as its
    // atom.
    Term* caller_literal(Term* lit);
    // The answer of a check or solve: 1 (consistent) stays undecided (-1)
    // while the atoms use operators that no added theory interprets (with no
    // theory added: any atom but a Boolean variable).
    int decided(int answer) const;
    int tcc_all_sat(const std::vector<Term*>* important, qorv_all_sat_model_callback cb, void* user_data);

    std::unique_ptr<TccSolver> tcc_solver;
    // What the registered atoms and asserted formulas ask of the theories.
    TheoryVocabulary vocabulary;
    // The variables defined as atoms over term if-then-else, both ways.
    std::unordered_map<Term*, Term*> atom_variables;
    std::unordered_map<Term*, Term*> defined_atoms;
    // The environment was set up once (a reset does not undo it).
    bool solver_set_up = false;

private:
    // The passes, the conversion and the clauses of one formula; 1 when the
    // TccSolver refuses an atom of a clause.
    int take_tcc_road(Term* t);
};

}  // namespace qorv::api
