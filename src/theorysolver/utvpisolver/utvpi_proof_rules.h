// Proof rules of the UTVPI solver. Its conflicts and implications come from
// the difference-logic core over the doubled graph (node 2k is +x_k, node
// 2k + 1 is -x_k; UTVPI constraint i owns the edge ids 2i and 2i + 1), so two
// rules wrap the core's rules, and the integer check adds its own: a cycle of
// tight edges through +x_k and -x_k whose potential difference is odd.
#pragma once

#include <ostream>
#include <set>
#include <vector>

#include "proof/inference_rule.h"
#include "proof/proof_manager.h"
#include "theorysolver/dlsolver/dl_proof_rules.h"

namespace qorv::utvpi {

// Proof manager of the UTVPI rules: sizes as in DlProofManager over the
// doubled edge ids (a wrapped rule is neither marked nor counted). Its reset
// is the base one: counted ids stay counted for the manager's life.
class UtvpiProofManager : public proof::ProofManager {
public:
    UtvpiProofManager();
    ~UtvpiProofManager() override;

    // Accepts the three UTVPI rule classes only.
    int get_proof_size(proof::InferenceRule* rule) override;

    std::set<int> seen_constraints;
};

class UtvpiInferenceRule : public proof::TheoryProofRule {
public:
    ~UtvpiInferenceRule() override;

    // Ignores the SAT core and prints the short form.
    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) override = 0;
    proof::ProofManager* get_manager() const override;

    // The one manager of every UTVPI rule.
    static UtvpiProofManager utvpi_manager;
};

// 2x_k fixed to an odd number by tight paths: the edges of a path from
// plus_node to minus_node, then those of the path back, each in walking
// order. Printed "(UTVPIZERO: [plus, minus] c<id>, ...)".
class UtvpiZeroLengthCycleRule : public UtvpiInferenceRule {
public:
    UtvpiZeroLengthCycleRule(int plus, int minus) : plus_node(plus), minus_node(minus) {}
    using UtvpiInferenceRule::print;
    std::ostream& print(std::ostream& out, int indent) override;

    std::vector<DlProofConstraint> constraints;
    int plus_node;
    int minus_node;
};

// Base of the two wrappers: owns one reference on the wrapped rule.
class UtvpiDlWrapperRule : public UtvpiInferenceRule {
public:
    // Adopts the reference the caller holds on `inner` (never null).
    explicit UtvpiDlWrapperRule(proof::InferenceRule* inner) : dl_rule(inner) {}
    ~UtvpiDlWrapperRule() override;

    proof::InferenceRule* dl_rule;

protected:
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// An implication of the core (a DlCombImpRule). Printed "(UTVPIDLIMPL\n"
// and the inner rule one space further in.
class UtvpiDlImplicationRule : public UtvpiDlWrapperRule {
public:
    using UtvpiDlWrapperRule::UtvpiDlWrapperRule;
    using UtvpiInferenceRule::print;
    std::ostream& print(std::ostream& out, int indent) override;
};

// A negative cycle of the core (a DlCombRule). Printed "(UTVPIDLCONFL\n"
// and the inner rule one space further in.
class UtvpiDlConflictRule : public UtvpiDlWrapperRule {
public:
    using UtvpiDlWrapperRule::UtvpiDlWrapperRule;
    using UtvpiInferenceRule::print;
    std::ostream& print(std::ostream& out, int indent) override;
};

}  // namespace qorv::utvpi
