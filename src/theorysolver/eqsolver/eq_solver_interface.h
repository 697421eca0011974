// EqSolverInterface: the theory solver "euf". It adapts one congruence
// closure (eqsolver::EqSolver) to the engine's TheorySolver contract:
//  - atom selection: equalities, comparisons and Boolean-valued if-then-else
//    and applications go to the closure; inequalities made by equality
//    splitting are ignored; everything else is not this solver's;
//  - hand-over: the literals of each pass reach the closure most active
//    variable first;
//  - conflicts, deductions and explanations: the closure's conflict sets and
//    implied atoms become engine literals; explanations are computed when
//    the engine first hears of an implication (against the closure's state
//    at that moment) and handed out at once or on demand, by a size
//    threshold;
//  - proofs: lazy EqConflictProof steps for conflicts and implications;
//  - dynamic Ackermann expansion (eq_dyn_ack.cc): congruences that keep
//    showing up in conflicts become clauses of the engine;
//  - models: every term the closure knows, to its class representative.
// Only EqSolverFactory (the registry's "euf" entry) builds it.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/term_map.h"
#include "engine/theory_solver.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/eqsolver/eq_interpolator.h"
#include "theorysolver/eqsolver/eq_solver.h"

namespace qorv {

class SmtSolver;

class EqSolverInterface : public TheorySolver {
public:
    // The record of one implied literal.
    struct Expl {
        // Trail length of the closure when it made the deduction last reported.
        unsigned trail_length = 0;
        // The literals of the last explanation computed.
        std::vector<Lit> lits;
        // Its proof (one reference held by the record), or null.
        proof::TheoryProofRule* proof = nullptr;
        // How many times get_implication_proof handed the proof out.
        int handed_out = 0;
        // An explanation was computed for the literal.
        bool computed = false;
    };

    explicit EqSolverInterface(SmtSolver& owner);
    ~EqSolverInterface() override;

    std::string get_name() const override { return "euf"; }
    bool supports_euf() const override { return true; }
    void tell_atoms(const std::vector<Term*>& atoms) override;
    void tell_interface_equalities(const std::vector<Term*>& atoms) override;
    void push_backtrack_point() override;
    void goto_backtrack_point(int level) override;
    int push_constraints(const std::vector<Lit>& lits) override;
    bool check(bool approx) override;
    void get_conflict_set(std::vector<Lit>* out) override;
    bool supports_deduction() const override { return true; }
    void set_deduction_level(int level) override { eqsolver.deduction_level = level; }
    int get_deduction_level() const override { return eqsolver.deduction_level; }
    void get_implied_literals(std::vector<Lit>* out) override;
    // The explanation is computed on every call with `force` false (the
    // engine makes that call when it takes the implication, before anything
    // else reaches the closure) and reused when `force` is true, so a
    // deferred explanation never cuts the closure's trail back.
    bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force) override;
    void set_lazy_explanation_threshold(int threshold) override { lazy_threshold = threshold; }
    bool get_new_clauses(std::vector<std::vector<Term*>>* clauses, NewClausesFlags& flags,
                         std::vector<proof::InferenceRule*>* rules) override;
    void print_extra_stats(std::ostream& out) override;
    void build_model() override;
    Term* get_model_value(Term* t) override;
    bool is_fully_incremental() const override { return true; }
    bool supports_proof_logging() const override { return true; }
    void set_proof_logging(bool on) override { proof_logging = on; }
    bool get_proof_logging() const override { return proof_logging; }
    proof::TheoryProofRule* get_conflict_proof() override;
    proof::TheoryProofRule* get_implication_proof(const Lit& lit) override;
    // The EUF interpolant of one conflict, by the interpolator made on the
    // first request and kept.
    Term* get_theory_interpolant(interp::AtomClassifier* classifier, proof::InferenceRule* proof,
                                 std::vector<Lit>& conflict) override;
    // Splits a conflict at a mixed interface equality, by the same
    // interpolator.
    Term* split_mixed_terms(interp::AtomClassifier* classifier, Term* atom, proof::InferenceRule* proof,
                            Term** terms, proof::InferenceRule** proofs, std::vector<Lit>* conflicts) override;

    // Undoes one backtrack point (the closure's last checkpoint, unless its
    // trail was already cut below it).
    void pop_backtrack_point();
    // The body of get_new_clauses: Ackermann lemmas for the congruences of
    // the conflict just explained that reached the threshold, then one
    // clause per argument equality made for them. True when a lemma was made.
    bool add_dyn_ack_clauses(std::vector<std::vector<Term*>>* clauses);

    // The record of an implied literal, or null.
    Expl* find_expl(Lit lit) {
        const size_t code = size_t(toInt(lit));
        return code < expl_index.size() && expl_index[code] >= 0 ? &explanations[expl_index[code]]
                                                                : nullptr;
    }

    SmtSolver& owner;
    eqsolver::EqSolver eqsolver;
    int level = 0;
    // Per pair of applications (term_pair_key), the number of conflicts whose
    // explanation used their congruence.
    eqsolver::U64Map<int32_t> ack_counts;
    // Equality atoms told by tell_atoms, under the pair of their sides.
    eqsolver::U64Map<Term*> eq_atoms;
    int ack_clauses = 0;
    int extra_implications = 0;  // counted by nothing yet (printed as 0)
    TermMap<bool> ignored;
    // Records by literal code (index into explanations; -1 none); records
    // are never removed.
    std::vector<int32_t> expl_index;
    std::vector<Expl> explanations;
    bool proof_logging = false;
    // Proof of the last conflict until the engine takes it (one reference).
    proof::TheoryProofRule* conflict_proof = nullptr;
    std::unique_ptr<eqsolver::Interpolator> interpolator;
    TermMap<Term*> model;
    int lazy_threshold = 0;
    double expl_time = 0.0;

private:
    // The engine literal that stands for `l` (an atom literal) on the trail.
    Lit trail_literal(Lit l) const;
    bool assigned(Lit l) const;
    Expl& expl_record(Lit lit);
    // Computes the explanation of `lit` against the closure's current state.
    void compute_explanation(Lit lit, Expl& e);
    // Logs the missing record of `lit` at level 2 (and, when `fatal` or in
    // debug builds, ends the process as an internal error).
    void cannot_explain(Lit lit, bool fatal);
    void drop_conflict_proof();

    std::vector<Lit> sorted_lits;       // hand-over order of push_constraints
    std::vector<Term*> scratch_atoms;   // conflict and reason atoms
    std::vector<Term*> scratch_terms;   // negated literals of lazy proofs
    eqsolver::TermSet new_equalities;   // argument equalities of one expansion
    std::vector<Term*> members;         // one class of build_model
    // Entries of the closure's implied lists already handed to the engine;
    // both lists restart at every backtrack of the closure.
    size_t reported_true = 0;
    size_t reported_false = 0;
};

class EqSolverFactory : public TheorySolverFactory {
public:
    TheorySolver* operator()(SmtSolver& engine) override;
};

}  // namespace qorv
