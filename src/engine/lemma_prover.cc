#include "engine/lemma_prover.h"

#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "engine/theory_solver.h"
#include "proof/inference_rule.h"
#include "theorysolver/lasolver/la_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv {

LemmaProver::LemmaProver(SmtSolver& engine) : engine(engine) {}

LemmaProver::~LemmaProver() {
    for (auto& entry : proved)
        if (entry.second != nullptr) entry.second->unref();
}

bool LemmaProver::negation_of(const std::vector<Lit>& lits, std::vector<Term*>& atoms,
                              std::vector<Lit>& negation) const {
    for (Lit l : lits) {
        // Under dual rail the clause holds rails.
        const Lit a = engine.atom_literal(l);
        Term* t = engine.var_to_atom[size_t(var(a))];
        if (t == nullptr) return false;
        atoms.push_back(t);
        negation.push_back(~a);
    }
    return true;
}

std::vector<Term*> LemmaProver::tell(LaSolverInterface& s, const std::vector<Term*>& atoms) {
    // The search's "la" leaves an equality with an application side to EUF;
    // its value is a number all the same (as the integer solver reads it).
    std::vector<Term*> comparisons, others;
    for (Term* t : atoms) (arithmetic_comparison(t) ? comparisons : others).push_back(t);
    s.do_tell_atoms(comparisons, true);
    s.tell_atoms(others);
    return comparisons;
}

proof::ContraRule* LemmaProver::prove(const Clause* c) {
    auto known = proved.find(c);
    if (known != proved.end()) return known->second;
    proof::ContraRule*& out = proved[c];
    out = nullptr;
    if (!la) {
        la.reset(new LaSolverInterface(engine, false));
        // Over the reals a disequality refuted both ways is refuted over the
        // integers too.
        la->real_disequalities = true;
        // Atoms come lemma by lemma.
        la->set_fully_incremental();
        la->set_deduction_level(0);
        la->set_proof_logging(true);
    }
    std::vector<Lit> lits;
    for (int i = 0; i < c->size(); i++) lits.push_back((*c)[i]);
    std::vector<Term*> atoms;
    std::vector<Lit> negation;
    if (!negation_of(lits, atoms, negation)) return nullptr;
    tell(*la, atoms);
    la->push_backtrack_point();
    la->push_constraints(negation);
    proof::TheoryProofRule* p = la->check(true) ? nullptr : la->get_conflict_proof();
    la->goto_backtrack_point(0);
    if (p == nullptr) return nullptr;
    Clause* lemma = const_cast<Clause*>(c);
    clause_ref(lemma);
    out = new proof::ContraRule(lemma, p, la.get());
    return out;
}

bool LemmaProver::valid_over_integers(const std::vector<Lit>& lits) {
    std::vector<Term*> atoms;
    std::vector<Lit> negation;
    if (lits.empty() || !negation_of(lits, atoms, negation)) return false;
    if (!laz) {
        laz.reset(new LaZSolver2Interface(engine));
        laz->la.real_disequalities = true;
        laz->set_fully_incremental();
        laz->set_deduction_level(0);
    }
    laz->euler->tell_interface_equalities(tell(laz->la, atoms));
    laz->push_backtrack_point();
    laz->push_constraints(negation);
    // The integer solver's complete check; undecided counts as consistent.
    const bool refuted = !laz->la.check(true) || !laz->euler->check(false);
    laz->goto_backtrack_point(0);
    return refuted;
}

}  // namespace qorv
