// LemmaProver: a proof, made at interpolation time, of a theory lemma whose
// solver gave it none (the integer solver "laz" logs no proofs). A private
// linear-arithmetic solver ("la") with proof logging, bound to the engine
// (same atoms, same variables) but outside its list of theory solvers,
// refutes the negation of the lemma; its refutation becomes a theory leaf
// the interpolators read as any other. Integer atoms are read tightened, as
// the integer solvers read them, and a negated equality as a disequality;
// a lemma "la" cannot refute (one that needs integer reasoning: a branch, a
// cut, an equation without integer solutions, or one over atoms of another
// theory) gets no proof. The search
// is not touched: the solver only ever sees the lemmas it is asked about.
// Made by the interpolation interface on first use, for one interpolant.
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/clause.h"

namespace qorv {

class SmtSolver;
class TheorySolver;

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

private:
    SmtSolver& engine;
    std::unique_ptr<TheorySolver> la;
    std::unordered_map<const Clause*, proof::ContraRule*> proved;  // one reference each; null: none
};

}  // namespace qorv
