// Proof nodes of resolution proofs: hypothesis leaves for input clauses,
// theory leaves, resolution chains and the base of theory proof steps.
// Nodes are reference counted (count 1 at creation); constructors and
// add_to_chain adopt the reference handed in. The last unref releases every
// node only it kept alive, iteratively, so deep proofs cannot overflow the
// stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// The steps of a resolution chain, stored compactly: a chain of one step
// (every node of proof-logging mode 2) lives inline in 12 bytes; a longer
// chain lives in one block with its antecedents and pivots in two arrays. A
// step reads as the pair (pivot variable, antecedent). The chain owns the
// block, not the antecedents (its node does).
class ResChain {
public:
    using Step = std::pair<int, InferenceRule*>;

    class const_iterator {
    public:
        using value_type = Step;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;
        using pointer = void;
        using reference = Step;
        const_iterator(const ResChain* c, uint32_t i) : chain(c), index(i) {}
        Step operator*() const { return (*chain)[index]; }
        const_iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return index == o.index; }
        bool operator!=(const const_iterator& o) const { return index != o.index; }

    private:
        const ResChain* chain;
        uint32_t index;
    };

    ResChain() = default;
    ~ResChain() { free_block(); }
    ResChain(const ResChain&) = delete;
    ResChain& operator=(const ResChain&) = delete;

    size_t size() const {
        return tag >= 0 ? 1 : tag == EMPTY ? 0 : block()->size;
    }
    bool empty() const { return tag == EMPTY; }
    Step operator[](size_t i) const {
        if (tag >= 0) return Step(tag, static_cast<InferenceRule*>(load()));
        const Block* b = block();
        return Step(b->pivots()[i], b->antecedents()[i]);
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, (uint32_t)size()); }

    // Room for n steps in all (a chain built with its final length is
    // allocated once).
    void reserve(size_t n);
    void push_back(int pivot, InferenceRule* antecedent);
    // Appends every antecedent to out and empties the chain.
    void take_antecedents(std::vector<InferenceRule*>& out);

    // A step array of `capacity` entries, followed in the same allocation by
    // the antecedents, then the pivots.
    struct Block {
        uint32_t size;
        uint32_t capacity;
        InferenceRule** antecedents() { return reinterpret_cast<InferenceRule**>(this + 1); }
        InferenceRule* const* antecedents() const {
            return reinterpret_cast<InferenceRule* const*>(this + 1);
        }
        int32_t* pivots() { return reinterpret_cast<int32_t*>(antecedents() + capacity); }
        const int32_t* pivots() const {
            return reinterpret_cast<const int32_t*>(antecedents() + capacity);
        }
    };
    static_assert(sizeof(Block) % alignof(InferenceRule*) == 0, "antecedents follow the header");

private:

    static constexpr int32_t EMPTY = -1;
    static constexpr int32_t BLOCK = -2;

    // The pointer is kept as bytes so that the chain needs only 4-byte
    // alignment and fills the padding after the node's reference count.
    void* load() const {
        void* p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
    void store(void* p) { std::memcpy(bytes, &p, sizeof p); }
    Block* block() const { return static_cast<Block*>(load()); }
    void grow_to(uint32_t capacity);
    void free_block();

    // >= 0: one step inline, its pivot (the pointer is its antecedent);
    // EMPTY: no step; BLOCK: the pointer is a Block.
    int32_t tag = EMPTY;
    unsigned char bytes[sizeof(void*)] = {};
};

// A resolution chain: the first antecedent resolved, step by step in order,
// with each step's antecedent on the step's pivot variable. Nodes and their
// step blocks come from the proof arena (the engine makes millions).
class BaseResRule : public InferenceRule {
public:
    // Adopts the caller's reference on first.
    explicit BaseResRule(InferenceRule* first);
    ~BaseResRule() override;

    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;
    std::ostream& print(std::ostream& out, int indent) override;

    // Appends (pivot, antecedent), adopting the caller's reference.
    void add_to_chain(int pivot_var, InferenceRule* antecedent) {
        chain.push_back(pivot_var, antecedent);
    }

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    // Declared before `first` so that it packs after the reference count.
    ResChain chain;
    InferenceRule* first;

protected:
    void take_children(std::vector<InferenceRule*>& out) override;
};

// The chain the SAT core builds; also the root of a refutation.
class ResRule : public BaseResRule {
public:
    explicit ResRule(InferenceRule* first) : BaseResRule(first) {}
};

// A one-step node is four words on a 64-bit host: vtable, count and pivot,
// antecedent, first antecedent.
static_assert(sizeof(void*) != 8 || sizeof(ResRule) == 32, "compact resolution node");

// A conflict of the Nelson-Oppen emulation over theory leaves.
class ResDTCRule : public BaseResRule {
public:
    explicit ResDTCRule(InferenceRule* first) : BaseResRule(first) {}
    ~ResDTCRule() override;
    // The conclusion as the engine took it when `fixed`: an atom that was an
    // interface equality then may be one of the engine's own later.
    std::vector<Lit> clause;
    bool fixed = false;
    // The emulation's refutation the chain lists the theory leaves of (its
    // facts are the negations of the conclusion's literals), with one
    // reference; kept for interpolation, null otherwise.
    InferenceRule* refutation = nullptr;
    std::ostream& print(std::ostream& out, Solver& solver, int indent) override;

protected:
    void take_children(std::vector<InferenceRule*>& out) override;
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
