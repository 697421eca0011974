// Proof rules of difference logic: a negative cycle (DlCombRule), an
// implication by a path (DlCombImpRule) and a hypothesis (DlHypRule), all
// naming graph edges by constraint id and end nodes (DlProofConstraint).
// The graph solver builds them with proof logging on; the engine keeps them
// as theory leaves and the interpolator reads them back.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "proof/inference_rule.h"
#include "proof/proof_manager.h"

namespace qorv {

// One edge of a constraint graph: constraint id, source node, target node
// (the node numbers are variable indexes).
struct DlProofConstraint {
    int32_t id;
    int32_t from;
    int32_t to;
};
static_assert(sizeof(DlProofConstraint) == 12, "three 32-bit ints");

// Proof manager of the difference-logic rules. Sizes accumulate until
// reset: each rule counts 1 the first time, plus each of its constraint
// ids not counted before.
class DlProofManager : public proof::ProofManager {
public:
    DlProofManager();
    ~DlProofManager() override;

    int get_proof_size(proof::InferenceRule* rule) override;
    // Forgets the counted rules and constraint ids.
    void reset() override;

    std::set<int> seen_constraints;
};

class DlInferenceRule : public proof::TheoryProofRule {
public:
    ~DlInferenceRule() override;

    // Ignores the SAT core and prints the short form.
    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) override = 0;
    proof::ProofManager* get_manager() const override;

    // The one manager of every difference-logic rule.
    static DlProofManager dl_manager;
};

// Hypothesis: one asserted constraint. Printed "(DLHYP: c<id>)".
class DlHypRule : public DlInferenceRule {
public:
    explicit DlHypRule(int id) : constraint(id) {}
    using DlInferenceRule::print;
    std::ostream& print(std::ostream& out, int indent) override;

    int constraint;
};

// A negative cycle; its creator appends one premise per edge. Printed
// "(DLCOMB: c<id>, c<id>, ...)".
class DlCombRule : public DlInferenceRule {
public:
    DlCombRule() = default;
    using DlInferenceRule::print;
    std::ostream& print(std::ostream& out, int indent) override;

    std::vector<DlProofConstraint> constraints;
};

// An implied constraint and the edges of the path that implies it.
// Printed "(DLCOMBIMP: c<id>, ... -> c<implied>)".
class DlCombImpRule : public DlInferenceRule {
public:
    DlCombImpRule(int implied_id, int from, int to) : implied{implied_id, from, to} {}
    using DlInferenceRule::print;
    std::ostream& print(std::ostream& out, int indent) override;

    // Records one premise. The list stays sorted by increasing id with one
    // entry per id: an id already present is ignored (its first record stays).
    void add_implicant(int id, int from, int to);

    std::vector<DlProofConstraint> implicants;
    DlProofConstraint implied;
};

}  // namespace qorv
