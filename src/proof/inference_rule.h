// Proof nodes of resolution proofs: hypothesis leaves for input clauses,
// theory leaves, resolution chains and the base of theory proof steps.
// Nodes are reference counted (count 1 at creation); constructors and
// add_to_chain adopt the reference handed in. The last unref releases every
// node only it kept alive, iteratively, so deep proofs cannot overflow the
// stack.
#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include "engine/clause.h"

namespace qorv {

class Solver;
class TheorySolver;

namespace interp {
class AtomClassifier;
}

namespace proof {

class ProofManager;

class InferenceRule {
public:
    InferenceRule() = default;
    InferenceRule(const InferenceRule&) = delete;
    InferenceRule& operator=(const InferenceRule&) = delete;
    virtual ~InferenceRule();

    // Long form, with the engine that made the proof.
    virtual std::ostream& print(std::ostream& out, Solver& solver, int indent);
    // Short form.
    virtual std::ostream& print(std::ostream& out, int indent);
    virtual ProofManager* get_manager() const;

    InferenceRule* ref() {
        ++refcount;
        return this;
    }
    void unref();

    int refcount = 1;

protected:
    // Moves the pointers to the nodes this one owns a reference on into out
    // and forgets them, so that the release cascade runs on an explicit
    // stack. A subclass that owns child nodes overrides it.
    virtual void take_children(std::vector<InferenceRule*>& out);
};

// Leaf: an input clause, an assumption unit or a clause without theory proof.
class ClauseHypRule : public InferenceRule {
public:
    // Takes one reference of its own on c.
    explicit ClauseHypRule(Clause* c);
    ~ClauseHypRule() override;

    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) override;

    Clause* clause;
};

class TheoryProofRule;

// Leaf: a theory lemma, theory conflict clause or explanation, with the
// theory solver's own proof of it.
class ContraRule : public InferenceRule {
public:
    // Adopts one reference on c and one on p that the caller holds.
    ContraRule(Clause* c, TheoryProofRule* p, TheorySolver* s);
    ~ContraRule() override;

    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) override;

    Clause* clause;
    TheoryProofRule* theory_proof;
    TheorySolver* solver;

protected:
    void take_children(std::vector<InferenceRule*>& out) override;
};

// A resolution chain: the first antecedent resolved, step by step in order,
// with each step's antecedent on the step's pivot variable.
class BaseResRule : public InferenceRule {
public:
    // Adopts the caller's reference on first.
    explicit BaseResRule(InferenceRule* first);
    ~BaseResRule() override;

    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) override;

    // Appends (pivot, antecedent), adopting the caller's reference.
    void add_to_chain(int pivot_var, InferenceRule* antecedent) {
        chain.emplace_back(pivot_var, antecedent);
    }

    InferenceRule* first;
    std::vector<std::pair<int, InferenceRule*>> chain;

protected:
    void take_children(std::vector<InferenceRule*>& out) override;
};

// The chain the SAT core builds; also the root of a refutation.
class ResRule : public BaseResRule {
public:
    explicit ResRule(InferenceRule* first) : BaseResRule(first) {}
};

// A conflict of the Nelson-Oppen emulation over theory leaves.
class ResDTCRule : public BaseResRule {
public:
    explicit ResDTCRule(InferenceRule* first) : BaseResRule(first) {}
    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
};

// Base of every theory solver's proof steps.
class TheoryProofRule : public InferenceRule {
public:
    // The complete theory step; a lazily built step builds it here.
    virtual TheoryProofRule* compute();
    // The step to use under delayed theory combination.
    virtual TheoryProofRule* compute_for_dtc(interp::AtomClassifier* classifier);
};

}  // namespace proof
}  // namespace qorv
