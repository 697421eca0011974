// Proof rules of the linear-arithmetic solver. With proof logging on, the
// simplex justifies every conflict and implied bound by a small DAG of these
// reference-counted theory proof rules: hypotheses (asserted atoms, or one
// half of an equality or disequality), linear combinations of two premises,
// implications, disequality case splits, and the hypotheses over a row made
// for split terms in interpolation. The engine keeps them in its resolution
// proof; the interpolator reads premises and coefficients. All of them answer
// the one proof manager `la_manager`.
//
// Printing and size counting walk the DAG on an explicit stack, so long
// combination chains (one step per row entry) cannot overflow the call stack.
#pragma once

#include <ostream>
#include <vector>

#include "core/qnumber.h"
#include "proof/inference_rule.h"
#include "proof/proof_manager.h"
#include "theorysolver/lasolver/equation.h"

namespace qorv {
class LinearTermMapper;
}

namespace qorv::lasolver {

class LaProofManager : public proof::ProofManager {
public:
    // Counts the nodes of the DAG under rule not marked by an earlier call;
    // the marks stay until reset().
    int get_proof_size(proof::InferenceRule* rule) override;

    // Prints the terms of constraint ids; set only while the adapter prints
    // a proof.
    LinearTermMapper* mapper = nullptr;
};

class LaInferenceRule : public proof::TheoryProofRule {
public:
    // The mapper printer with la_manager's mapper.
    std::ostream& print(std::ostream& out, qorv::Solver& solver, int indent) override;
    // The mapper printer without mapper.
    std::ostream& print(std::ostream& out, int indent) override;
    proof::ProofManager* get_manager() const override;

    // Prints the rule and its premises, premises one blank further in.
    // A null mapper prints constraint ids without their terms.
    std::ostream& print(LinearTermMapper* mapper, std::ostream& out, int indent);

    // Premises in printing order (none for hypotheses).
    virtual int num_premises() const { return 0; }
    virtual proof::InferenceRule* premise(int) const { return nullptr; }

    static LaProofManager la_manager;

protected:
    // The text before the first premise (a leaf's whole text), and the text
    // after premise i. The indentation is already written.
    virtual void print_open(LinearTermMapper* mapper, std::ostream& out) const = 0;
    virtual void print_after(std::ostream&, int) const {}
};

// An asserted atom, or the <= (half -1) or >= (half 1) half of an asserted
// equality or disequality; half 0 for a plain bound atom.
class LaHypRule : public LaInferenceRule {
public:
    LaHypRule(int constraint_id, int half) : constraint_id(constraint_id), half(half) {}
    // The SAT-core printer prints without terms, whatever the manager holds.
    std::ostream& print(std::ostream& out, qorv::Solver& solver, int indent) override;
    using LaInferenceRule::print;

    int constraint_id;
    int half;

protected:
    void print_open(LinearTermMapper* mapper, std::ostream& out) const override;
};

// coeff1 * premise1 + coeff2 * premise2 (a null coefficient is 1). Row
// conflict steps carry tag 1 (basic variable below its lower bound) or 2
// (above its upper bound), the sign of the row coefficient of premise2's
// variable (sign1) and the sign of that variable's value (sign2); other
// combinations carry 0, 0, 0.
class LaCombRule : public LaInferenceRule {
public:
    // Takes the coefficients and one reference on each premise.
    LaCombRule(QNumber* coeff1, proof::InferenceRule* premise1, QNumber* coeff2,
               proof::InferenceRule* premise2, int tag, int sign1, int sign2)
        : coeff1(coeff1), coeff2(coeff2), premise1(premise1), premise2(premise2), tag(tag),
          sign1(sign1), sign2(sign2) {}
    ~LaCombRule() override;

    int num_premises() const override { return 2; }
    proof::InferenceRule* premise(int i) const override { return i == 0 ? premise1 : premise2; }

    QNumber* coeff1;
    QNumber* coeff2;
    proof::InferenceRule* premise1;
    proof::InferenceRule* premise2;
    int tag;
    int sign1;
    int sign2;

protected:
    void print_open(LinearTermMapper* mapper, std::ostream& out) const override;
    void print_after(std::ostream& out, int i) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// The atom constraint_id follows from the bound proved by premise.
class LaCombImpRule : public LaInferenceRule {
public:
    // Takes one reference on premise.
    LaCombImpRule(int constraint_id, int half, proof::InferenceRule* premise)
        : constraint_id(constraint_id), half(half), premise_rule(premise) {}
    ~LaCombImpRule() override;

    int num_premises() const override { return 1; }
    proof::InferenceRule* premise(int) const override { return premise_rule; }

    int constraint_id;
    int half;
    proof::InferenceRule* premise_rule;

protected:
    void print_open(LinearTermMapper* mapper, std::ostream& out) const override;
    void print_after(std::ostream& out, int i) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// The disequality constraint_id conflicts: premise_lt refutes var < c,
// premise_gt refutes var > c.
class LaNeqRule : public LaInferenceRule {
public:
    // Takes one reference on each non-null premise.
    LaNeqRule(int constraint_id, proof::InferenceRule* premise_lt, proof::InferenceRule* premise_gt)
        : constraint_id(constraint_id), premise_lt(premise_lt), premise_gt(premise_gt) {}
    ~LaNeqRule() override;

    int num_premises() const override { return 2; }
    proof::InferenceRule* premise(int i) const override { return i == 0 ? premise_lt : premise_gt; }

    int constraint_id;
    proof::InferenceRule* premise_lt;
    proof::InferenceRule* premise_gt;

protected:
    void print_open(LinearTermMapper* mapper, std::ostream& out) const override;
    void print_after(std::ostream& out, int i) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// A hypothesis over a row, standing for constraint_id (interpolation of
// split terms). Owns its row.
class LaFakeHypRule : public LaInferenceRule {
public:
    LaFakeHypRule(int constraint_id, int half, Equation* row)
        : constraint_id(constraint_id), half(half), row(row) {}
    ~LaFakeHypRule() override { delete row; }

    int constraint_id;
    int half;
    Equation* row;

protected:
    void print_open(LinearTermMapper* mapper, std::ostream& out) const override;
};

}  // namespace qorv::lasolver
