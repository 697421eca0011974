// SolverItpInterface: the engine services the proof interpolator needs
// (theory interpolants of theory leaves, splits of mixed interface
// equalities, proofs of lemmas their solver left without one, the Formula,
// the atom maps and the delayed-combination facts); GenSolverItpInterface
// forwards them to an engine. The API builds one on the stack for each
// interpolant.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/formula.h"
#include "core/term.h"
#include "engine/clause.h"
#include "engine/lemma_prover.h"
#include "engine/sat_types.h"

namespace qorv {

namespace proof {
class ContraRule;
}

namespace interp {

using TermSubst = std::unordered_map<Term*, Term*>;

class SolverItpInterface {
public:
    virtual ~SolverItpInterface() = default;
    // The interpolant of a theory conflict, or null when it cannot be built.
    virtual Term* get_theory_interpolant(proof::ContraRule* c) = 0;
    // Splits the theory lemma c at its literal `eq`, an equality between an
    // A-local and a B-local term that c derives: the common term t (over
    // symbols both sides share), with the interpolants of the lemmas
    // deriving a = t (itps[0], a the A-local term) and b = t (itps[1]). The
    // split is recorded with the classifier's splitter (every later lemma
    // reads eq through it); a second split of eq must give the same t.
    // Null when there is no such split.
    virtual Term* split_theory_leaf(proof::ContraRule* c, Term* eq, Term** itps) = 0;
    // A theory leaf proving the valid clause c, which its solver gave no
    // proof of (owned by the interface), or null.
    virtual proof::ContraRule* prove_lemma(const Clause* c) {
        (void)c;
        return nullptr;
    }
    // Whether the disjunction of lits (literals of the engine's clauses) is
    // valid over the integers as the engine's integer solver finds it;
    // false when it does not decide.
    virtual bool valid_over_integers(const std::vector<Lit>& lits) {
        (void)lits;
        return false;
    }
    virtual Formula* get_formula() = 0;
    virtual Term* var_to_atom(int var) = 0;
    virtual int atom_to_var(Term* atom) = 0;
    // The literal of the atom a SAT literal stands for (a rail literal
    // under dual rail reads as a literal of its atom's first variable).
    virtual Lit atom_literal(Lit l) { return l; }
    virtual bool use_dtc() = 0;
    virtual bool is_interface_var(int var) = 0;
};

template <typename Engine>
class GenSolverItpInterface : public SolverItpInterface {
public:
    GenSolverItpInterface(Engine* solver, bool owns_solver) : solver(solver), owns_solver(owns_solver) {}
    ~GenSolverItpInterface() override {
        if (owns_solver) delete solver;
    }
    GenSolverItpInterface(const GenSolverItpInterface&) = delete;
    GenSolverItpInterface& operator=(const GenSolverItpInterface&) = delete;

    Term* get_theory_interpolant(proof::ContraRule* c) override { return solver->get_theory_interpolant(c); }
    Term* split_theory_leaf(proof::ContraRule* c, Term* eq, Term** itps) override {
        return solver->split_theory_leaf(c, eq, itps);
    }
    proof::ContraRule* prove_lemma(const Clause* c) override {
        if (!prover) prover.reset(new LemmaProver(*solver));
        return prover->prove(c);
    }
    bool valid_over_integers(const std::vector<Lit>& lits) override {
        if (!prover) prover.reset(new LemmaProver(*solver));
        return prover->valid_over_integers(lits);
    }
    Formula* get_formula() override { return solver->formula; }
    Term* var_to_atom(int var) override { return solver->var_to_atom[static_cast<size_t>(var)]; }
    int atom_to_var(Term* atom) override { return solver->atom_to_var(atom); }
    Lit atom_literal(Lit l) override { return solver->atom_literal(l); }
    bool use_dtc() override { return solver->use_dtc(); }
    bool is_interface_var(int var) override { return solver->is_interface_var(var); }

    Engine* solver;
    bool owns_solver;
    std::unique_ptr<LemmaProver> prover;  // made on first use
};

}  // namespace interp
}  // namespace qorv
