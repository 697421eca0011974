// Proof logging of the CDCL core: the proof store keyed by clause id, the
// assumption units and the refutation proof built from a level-0 conflict.
#include <string>
#include <vector>

#include "core/error_manager.h"

#include "engine/solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"

namespace qorv {

namespace {
[[noreturn]] void bad_clause_id(int id) {
    post_error(AGENT_INTERNAL, "internal error: proof of a clause with id " + std::to_string(id));
}
}  // namespace

void Solver::store_hyp_proof(Clause* c) { store_proof(c, new proof::ClauseHypRule(c)); }

proof::InferenceRule* Solver::get_proof_of(const Clause* c) {
    const size_t id = (size_t)(uint32_t)c->id;
    return id < clause_proofs.size() ? clause_proofs[id] : nullptr;
}

void Solver::store_proof(Clause* c, proof::InferenceRule* r) {
    if (c->id < 0) bad_clause_id(c->id);
    const size_t id = (size_t)c->id;
    if (id >= clause_proofs.size()) {
        // Ids grow one by one; doubling keeps the appends amortised.
        if (id >= clause_proofs.capacity()) clause_proofs.reserve(2 * id + 64);
        clause_proofs.resize(id + 1, nullptr);
    }
    proof::InferenceRule*& slot = clause_proofs[id];
    if (slot != nullptr && slot != r) slot->unref();
    slot = r;
}

void Solver::delete_proof(Clause* c) {
    const size_t id = (size_t)(uint32_t)c->id;
    if (id >= clause_proofs.size()) return;
    proof::InferenceRule* r = clause_proofs[id];
    clause_proofs[id] = nullptr;
    if (r != nullptr) r->unref();
}

proof::InferenceRule* Solver::make_chain(proof::InferenceRule* first, bool keep_empty) {
    if (proof_steps.empty()) return keep_empty ? new proof::ResRule(first) : first;
    proof::BaseResRule* node;
    if (proof_mode == 2) {
        // Each step's node resolves the previous node.
        node = nullptr;
        for (const auto& step : proof_steps) {
            node = new proof::ResRule(node == nullptr ? first : node);
            node->add_to_chain(step.first, step.second);
        }
    } else {
        node = new proof::ResRule(first);
        node->chain.reserve(proof_steps.size());
        for (const auto& step : proof_steps) node->add_to_chain(step.first, step.second);
    }
    proof_steps.clear();
    return node;
}

Clause* Solver::make_proof_unit(Lit p) {
    Clause* c = Clause_new(next_clause_id++, &p, 1, false, false);
    unwatched_clauses.push(c);
    store_hyp_proof(c);
    return c;
}

void Solver::create_assumption_proof(Lit p) { reason[var(p)] = make_proof_unit(p); }

void Solver::build_toplevel_conflict_proof(Lit p) { build_toplevel_conflict_proof(make_proof_unit(p)); }

// Resolves confl with the reasons of every literal it depends on, latest
// first, down to the empty clause.
void Solver::build_toplevel_conflict_proof(Clause* confl) {
    std::vector<char> marks(nVars(), 0);
    proof::InferenceRule* first = get_proof_of(confl)->ref();
    for (int k = 0; k < confl->size(); k++) marks[var((*confl)[k])] = 1;
    int i = trail.size() - 1;
    while (i >= 0) {
        while (i >= 0 && !marks[var(trail[i])]) i--;
        if (i < 0) break;
        const Lit p = trail[i--];
        marks[var(p)] = 0;
        confl = reason[var(p)];
        if (confl == nullptr && !is_decision_at(trail_pos[var(p)])) confl = get_reason(p);
        if (confl == nullptr) continue;
        add_proof_step(var(p), get_proof_of(confl)->ref());
        for (int k = 1; k < confl->size(); k++) marks[var((*confl)[k])] = 1;
    }
    if (unsat_proof != nullptr) unsat_proof->unref();
    unsat_proof = make_chain(first, true);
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
