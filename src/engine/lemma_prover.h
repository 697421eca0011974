// LemmaProver: a proof, made at interpolation time, of a theory lemma whose
// solver gave it none (the integer solver "laz" logs no proofs). A private
// linear-arithmetic solver ("la") with proof logging, bound to the engine
// (same atoms, same variables) but outside its list of theory solvers,
// refutes the negation of the lemma; its refutation becomes a theory leaf
// the interpolators read as any other. Integer atoms are read tightened, as
// the integer solvers read them, a negated equality as a disequality, and an
// equality with an application as an argument (a purification's, which the
// integer solver reads) as a linear equality over the application's value;
// a lemma "la" cannot refute (one that needs integer reasoning: a branch, a
// cut, an equation without integer solutions, or one over atoms of another
// theory) gets no proof. Such a lemma can still be checked, in parts, over
// the integers by a private "laz" (no proof). The search
// is not touched: the solvers only ever see the lemmas they are asked about.
// Made by the interpolation interface on first use, for one interpolant.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/clause.h"

namespace qorv {

class SmtSolver;
class LaSolverInterface;
class LaZSolver2Interface;
class Term;

namespace proof {
class ContraRule;
}

class LemmaProver {
public:
    explicit LemmaProver(SmtSolver& engine);
    ~LemmaProver();
    LemmaProver(const LemmaProver&) = delete;
    LemmaProver& operator=(const LemmaProver&) = delete;

    // A theory leaf proving c (owned by the prover, valid while it lives),
    // or null when "la" does not refute the negation of c. Asked again, it
    // answers the same.
    proof::ContraRule* prove(const Clause* c);

    // Whether the disjunction of `lits` (literals of the engine's clauses)
    // is valid over the integers: the relaxation (integer atoms tightened)
    // or the integer solver refutes their negations. False when neither
    // does, and for literals over atoms no arithmetic solver reads.
    bool valid_over_integers(const std::vector<Lit>& lits);

private:
    // The atoms of lits (none null) and their negations; false when a
    // literal has no atom.
    bool negation_of(const std::vector<Lit>& lits, std::vector<Term*>& atoms, std::vector<Lit>& negation) const;
    // Tells s the atoms, the comparisons with an application as an argument
    // included; answers the comparisons.
    static std::vector<Term*> tell(LaSolverInterface& s, const std::vector<Term*>& atoms);

    SmtSolver& engine;
    std::unique_ptr<LaSolverInterface> la;
    std::unique_ptr<LaZSolver2Interface> laz;
    std::unordered_map<const Clause*, proof::ContraRule*> proved;  // one reference each; null: none
};

}  // namespace qorv
