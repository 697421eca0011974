// LaSolverInterface: the theory solver "la" around one simplex
// lasolver::Solver, and the relaxation inside the integer solvers "laz" and
// "lazold" (laz_solver_interface.h):
//  - atoms (la_solver_interface.cc): which atoms it takes, their rows and
//    bounds (integral strict bounds tightened by 1, others shifted by δ),
//    interface equalities;
//  - search (la_solver_interface_search.cc): backtrack points by counts,
//    checks, conflicts, implied literals with persistent explanations,
//    model values, proofs;
//  - lemmas (la_solver_interface_clauses.cc): splits of integer
//    disequalities, integrality tests, branch and bound;
//  - Gomory cuts (la_gomory.cc).
// With cuts_allowed false a complete check of an integer problem that ends
// at non-integral values throws ExceptionIncomplete, unless an integer
// solver runs beside it in the engine. The data members are public for the
// tests.
#pragma once

#include <gmpxx.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/qnumber.h"
#include "engine/linear_term_mapper.h"
#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/lasolver/constraint_mapper.h"
#include "theorysolver/lasolver/solver.h"

namespace qorv {

class SmtSolver;

namespace lasolver {

class Interpolator;

// A Gomory mixed-integer cut of one tableau row. As derived, each cell is a
// non-basic entry of the row: its bound atom, its row coefficient and the
// side it sits on; once built, coeff is the signed multiplier of the atom in
// the cut and at_upper is false.
struct GomoryCut {
    struct ReasonCell {
        int constraint_id = 0;
        QNumber coeff;
        bool at_upper = false;
    };
    Term* term = nullptr;
    std::vector<ReasonCell> reasons;
    int basic_var = 0;
    QNumber value;
    int num_vars = 0;
};

// One record per qualifying row of the solver's tableau (basic integer
// variable at a non-integral value, every non-basic entry exactly on a bound).
bool derive_gomory_cuts(Solver* solver, LinearTermMapper* mapper, std::vector<GomoryCut>* out);

}  // namespace lasolver

class LaSolverInterface : public TheorySolver {
public:
    // The reasons of an implied constraint; proof holds one reference.
    struct Expl {
        std::vector<int> reasons;
        proof::InferenceRule* proof = nullptr;
    };

    LaSolverInterface(SmtSolver& solver, bool cuts_allowed);
    ~LaSolverInterface() override;

    std::string get_name() const override { return "la"; }

    // ---- atoms (la_solver_interface.cc) -------------------------------------------
    bool can_handle(const Term* atom) const;
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void tell_interface_equalities(const std::vector<Term*>& eqs) override;
    void do_tell_atoms(const std::vector<Term*>& atoms, bool from_interface);
    // One constraint id as a row (when new) and a bound; once per id.
    void tell_constraint(int id);
    bool set_fully_incremental() override;

    // ---- search (la_solver_interface_search.cc) -----------------------------------
    int push_constraints(const std::vector<Lit>& lits) override;
    void push_backtrack_point() override;
    void goto_backtrack_point(int level) override;
    int pop_backtrack_point();
    bool check(bool approx) override;
    void get_conflict_set(std::vector<Lit>* out) override;
    bool supports_deduction() const override { return true; }
    void set_deduction_level(int level) override;
    int get_deduction_level() const override { return deduction_level; }
    void get_implied_literals(std::vector<Lit>* out) override;
    bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) override;
    void set_lazy_explanation_threshold(int threshold) override { lazy_explanation_threshold = threshold; }
    void print_extra_stats(std::ostream& out) override;
    void build_model() override;
    Term* get_model_value(Term* t) override;
    bool is_fully_incremental() const override { return solver->fully_incremental; }
    bool supports_proof_logging() const override { return true; }
    void set_proof_logging(bool on) override;
    bool get_proof_logging() const override { return solver->proof_logging; }
    proof::TheoryProofRule* get_conflict_proof() override;
    proof::TheoryProofRule* get_implication_proof(const Lit& lit) override;
    void begin_print_proof() override;
    void end_print_proof() override;

