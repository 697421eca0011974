// UtvpiSolverInterface: the theory solver "utvpi". It reads arithmetic atoms
// as s1*x + s2*y kind k and s1*x kind k (s1, s2 in {+1, -1}) through its own
// linear-term mapper and decides them with a UTVPI graph solver
// (UtvpiSolver<T>, utvpi_solver.h) driven through DlGenericSolver:
//  - atoms (utvpi_solver_interface.cc): which atoms it takes, their UTVPI
//    form, integer constants rounded into the bound they mean, the solver
//    (QNumber for integers, DNumber for rationals) made on the first form;
//  - search (utvpi_solver_interface_search.cc): backtrack points by counts,
//    checks, conflicts, implied literals with eager explanations and
//    proofs, disequalities split into clauses;
//  - models (utvpi_solver_interface_model.cc): the value of δ, values.
// Only UtvpiSolverFactory (the registry's "utvpi" entry) builds it. The
// data members are public for the tests.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/linear_term_mapper.h"
#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/dlsolver/dl_generic_solver.h"

namespace qorv {

class SmtSolver;

namespace utvpi {
class Interpolator;
}

class UtvpiSolverInterface : public TheorySolver {
public:
    // The UTVPI form of one constraint id: signed variable ids (the sign is
    // the coefficient; 0 for no variable) and the mapper's constant.
    struct UtvpiTerm {
        int id = -1;
        int x = 0;
        int y = 0;
        mpq_class* constant = nullptr;
    };

    // The explanation of one implied constraint id, taken when it was found.
    struct Expl {
        std::vector<int> ids;
        // Implication proof; the entry holds one reference of its own.
        proof::InferenceRule* proof = nullptr;
        int times_given = 0;
    };

    explicit UtvpiSolverInterface(SmtSolver& s);
    ~UtvpiSolverInterface() override;

    std::string get_name() const override { return "utvpi"; }

    // ---- atoms (utvpi_solver_interface.cc) -------------------------------------------
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void tell_interface_equalities(const std::vector<Term*>& eqs) override;
    void do_tell_atoms(const std::vector<Term*>& atoms, bool interface);
    // An atom that nobody told this solver (one of another solver's lemmas)
    // is told now, as tell_atoms would have: read, or ignored when it is not
    // this solver's; true when the solver then holds constraint id.
    bool read_late(Term* atom, int id);
    // A comparison between numeric operands that is not an equality with an
    // uninterpreted function application on a side.
    bool can_handle(const Term* t) const;
    // The UTVPI form of constraint id into out; false when it has none. Over
    // integer variables the cached form is first rounded to the integral
    // bound it means; an equality with a non-integral constant becomes the
    // false 0 = k.
    bool as_utvpi(int id, UtvpiTerm& out);
    // DlConstraintKind of constraint id; -1 for an unknown relation.
    int get_utvpi_pred(int id);
    // Makes the graph solver on the first accepted form.
    void create_incremental_solver();

    // ---- search (utvpi_solver_interface_search.cc) -----------------------------------
    void push_backtrack_point() override;
    void pop_backtrack_point();
    void goto_backtrack_point(int level) override;
    int push_constraints(const std::vector<Lit>& lits) override;
    // A complete check that finds the pushed constraints consistent while a
    // pushed arithmetic literal without a UTVPI form is held that no other
    // solver of the engine decides throws ExceptionIncomplete.
    bool check(bool approx) override;
    void get_conflict_set(std::vector<Lit>* out) override;

    bool supports_deduction() const override { return true; }
    void set_deduction_level(int level) override { deduction_level = level; }
    int get_deduction_level() const override { return deduction_level; }
    void get_implied_literals(std::vector<Lit>* out) override;
    bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) override;
    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override;
    void print_extra_stats(std::ostream& out) override;

    bool is_fully_incremental() const override { return true; }
    bool set_fully_incremental() override { return true; }
    bool supports_proof_logging() const override { return true; }
    void set_proof_logging(bool on) override { proof_logging = on; }
    bool get_proof_logging() const override { return proof_logging; }
    proof::TheoryProofRule* get_conflict_proof() override;
    proof::TheoryProofRule* get_implication_proof(const Lit& lit) override;

    // ---- interpolation (utvpi_solver_interface_itp.cc) -------------------------------
    // The interpolant of one lemma of this solver by the interpolator made
    // on the first request (for that request's classifier). Implications
    // are re-derived on itp_solver, never on solver.
    Term* get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                 std::vector<Lit>& conflict) override;

    // ---- models (utvpi_solver_interface_model.cc) --------------------------------------
    // Chooses δ, lets the graph solver build its model and keeps the values:
    // the engine may push again before it reads them.
    void build_model() override;
    Term* get_model_value(Term* t) override;
    bool decides_integrally(Lit l) const override;
    // 1/N from the constants told and the number of variables.
    mpq_class get_safe_epsilon();

    // ---- state ----------------------------------------------------------------------
    SmtSolver& smt_solver;
    DlGenericSolver* solver = nullptr;  // owned
    std::vector<int> scratch_ids;
    std::vector<Term*> scratch_late;  // the atom read_late tells
    LinearTermMapper mapper;
    std::vector<int> backtrack_stack;  // pushed_count at each open point
    int pushed_count = 0;
    int deduction_level = 0;
    std::unordered_map<int, Expl> explanations{100};
    std::unordered_set<Term*> ignored_atoms{100};
    std::vector<UtvpiTerm> utvpi_terms;
    bool integer_problem = true;
    mpq_class* model_epsilon = nullptr;  // owned
    std::vector<Term*> to_split;         // in arrival order, no repeats
    std::unordered_set<Term*> split_equalities{100};
    bool proof_logging = false;

    // Constraint ids always true after rounding (x != 1/2 over the
    // integers): never pushed nor split.
    std::unordered_set<int> always_true = std::unordered_set<int>(100);  // 100 buckets, no element
    // By constraint id: the form is a disequality (read on every push).
    std::vector<bool> ne_ids;
    // Pushed literals of arithmetic atoms without a UTVPI form that no other
    // solver decides, now and at each backtrack point.
    int unreadable_pushed = 0;
    std::vector<int> unreadable_bt;
    // The last check found a conflict: the engine drops the new clauses
    // asked for with it, so splitting waits.
    bool conflict_pending = false;
    // Values of the last build_model by mapper variable id.
    std::unordered_map<int, mpq_class> model_values;
    // Implied literals handed out by the running get_implied_literals.
    std::unordered_set<int> implied_now;
    // Interpolation: the interpolator, its graph solver (both owned, made
    // on the first request) and how many utvpi_terms it has declared.
    std::unique_ptr<utvpi::Interpolator> interpolator;
    DlGenericSolver* itp_solver = nullptr;
    size_t itp_declared = 0;

private:
    void round_integral(LinearTerm& form, UtvpiTerm& u);
    bool others_decide() const;
    void release_proof(Expl& e);
};

class UtvpiSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override;
};

}  // namespace qorv
