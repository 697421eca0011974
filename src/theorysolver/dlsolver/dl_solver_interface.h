// DlSolverInterface: the theory solver "dl". It reads arithmetic atoms as
// difference constraints x - y kind k (a missing side is the zero variable)
// and decides them with a graph solver (DlSolver<T>, dl_solver.h) driven
// through DlGenericSolver:
//  - atoms (dl_solver_interface.cc): which atoms it takes, their difference
//    form, integer constants rounded into the bound they mean;
//  - solver choice (dl_solver_interface_choice.cc): the number type and, for
//    a real problem over machine integers, the scale of the constants;
//  - search (dl_solver_interface_search.cc): backtrack points by counts,
//    checks, conflicts, implied literals with eager, lazy and shrunk
//    explanations and proofs, splitting of integer disequalities;
//  - models (dl_solver_interface_model.cc): values read off the potentials.
// Only DlSolverFactory (the registry's "dl" entry) builds it. The data
// members are public for the tests.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/term_map.h"
#include "engine/linear_term_mapper.h"
#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/dlsolver/dl_generic_solver.h"

namespace qorv {

class SmtSolver;

namespace dl {
class Interpolator;
}

// The difference form x - y kind k of one constraint id; constant points
// into the mapper's cached linear form.
struct DiffTerm {
    int id = -1;
    int x = -1;  // coefficient +1 (or the zero variable)
    int y = -1;  // coefficient -1 (or the zero variable)
    mpq_class* constant = nullptr;
};

// The explanation record of one implied constraint.
struct DlExpl {
    std::vector<int> reasons;  // constraint ids (eager), or the last lazy result
    // Implication proof; the record holds one reference of its own.
    proof::InferenceRule* proof = nullptr;
    int proof_uses = 0;       // hand-outs since the last refresh
    int lazy_stack_size = 0;  // -1: eager; else the stack size at the deduction
    bool implied = false;     // the constraint was implied at least once
};

class DlSolverInterface : public TheorySolver {
public:
    explicit DlSolverInterface(SmtSolver& s);
    ~DlSolverInterface() override;

    std::string get_name() const override { return "dl"; }

    // ---- atoms (dl_solver_interface.cc) -----------------------------------------
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void tell_interface_equalities(const std::vector<Term*>& eqs) override;
    // A comparison between numeric operands, neither an uninterpreted
    // function application (for an equality) nor a bit-vector.
    bool can_handle(const Term* t) const;
    // The difference form of constraint id (d must be fresh); false when its
    // linear form is none. For an atom over integer variables the cached
    // form is first rounded to the integral bound it means; an equality with
    // a non-integral constant becomes the false 0 - 0 = k.
    bool as_difference(int id, DiffTerm& d);
    // DlConstraintKind of constraint id; -1 for an unknown relation.
    int get_diff_pred(int id);

    // ---- solver choice (dl_solver_interface_choice.cc) --------------------------------
    // Non-incremental mode: makes the graph solver (and the shrinking one)
    // for the constants of `terms` and declares them all.
    void init_and_tell(std::vector<DiffTerm>& terms, bool integer);
    // Fully incremental mode: QNumber for integers, DNumber for reals.
    void create_incremental_solver();
    // 1/N for the current atoms (see the choice file).
    mpq_class get_safe_epsilon();

    // ---- search (dl_solver_interface_search.cc) ------------------------------------
    void push_backtrack_point() override;
    void pop_backtrack_point();
    void goto_backtrack_point(int level) override;
    int push_constraints(const std::vector<Lit>& lits) override;
    // Throws ExceptionIncomplete from a complete check that found the pushed
    // difference constraints consistent while a pushed arithmetic literal it
    // cannot read is held and no other solver of the engine decides it.
    bool check(bool approx) override;
    void get_conflict_set(std::vector<Lit>* out) override;

    bool supports_deduction() const override { return true; }
    void set_deduction_level(int level) override { deduction_level = level; }
    int get_deduction_level() const override { return deduction_level; }
    void set_lazy_explanation_threshold(int threshold) override;
    void get_implied_literals(std::vector<Lit>* out) override;
    bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) override;
    // The explanation of a lazily implied l: the conflict of not-l with the
    // constraints pushed when l was found. Leaves the graph solver's stack
    // and the backtrack accounting as it found them.
    bool get_lazy_explanation(Lit l, DlExpl& e, std::vector<Lit>* out, bool force);
    // Shrinks the reasons of l to one conflict of not-l with them (kept when
    // no conflict comes out).
    void get_minimal_explanation(Lit l, std::vector<int>& reasons);
    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override;

    bool supports_proof_logging() const override { return true; }
    void set_proof_logging(bool on) override { proof_logging = on; }
    bool get_proof_logging() const override { return proof_logging; }
    proof::TheoryProofRule* get_conflict_proof() override;
    proof::TheoryProofRule* get_implication_proof(const Lit& lit) override;

