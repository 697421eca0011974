/*
 * Implements the size count, printing and premise bookkeeping of the difference-logic proof rules.
 * All rules share one static manager, whose two memories, the marked rules and the seen constraint
 * ids, make sizes cumulative across calls. A rule prints through its two-argument form, to which
 * the solver-taking overload forwards.
 */
#include "theorysolver/dlsolver/dl_proof_rules.h"

#include <algorithm>

namespace qorv {

namespace {

void indent_by(std::ostream& out, int indent) {
    for (int i = 0; i < indent; i++) out << ' ';
}

void print_ids(std::ostream& out, const std::vector<DlProofConstraint>& list) {
    for (size_t i = 0; i < list.size(); i++) {
        if (i > 0) out << ", ";
        out << 'c' << list[i].id;
    }
}

}  // namespace

DlProofManager::DlProofManager() = default;
DlProofManager::~DlProofManager() = default;

// A zero cache entry means a new rule, so a repeated rule returns 0. After a cycle over c1, c2, c3
// returns 4, another over c2, c5 returns 2: itself and c5.
int DlProofManager::get_proof_size(proof::InferenceRule* rule) {
    unsigned int& mark = cache[rule];
    if (mark != 0) return 0;
    mark = 1;
    int size = 1;
    auto count = [&](int id) {
        if (seen_constraints.insert(id).second) size++;
    };
    if (auto* comb = dynamic_cast<DlCombRule*>(rule)) {
        for (const DlProofConstraint& c : comb->constraints) count(c.id);
    } else if (auto* imp = dynamic_cast<DlCombImpRule*>(rule)) {
        count(imp->implied.id);
        for (const DlProofConstraint& c : imp->implicants) count(c.id);
    }
    return size;
}

void DlProofManager::reset() {
    proof::ProofManager::reset();
    seen_constraints.clear();
}

DlProofManager DlInferenceRule::dl_manager;

DlInferenceRule::~DlInferenceRule() = default;

std::ostream& DlInferenceRule::print(std::ostream& out, Solver&, int indent) { return print(out, indent); }

proof::ProofManager* DlInferenceRule::get_manager() const { return &dl_manager; }

std::ostream& DlHypRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    return out << "(DLHYP: c" << constraint << ")";
}

std::ostream& DlCombRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    out << "(DLCOMB: ";
    print_ids(out, constraints);
    return out << ")";
}

std::ostream& DlCombImpRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    out << "(DLCOMBIMP: ";
    print_ids(out, implicants);
    return out << " -> c" << implied.id << ")";
}

// Binary search needs the sorted order, so other code must not append to implicants directly. With
// ids 2, 5, 9, adding 7 inserts before 9; adding 5 changes nothing.
void DlCombImpRule::add_implicant(int id, int from, int to) {
    auto at = std::lower_bound(implicants.begin(), implicants.end(), id,
                               [](const DlProofConstraint& c, int v) { return c.id < v; });
    if (at != implicants.end() && at->id == id) return;
    implicants.insert(at, DlProofConstraint{id, from, to});
}

}  // namespace qorv
