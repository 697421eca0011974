#include "engine/lemma_prover.h"

#include <vector>

#include "engine/smt_solver.h"
#include "engine/theory_solver.h"
#include "proof/inference_rule.h"
#include "theorysolver/lasolver/la_solver_interface.h"

namespace qorv {

LemmaProver::LemmaProver(SmtSolver& engine) : engine(engine) {}

LemmaProver::~LemmaProver() {
    for (auto& entry : proved)
        if (entry.second != nullptr) entry.second->unref();
}

proof::ContraRule* LemmaProver::prove(const Clause* c) {
    auto known = proved.find(c);
    if (known != proved.end()) return known->second;
    proof::ContraRule*& out = proved[c];
    out = nullptr;
    if (!la) {
        auto* solver = new LaSolverInterface(engine, false);
        // Over the reals a disequality refuted both ways is refuted over the
        // integers too.
        solver->real_disequalities = true;
        // Atoms come lemma by lemma.
        solver->set_fully_incremental();
        solver->set_deduction_level(0);
        solver->set_proof_logging(true);
        la.reset(solver);
    }
    std::vector<Term*> atoms;
    std::vector<Lit> negation;
    for (int i = 0; i < c->size(); i++) {
        // Under dual rail the clause holds rails.
        const Lit a = engine.atom_literal((*c)[i]);
        Term* t = engine.var_to_atom[size_t(var(a))];
        if (t == nullptr) return nullptr;
        atoms.push_back(t);
        negation.push_back(~a);
    }
    la->tell_atoms(atoms);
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

}  // namespace qorv
