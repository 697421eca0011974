// Proof logging of the CDCL core: the proof store keyed by clause id, the
// assumption units and the refutation proof built from a level-0 conflict.
#include <vector>

#include "engine/solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"

namespace qorv {

// Any earlier proof under this id loses the store's reference first; the new hypothesis node then
// belongs to the store.
void Solver::store_hyp_proof(Clause* c) {
    proof::InferenceRule*& slot = clause_proofs[c->id];
    if (slot != nullptr) slot->unref();
    slot = new proof::ClauseHypRule(c);
}

proof::InferenceRule* Solver::get_proof_of(const Clause* c) {
    auto it = clause_proofs.find(c->id);
    return it == clause_proofs.end() ? nullptr : it->second;
}

// Takes over the caller's reference on r. Storing the node that is already there releases nothing,
// since an unref could free it just before it is put back.
void Solver::store_proof(Clause* c, proof::InferenceRule* r) {
    proof::InferenceRule*& slot = clause_proofs[c->id];
    if (slot != nullptr && slot != r) slot->unref();
    slot = r;
}

void Solver::delete_proof(Clause* c) {
    auto it = clause_proofs.find(c->id);
    if (it == clause_proofs.end()) return;
    proof::InferenceRule* r = it->second;
    clause_proofs.erase(it);
    if (r != nullptr) r->unref();
}

// The unit is not attached to the watch lists, so propagation does not see it; it serves as a
// reason or as the start of a chain.
Clause* Solver::make_proof_unit(Lit p) {
    Clause* c = Clause_new(next_clause_id++, &p, 1, false, false);
    unwatched_clauses.push(c);
    store_hyp_proof(c);
    return c;
}

// With the unit as its reason, an assumption is resolved away by build_toplevel_conflict_proof
// instead of being skipped there as a decision.
void Solver::create_assumption_proof(Lit p) { reason[var(p)] = make_proof_unit(p); }

void Solver::build_toplevel_conflict_proof(Lit p) { build_toplevel_conflict_proof(make_proof_unit(p)); }

// Resolves confl with the reasons of every literal it depends on, latest
// first, down to the empty clause.
void Solver::build_toplevel_conflict_proof(Clause* confl) {
    std::vector<char> marks(nVars(), 0);
    proof::BaseResRule* chain = new proof::ResRule(get_proof_of(confl)->ref());
    for (int k = 0; k < confl->size(); k++) marks[var((*confl)[k])] = 1;
    int i = trail.size() - 1;
    // A reason's other literals were assigned before the one it implies, so they lie lower on the
    // trail and one downward pass meets them.
    while (i >= 0) {
        while (i >= 0 && !marks[var(trail[i])]) i--;
        if (i < 0) break;
        const Lit p = trail[i--];
        marks[var(p)] = 0;
        confl = reason[var(p)];
        if (confl == nullptr && !is_decision_at(trail_pos[var(p)])) confl = get_reason(p);
        if (confl == nullptr) continue;
        add_proof_step(chain, var(p), get_proof_of(confl)->ref());
        // Literal 0 is the pivot just resolved away, so marking starts at 1.
        for (int k = 1; k < confl->size(); k++) marks[var((*confl)[k])] = 1;
    }
    if (unsat_proof != nullptr) unsat_proof->unref();
    unsat_proof = chain;
}

void Solver::print_proof(std::ostream& os) {
    if (unsat_proof != nullptr)
        unsat_proof->print(os, *this, 0);
    else
        os << "ERROR, NO UNSAT PROOF!";
    os << std::endl;
}

bool Solver::check_unsat_proof(proof::InferenceRule* proof, vec<Lit>* expected) {
    return proof::check(proof, expected, this);
}

}  // namespace qorv
