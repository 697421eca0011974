// Equality proofs of the congruence closure: theory proof steps whose leaves
// are asserted atoms. A step proves an equality between two terms (its
// left and right sides) or, for the contradiction steps, that asserted atoms
// clash. Steps are reference counted like every proof rule: a step owns one
// reference on each sub-proof, constructors and push_* adopt the reference
// handed in, and sub-proofs are shared, so a proof is a graph.
//
// EqConflictProof is the lazy step the EUF theory solver stores in the
// resolution proof: it keeps the literals of a conflict and builds the real
// proof (by replaying them in its solver) only when compute() is called.
#pragma once

#include <deque>
#include <ostream>
#include <vector>

#include "proof/inference_rule.h"

namespace qorv {
class Formula;
class Term;
}  // namespace qorv

namespace qorv::eqsolver {

class EqSolver;

class EqProof : public proof::TheoryProofRule {
public:
    // Both print forms write the short form of the step and its sub-proofs
    // (one line per step, children one blank deeper), iteratively.
    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) final;

    // The sides of the equality (or contradiction) the step proves; null
    // where the step states none.
    virtual Term* get_left() const { return nullptr; }
    virtual Term* get_right() const { return nullptr; }

    // Sub-proofs in print order; an entry may be null (an argument that
    // needs no proof, printed as "(REFL)").
    virtual size_t num_children() const { return 0; }
    virtual EqProof* child(size_t) const { return nullptr; }

protected:
    // The opening text of the step, up to its children.
    virtual void write_head(std::ostream& out) const = 0;
};

// The asserted atom as hypothesis: its two arguments for an equality, the
// atom and true for any other atom.
class EqHypProof : public EqProof {
public:
    EqHypProof(Term* atom, Formula* formula) : atom(atom), formula(formula) {}
    Term* get_left() const override;
    Term* get_right() const override;

    Term* atom;
    Formula* formula;

protected:
    void write_head(std::ostream& out) const override;
};

// term = term.
class EqReflProof : public EqProof {
public:
    explicit EqReflProof(Term* term) : term(term) {}
    Term* get_left() const override { return term; }
    Term* get_right() const override { return term; }

    Term* term;

protected:
    void write_head(std::ostream& out) const override;
};

// Symmetry of a sub-proof.
class EqSymmProof : public EqProof {
public:
    explicit EqSymmProof(EqProof* sub) : sub(sub) {}
    ~EqSymmProof() override;
    size_t num_children() const override { return 1; }
    EqProof* child(size_t) const override { return sub; }

    EqProof* sub;

protected:
    void write_head(std::ostream& out) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// left = right by a chain of steps meeting end to end; a step may state its
// equality in either direction.
class EqTransProof : public EqProof {
public:
    EqTransProof(Term* left, Term* right) : left(left), right(right) {}
    ~EqTransProof() override;
    void push_proof_back(EqProof* p) { chain.push_back(p); }
    void push_proof_front(EqProof* p) { chain.push_front(p); }
    Term* get_left() const override { return left; }
    Term* get_right() const override { return right; }
    size_t num_children() const override { return chain.size(); }
    EqProof* child(size_t i) const override { return chain[i]; }

    Term* left;
    Term* right;
    std::deque<EqProof*> chain;

protected:
    void write_head(std::ostream& out) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// Two applications are equal because their arguments are: one entry per
// argument position, null where both arguments are the same term.
class EqCongrProof : public EqProof {
public:
    EqCongrProof(Term* left, Term* right) : left(left), right(right) {}
    ~EqCongrProof() override;
    Term* get_left() const override { return left; }
    Term* get_right() const override { return right; }
    size_t num_children() const override { return arguments.size(); }
    EqProof* child(size_t i) const override { return arguments[i]; }

    Term* left;
    Term* right;
    std::vector<EqProof*> arguments;

protected:
    void write_head(std::ostream& out) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// Contradiction: the atom stands for a disequality of its two sides (the
// atom and `other`, the true constant, when `other` is set; else its first
// two arguments), which the sub-proof proves equal.
class EqNeqProof : public EqProof {
public:
    EqNeqProof(Term* atom, EqProof* sub, Term* other) : atom(atom), sub(sub), other(other) {}
    ~EqNeqProof() override;
    Term* get_left() const override;
    Term* get_right() const override;
    size_t num_children() const override { return 1; }
    EqProof* child(size_t) const override { return sub; }

    Term* atom;
    EqProof* sub;
    Term* other;

protected:
    void write_head(std::ostream& out) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// Contradiction: the atom's first argument equals the number `left` (proof
// `first`, null when the argument is that number), its second argument the
// number `right` (proof `second`), and the atom as asserted does not hold
// between the two numbers.
class EqNumericRelProof : public EqProof {
public:
    EqNumericRelProof(Term* left, Term* right, Term* atom, EqProof* first, EqProof* second)
        : left(left), right(right), atom(atom), first(first), second(second) {}
    ~EqNumericRelProof() override;
    Term* get_left() const override { return left; }
    Term* get_right() const override { return right; }
    size_t num_children() const override { return 2; }
    EqProof* child(size_t i) const override { return i == 0 ? first : second; }

    Term* left;
    Term* right;
    Term* atom;
    EqProof* first;
    EqProof* second;

protected:
    void write_head(std::ostream& out) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// Contradiction: two different numbers proved equal.
class EqNumericNeqProof : public EqProof {
public:
    EqNumericNeqProof(Term* left, Term* right, EqProof* sub) : left(left), right(right), sub(sub) {}
    ~EqNumericNeqProof() override;
    Term* get_left() const override { return left; }
    Term* get_right() const override { return right; }
    size_t num_children() const override { return 1; }
    EqProof* child(size_t) const override { return sub; }

    Term* left;
    Term* right;
    EqProof* sub;

protected:
    void write_head(std::ostream& out) const override;
    void take_children(std::vector<proof::InferenceRule*>& out) override;
};

// Lazy proof of an EUF conflict: the literals (atoms, negated through
// TERM_NOT where false) in the order they are replayed.
class EqConflictProof : public EqProof {
public:
    // From a conflict whose first literal is the clashing atom: that literal
    // is replayed last (the first and last literals change places).
    EqConflictProof(EqSolver* solver, const std::vector<Term*>& conflict);
    // From an implied literal and its reason: the reason, then the negation
    // of the implied literal.
    EqConflictProof(EqSolver* solver, Term* implied, const std::vector<Term*>& reason);

    // A new real proof of the conflict (one reference for the caller); the
    // solver is left as it was. The solver must outlive this step.
    proof::TheoryProofRule* compute() override;

    EqSolver* solver;
    std::vector<Term*> literals;

protected:
    void write_head(std::ostream& out) const override;
};

}  // namespace qorv::eqsolver