    // ---- interpolation (dl_solver_interface_itp.cc) ------------------------------------
    // The interpolant of one lemma of this solver by the interpolator made
    // on the first request (for that request's classifier). Implications
    // are re-derived on itp_solver, never on dl_solver.
    Term* get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                 std::vector<Lit>& conflict) override;
    // An empty graph solver like dl_solver (number type, strictness, δ),
    // with proof logging and no deduction; null before dl_solver exists.
    DlGenericSolver* make_rederivation_solver() const;

    void print_extra_stats(std::ostream& out) override;
    bool set_fully_incremental() override {
        fully_incremental = true;
        return true;
    }
    bool is_fully_incremental() const override { return fully_incremental; }

    // ---- models (dl_solver_interface_model.cc) --------------------------------------
    // Stores the value of every variable of the current (consistent) state:
    // the backtrack that follows may empty the graph, which zeroes it.
    void build_model() override;
    Term* get_model_value(Term* t) override;
    bool decides_integrally(Lit l) const override;

    // What as_difference found for a constraint id.
    enum IdStatus : uint8_t {
        ID_NONE = 0,     // no difference form (or not read yet)
        ID_REAL = 1,     // a difference over real variables
        ID_INTEGER = 2,  // a difference over integer variables, rounded
        ID_TRUE = 3,     // over integers, always true (x - y != 7/2)
    };
    IdStatus status_of(int id) const;

    // ---- state ---------------------------------------------------------------------
    SmtSolver& smt_solver;
    DlGenericSolver* dl_solver = nullptr;    // owned
    DlGenericSolver* expl_solver = nullptr;  // owned; shrinks explanations
    std::vector<int> conflict_ids;
    LinearTermMapper mapper;
    int zero_var;
    std::vector<int> pushed_ids;  // the graph solver's constraint stack
    std::vector<int> bt_stack;    // pushed_since_bt at each backtrack point
    int pushed_since_bt = 0;
    int deduction_level = 0;
    std::vector<DlExpl> expls;  // by constraint id; records are never removed
    int lazy_expl_threshold = 0;
    TermMap<bool> ignored_atoms;
    mpq_class scale_factor{1};
    std::vector<DiffTerm> diff_terms;
    bool int_problem = true;
    // The graph solver reads strictness as 1 (integers) rather than δ.
    bool solver_int = true;
    std::vector<uint8_t> id_status;  // IdStatus by constraint id
    std::vector<bool> ne_ids;        // by constraint id: the form is a disequality
    bool fully_incremental = false;
    mpq_class* safe_epsilon = nullptr;  // owned
    std::vector<Term*> neqs_to_split;   // in arrival order, no repeats
    bool conflict_pending = false;      // the last check found a conflict
    TermMap<bool> split_neqs;
    bool proof_logging = false;

    // Non-incremental real problem over `long`: the scaled constants are
    // multiples of 2^scale_pow2 and every constant times 10^scale_digits is
    // an integer; atoms told later are declared only when they keep that.
    int scale_pow2 = 0;
    int scale_digits = 0;
    // Pushed literals of arithmetic atoms without a difference form, now and
    // at each backtrack point.
    int unreadable_pushed = 0;
    std::vector<int> unreadable_bt;
    // The model of build_model, by variable id (divided by the scale).
    std::vector<mpq_class> model_values;
    std::vector<bool> has_model_value;
    // Interpolation: the interpolator, its graph solver (both owned, made
    // on the first request) and how many diff_terms it has declared.
    std::unique_ptr<dl::Interpolator> interpolator;
    DlGenericSolver* itp_solver = nullptr;
    size_t itp_declared = 0;

    // A shrinking run found constraint c and its reasons consistent: while
    // the log asks for debug dumps, their conjunction goes to a fresh file
    // in the temporary directory.
    void dump_wrong_conflict(int c, const std::vector<int>& reasons);

private:
    void do_tell_atoms(const std::vector<Term*>& atoms, bool from_interface);
    // Declares d on the graph solver(s), scaled; false when the solver's
    // number type cannot hold it exactly.
    bool declare(const DiffTerm& d);
    // Declares d on one graph solver.
    void declare_on(DlGenericSolver* s, const DiffTerm& d);
    bool fits_solver(const DiffTerm& d) const;
    void round_integral(LinearTerm& form, DiffTerm& d);
    // A literal whose atom no other solver of the engine decides.
    bool others_decide(Term* atom);
    // An atom that nobody told this solver (one of another solver's lemmas)
    // is told now, as tell_atoms would have: read, or ignored when it is not
    // this solver's; true when the solver then holds constraint id.
    bool read_late(Term* atom, int id);
    // The record of an implied constraint id, or null.
    DlExpl* find_expl(int id);
    // Pushes and pops on the graph solver, mirrored in pushed_ids.
    void push_on_graph(int id);
    void pop_from_graph();
    // Drops the record's own proof reference.
    void release_proof(DlExpl& e);
    void restore_deduction();
    void append_literals(const std::vector<int>& ids, int skip, std::vector<Lit>* out) const;

    std::vector<int> scratch_ids;    // popped constraints of a lazy explanation
    std::vector<int> scratch_new_ids;
    std::vector<Term*> scratch_late;  // the atom read_late tells
    std::unordered_set<uint64_t> scratch_halves;
};

class DlSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override;
};

}  // namespace qorv
