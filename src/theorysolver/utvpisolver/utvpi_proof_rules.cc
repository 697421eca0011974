#include "theorysolver/utvpisolver/utvpi_proof_rules.h"

namespace qorv::utvpi {

namespace {

void indent_by(std::ostream& out, int indent) {
    for (int i = 0; i < indent; i++) out << ' ';
}

}  // namespace

UtvpiProofManager::UtvpiProofManager() = default;
UtvpiProofManager::~UtvpiProofManager() = default;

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
