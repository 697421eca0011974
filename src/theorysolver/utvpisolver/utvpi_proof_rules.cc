/*
 * Sizes, prints and releases the proof rules behind UTVPI conflicts and implications. Rules share
 * one static manager whose set of counted edge ids outlives a call, so a size covers only what
 * earlier calls did not count. The wrappers leave printing of the steps to the difference-logic
 * rule they hold, and drop their reference on it when destroyed unless take_children has handed it
 * out.
 */
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"

namespace qorv::utvpi {

namespace {

void indent_by(std::ostream& out, int indent) {
    for (int i = 0; i < indent; i++) out << ' ';
}

}  // namespace

UtvpiProofManager::UtvpiProofManager() = default;
UtvpiProofManager::~UtvpiProofManager() = default;

int UtvpiProofManager::get_proof_size(proof::InferenceRule* rule) {
    // A new entry starts at 0 and is marked before counting, so a rule shared by several proofs
    // adds its size once.
    unsigned int& mark = cache[rule];
    if (mark != 0) return 0;
    mark = 1;
    // One for the rule, one per edge id not seen before: edges 4, 7, 4 give 3, and a later rule
    // over 7 and 9 gives 2.
    int size = 1;
    auto count = [&](const std::vector<DlProofConstraint>& list) {
        for (const DlProofConstraint& c : list)
            if (seen_constraints.insert(c.id).second) size++;
    };
    if (auto* conflict = dynamic_cast<UtvpiDlConflictRule*>(rule)) {
        if (auto* comb = dynamic_cast<DlCombRule*>(conflict->dl_rule)) count(comb->constraints);
    } else if (auto* implication = dynamic_cast<UtvpiDlImplicationRule*>(rule)) {
        if (auto* imp = dynamic_cast<DlCombImpRule*>(implication->dl_rule)) {
            if (seen_constraints.insert(imp->implied.id).second) size++;
            count(imp->implicants);
        }
    } else if (auto* zero = dynamic_cast<UtvpiZeroLengthCycleRule*>(rule)) {
        count(zero->constraints);
    }
    return size;
}

UtvpiProofManager UtvpiInferenceRule::utvpi_manager;

UtvpiInferenceRule::~UtvpiInferenceRule() = default;

std::ostream& UtvpiInferenceRule::print(std::ostream& out, Solver&, int indent) { return print(out, indent); }

proof::ProofManager* UtvpiInferenceRule::get_manager() const { return &utvpi_manager; }

std::ostream& UtvpiZeroLengthCycleRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    out << "(UTVPIZERO: [" << plus_node << ", " << minus_node << "] ";
    for (size_t i = 0; i < constraints.size(); i++) {
        if (i > 0) out << ", ";
        out << 'c' << constraints[i].id;
    }
    return out << ")";
}

UtvpiDlWrapperRule::~UtvpiDlWrapperRule() {
    if (dl_rule != nullptr) dl_rule->unref();
}

void UtvpiDlWrapperRule::take_children(std::vector<proof::InferenceRule*>& out) {
    if (dl_rule != nullptr) out.push_back(dl_rule);
    // The reference now belongs to the receiver of out; left set, the destructor would drop it
    // again. Printing needs dl_rule, so it must come before this.
    dl_rule = nullptr;
}

std::ostream& UtvpiDlImplicationRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    out << "(UTVPIDLIMPL\n";
    dl_rule->print(out, indent + 1);
    return out << ")";
}

std::ostream& UtvpiDlConflictRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    out << "(UTVPIDLCONFL\n";
    dl_rule->print(out, indent + 1);
    return out << ")";
}

}  // namespace qorv::utvpi