    // ---- interpolation (the interpolator is made on first use) ----------------------
    Term* get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                 std::vector<Lit>& conflict) override;
    Term* split_mixed_terms(interp::AtomClassifier* classifier, Term* atom, proof::InferenceRule* proof,
                            Term** terms, proof::InferenceRule** proofs, std::vector<Lit>* conflicts) override;
    lasolver::Interpolator* get_interpolator(interp::AtomClassifier* classifier);

    // ---- lemmas (la_solver_interface_clauses.cc) -----------------------------------
    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override;
    // The engine runs an integer solver ("laz", "lazold") beside this one.
    bool integer_solver_present() const;
    // Another solver of the engine (a graph solver over the integers)
    // decides every constraint this one holds (at least one) integrally.
    bool other_solver_decides_integrally() const;
    // Builds the model; whether every integer variable has an integral value.
    // With collect, the non-integral ones (and the non-integral slacks of
    // all-integer rows) become the branch candidates.
    bool model_is_integral(bool collect);
    bool equation_is_integral(int slack);
    bool maybe_fme_needed();
    Term* get_term_from_equation(int slack);
    // Branch and bound climbs for ever on an unbounded problem whose
    // relaxation keeps a non-integral point further and further out: it
    // splits the same terms at values ever further out. Per search of the
    // engine, each split term keeps the range of floor values it was split
    // at; a split outside that range widens it. Once some term has been
    // widened kBranchWideningLimit times the search is given up (the integer
    // solver "laz" then throws ExceptionIncomplete).
    bool branch_budget_spent() const;
    // Appends the pushed constraints as one conjunction to the file at path
    // in the native language, after a "# STATUS: " line.
    void dump_to_qorv(const char* path, const char* status);

    // ---- Gomory cuts (la_gomory.cc) -------------------------------------------------
    bool build_gomory_cut();
    // The literals behind a cut, cut atoms among its reasons expanded.
    void explain_gomory_cut(const lasolver::GomoryCut& cut, std::vector<Lit>* out);

    // ---- state ---------------------------------------------------------------------
    SmtSolver& smt_solver;
    lasolver::Solver* solver;  // owned
    int check_count = 0;
    lasolver::ConstraintMapper constraint_mapper;
    LinearTermMapper term_mapper;
    std::vector<int> backtrack_stack;
    int pushed_count = 0;
    int deduction_level = 2;
    int lazy_explanation_threshold = 0;
    std::unordered_set<Term*> ignored_atoms;
    bool integer_problem = false;
    // A negated equality of an integer problem is left to a splitting lemma
    // (the integer solvers tighten its halves); set, the simplex takes it as
    // a disequality, as over the reals (the lemma prover's solver).
    bool real_disequalities = false;
    bool last_check_result = true;
    // The last complete check left integrality to another solver that
    // decides every constraint held here: its values are the model's.
    bool values_left_to_other = false;
    bool split_negated_eqs = false;
    std::vector<Term*> pending_negated_eqs;  // in arrival order, no repeats
    std::unordered_set<Term*> pending_set;
    std::unordered_set<Term*> split_eqs;
    std::vector<Term*> interface_eqs;
    std::map<std::pair<int, int>, int> interface_eq_ids;
    std::unordered_map<int, Expl> explanations;
    bool cuts_allowed;
    std::vector<int> branch_candidates;
    bool cuts_built = false;
    std::vector<lasolver::GomoryCut> cuts;
    std::unordered_map<Term*, lasolver::GomoryCut> cut_atoms;
    int cut_ratio = 0;
    int cut_countdown = 0;
    double branch_rand_freq = 0.0;
    struct BranchRange {
        QNumber lowest, highest;  // floor values split at
        int widenings = 0;
    };
    static constexpr int kBranchWideningLimit = 100;
    std::unordered_map<Term*, BranchRange> branch_ranges;
    uint64_t branch_ranges_search = 0;  // the engine's search they belong to
    int most_widenings = 0;
    std::unique_ptr<lasolver::Interpolator> interpolator;

private:
    // The atom of a literal's variable, negated for a negative literal.
    Term* literal_term(Lit l) const;
    // Whether the SAT core has a value for l (under dual rail for the
    // literal that stands for l).
    bool is_assigned(Lit l) const;
    bool is_integer_var(int v) const;
    bool split_pending_equalities(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                                  std::vector<proof::InferenceRule*>* rules);
    bool branch_and_bound(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                          std::vector<proof::InferenceRule*>* rules);
    // Records a split of t at floor value f in this search's ranges.
    void note_branch(Term* t, const QNumber& f);
    // The cut atom of a derived record; fills its multipliers.
    Term* make_cut_atom(lasolver::GomoryCut& cut);

    std::vector<int> scratch_ids;
};

class LaSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override;
};

// Whether some variable leaf under t has an integer type; each shared
// subterm is visited once, without recursion.
bool term_has_int_var(Term* t);

}  // namespace qorv
