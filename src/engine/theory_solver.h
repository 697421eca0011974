// TheorySolver: the contract between the DPLL(T) engine (SmtSolver) and every
// theory solver. The engine keeps an ordered list of solvers, one per
// configured name, builds them through the TheorySolverManager registry and
// talks to them only through the operations below, in this order.
//
// Life of a solver inside one engine:
//  - set-up at every solve with new theory atoms: configuration
//    (set_deduction_level / set_lazy_explanation_threshold when it deduces,
//    set_proof_logging when proofs are logged, set_fully_incremental), then
//    tell_atoms with every new theory atom (all theories mixed);
//  - during search, in lock step with the SAT core: push_backtrack_point per
//    new decision level, goto_backtrack_point(level) after every backtrack
//    (also one that undid nothing), and passes of push_constraints / check /
//    get_implied_literals / get_explanation / get_new_clauses, or
//    get_conflict_set and get_conflict_proof after a failed check;
//  - after a satisfiable search: build_model, then the backtrack to level 0;
//    get_model_value later.
// Literals are atom literals of the engine: 2 x (atom's SAT variable) + sign,
// sign 1 meaning the atom is false. Every list the engine passes is a buffer
// of the engine, emptied before the call and valid only during it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/sat_types.h"

namespace qorv {

class Term;

namespace proof {
class InferenceRule;
class TheoryProofRule;
}  // namespace proof

namespace interp {
class AtomClassifier;
}

class TheorySolver {
public:
    // Bits a solver sets when get_new_clauses answers true.
    enum NewClausesFlags : uint32_t {
        // The clauses' new atoms are told to every solver, else only to the
        // producer.
        NEWCL_TELL_ALL = 1,
        // The new atoms may be decided on, else never.
        NEWCL_DECISION_ATOMS = 2,
        // The clauses are permanent: never removed by clause-database
        // reduction (and told to the ghost filter), else learnt.
        NEWCL_PERMANENT = 4,
    };

    // Thrown (by value) by a complete check that cannot decide.
    class ExceptionIncomplete {};

    TheorySolver() = default;
    TheorySolver(const TheorySolver&) = delete;
    TheorySolver& operator=(const TheorySolver&) = delete;
    virtual ~TheorySolver();

    // The registry name ("euf", "la", ...); the engine reuses a solver whose
    // name equals the configured name.
    virtual std::string get_name() const = 0;
    // True only for the EUF solver (delayed theory combination uses it).
    virtual bool supports_euf() const;

    // New atoms of every theory; a solver takes those of its theory. May be
    // empty (new clauses without new atoms).
    virtual void tell_atoms(const std::vector<Term*>& atoms) = 0;
    // Interface-equality atoms of delayed theory combination.
    virtual void tell_interface_equalities(const std::vector<Term*>& atoms);

    // Opens a backtrack point; one per engine decision level above 0.
    virtual void push_backtrack_point() = 0;
    // Drops everything received above backtrack point `level` (0 = all).
    virtual void goto_backtrack_point(int level) = 0;

    // The trail literals new since the previous hand-over, in trail order.
    // Positive when the solver took a constraint of its theory; below 1
    // makes an early-pruning pass skip this solver's check.
    virtual int push_constraints(const std::vector<Lit>& lits) = 0;
    // Consistency of what was received: approx true is the early-pruning
    // check (may be incomplete); false is complete and may throw
    // ExceptionIncomplete.
    virtual bool check(bool approx) = 0;
    // After check answered false: appends true literals it received that are
    // jointly inconsistent (at least one; repeats allowed).
    virtual void get_conflict_set(std::vector<Lit>* out) = 0;

    virtual bool supports_deduction() const;
    virtual void set_deduction_level(int level);
    virtual int get_deduction_level() const;
    // After a consistent check: literals that follow from what it holds.
    virtual void get_implied_literals(std::vector<Lit>* out);
    // Appends true literals that imply `lit` and answers true; with `force`
    // false it may decline (answer false, nothing appended) and is asked
    // again with `force` true when the reason is needed. The default
    // declines, and with `force` true it is a fatal internal error: a solver
    // that implies literals must explain them (an empty explanation would
    // make the engine learn `lit` as a unit).
    virtual bool get_explanation(const Lit& lit, std::vector<Lit>* out, bool force);
    virtual void set_lazy_explanation_threshold(int threshold);
    // Appends clauses (lists of atoms or NOT-atoms) and answers true when it
    // appended any; then it writes the whole `flags` word. With `rules`
    // (proof logging) one entry per clause, null allowed.
    virtual bool get_new_clauses(std::vector<std::vector<Term*>>* clauses,
                                 NewClausesFlags& flags,
                                 std::vector<proof::InferenceRule*>* rules);

    virtual void print_extra_stats(std::ostream& out);

    // Stores the model of the current consistent state where the backtrack
    // that follows does not reach it.
    virtual void build_model();
    // The value of `t` in that model, or null.
    virtual Term* get_model_value(Term* t);
    // Whether the solver holds the asserted literal l as a constraint over
    // integer variables that its complete checks decide integrally (false
    // by default).
    virtual bool decides_integrally(Lit l) const;

    // Whether the solver can be kept from one solve to the next.
    virtual bool is_fully_incremental() const;
    // Asks for fully incremental mode; answers whether it is on.
    virtual bool set_fully_incremental();

    virtual bool supports_proof_logging() const;
    virtual void set_proof_logging(bool on);
    virtual bool get_proof_logging() const;
    // The proof of the last conflict / of an implication; the engine adopts
    // the one reference handed over. Null gives an input-clause leaf.
    virtual proof::TheoryProofRule* get_conflict_proof();
    virtual proof::TheoryProofRule* get_implication_proof(const Lit& lit);
    virtual void begin_print_proof();
    virtual void end_print_proof();

    // A Craig interpolant of `conflict` (the negated literals of one theory
    // leaf of this solver) for the classifier's A/B partition, or null.
    virtual Term* get_theory_interpolant(interp::AtomClassifier* classifier,
                                         proof::InferenceRule* proof, std::vector<Lit>& conflict);
    // Splits a conflict at a mixed interface equality `atom`: fills the two
    // replacing atoms, their proofs and conflicts and answers the shared
    // term; null when the solver cannot.
    virtual Term* split_mixed_terms(interp::AtomClassifier* classifier, Term* atom,
                                    proof::InferenceRule* proof, Term** terms,
                                    proof::InferenceRule** proofs, std::vector<Lit>* conflicts);
};

inline TheorySolver::NewClausesFlags operator|(TheorySolver::NewClausesFlags a,
                                               TheorySolver::NewClausesFlags b) {
    return TheorySolver::NewClausesFlags(uint32_t(a) | uint32_t(b));
}

}  // namespace qorv
