/*
 * Implements the lifetime, compact step storage and text form of resolution proof nodes. When a
 * count reaches zero, unref collects children through take_children before deleting a node, so the
 * destructor finds its child pointers cleared and does not recurse. ResChain holds a chain's steps
 * inline or in an arena block, while the node that owns the chain answers for the antecedents'
 * references. Both text forms of a chain go through print_chain, which walks nested chains on its
 * own stack and leaves other nodes to their virtual print.
 */
#include "proof/inference_rule.h"

#include <cstdlib>
#include <new>
#include <string>

#include "core/term.h"
#include "engine/smt_solver.h"
#include "proof/proof_arena.h"

namespace qorv::proof {

namespace {

void indent_by(std::ostream& out, int indent) {
    for (int i = 0; i < indent; i++) out << ' ';
}

const char* const kNullNode = "<null>";

// The engine whose atoms name the variables, when the solver is one.
const SmtSolver* engine_of(Solver* solver) { return dynamic_cast<SmtSolver*>(solver); }

// The literals of c as atom terms, "!" before a negative one, " | " between.
void print_atoms(std::ostream& out, const SmtSolver& e, const Clause* c) {
    for (int i = 0; i < c->size(); i++) {
        if (i > 0) out << " | ";
        const Lit l = (*c)[i];
        if (sign(l)) out << "!";
        out << e.var_to_atom[var(l)];
    }
}

// The clause of a leaf: atom terms for an engine, else the clause printer.
void print_leaf_clause(std::ostream& out, Solver& solver, const Clause* c) {
    if (const SmtSolver* e = engine_of(&solver))
        print_atoms(out, *e, c);
    else
        out << c;
}

// Frame of the iterative printer of resolution chains: the chain, its
// indentation and the next step to print (-1 = the first antecedent).
struct PrintFrame {
    BaseResRule* rule;
    int indent;
    int next;
};

// Prints a chain and every chain below it without recursion; leaves and
// theory steps print themselves. solver is null for the short form.
void print_chain(std::ostream& out, BaseResRule* root, Solver* solver, int indent) {
    std::vector<PrintFrame> stack;
    auto open = [&](BaseResRule* r, int ind) {
        indent_by(out, ind);
        // The short form has no solver and labels both kinds of chain "(RES:".
        const bool dtc = solver != nullptr && dynamic_cast<ResDTCRule*>(r) != nullptr;
        out << (dtc ? "(RESDTC:\n" : "(RES:\n");
        stack.push_back(PrintFrame{r, ind, -1});
    };
    auto visit = [&](InferenceRule* child, int ind) {
        if (child == nullptr) {
            indent_by(out, ind);
            out << kNullNode;
        } else if (auto* chain = dynamic_cast<BaseResRule*>(child)) {
            // A nested chain becomes a new frame instead of a call to its print, so nesting depth
            // costs heap and not call stack.
            open(chain, ind);
        } else if (solver != nullptr) {
            child->print(out, *solver, ind);
        } else {
            child->print(out, ind);
        }
    };
    open(root, indent);
    while (!stack.empty()) {
        // visit may push a frame and reallocate the stack, which leaves f dangling. That is why r
        // and child_indent are copied out and f.next is advanced before visit, and f is not used
        // after it.
        PrintFrame& f = stack.back();
        BaseResRule* r = f.rule;
        const int child_indent = f.indent + 1;
        if (f.next == -1) {
            f.next = 0;
            visit(r->first, child_indent);
            continue;
        }
        if (f.next < (int)r->chain.size()) {
            // In the short form, a chain of two hypothesis leaves resolved on variable 3 prints as
            // the lines "(RES:", " (CLAUSE HYP) 3" and " (CLAUSE HYP))".
            const auto step = r->chain[f.next++];
            const SmtSolver* e = solver != nullptr ? engine_of(solver) : nullptr;
            out << " ";
            // With a solver that is no SmtSolver the pivot stays a number, followed by a comma. An
            // engine prints the pivot's atom, and adds the number in angle brackets unless the
            // chain is a ResDTCRule.
            if (e == nullptr) {
                out << step.first << (solver != nullptr ? ",\n" : "\n");
            } else {
                out << e->var_to_atom[step.first];
                if (dynamic_cast<ResDTCRule*>(r) == nullptr) out << "<" << step.first << ">";
                out << ",\n";
            }
            visit(step.second, child_indent);
            continue;
        }
        out << ")";
        stack.pop_back();
    }
}

}  // namespace

// --- InferenceRule ------------------------------------------------------------

InferenceRule::~InferenceRule() = default;

std::ostream& InferenceRule::print(std::ostream& out, Solver&, int) {
    return out << "ERROR!!!!!!!!!\n";
}

std::ostream& InferenceRule::print(std::ostream& out, int) { return out; }

ProofManager* InferenceRule::get_manager() const { return nullptr; }

void InferenceRule::take_children(std::vector<InferenceRule*>&) {}

// The caller gives up one reference and must not use the node afterwards unless it holds another.
// Example: a dying root holds A with count 1 and B with count 2; A drops to 0 and is deleted next,
// B stays with count 1.
void InferenceRule::unref() {
    if (--refcount > 0) return;
    // Release cascade on an explicit stack: each dead node hands over its
    // children, and those whose count drops to 0 die next.
    std::vector<InferenceRule*> dead{this};
    std::vector<InferenceRule*> children;
    while (!dead.empty()) {
        InferenceRule* n = dead.back();
        dead.pop_back();
        children.clear();
        // Must run before the delete: a destructor that still saw its children would call unref on
        // them and recurse down the proof.
        n->take_children(children);
        // Entries may be null, since take_children hands over empty slots too. A child listed
        // twice loses two references but is queued once, when its count hits exactly 0.
        for (InferenceRule* c : children)
            if (c != nullptr && --c->refcount == 0) dead.push_back(c);
        delete n;
    }
}

// --- ClauseHypRule ------------------------------------------------------------

ClauseHypRule::ClauseHypRule(Clause* c) : clause(c) { clause_ref(c); }

// Gives back the reference taken in the constructor; a clause is no proof node, so the release
// cascade does not handle it.
ClauseHypRule::~ClauseHypRule() { clause_unref(clause); }

std::ostream& ClauseHypRule::print(std::ostream& out, Solver& solver, int indent) {
    indent_by(out, indent);
    out << "(HYP: (";
    print_leaf_clause(out, solver, clause);
    return out << "))";
}

std::ostream& ClauseHypRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    return out << "(CLAUSE HYP)";
}

// --- ContraRule ---------------------------------------------------------------

ContraRule::ContraRule(Clause* c, TheoryProofRule* p, TheorySolver* s)
    : clause(c), theory_proof(p), solver(s) {}

ContraRule::~ContraRule() {
    if (clause != nullptr) clause_unref(clause);
    // Null when the cascade has already taken the proof; otherwise the reference is dropped here.
    if (theory_proof != nullptr) theory_proof->unref();
}

void ContraRule::take_children(std::vector<InferenceRule*>& out) {
    out.push_back(theory_proof);
    theory_proof = nullptr;
}

std::ostream& ContraRule::print(std::ostream& out, Solver& solver, int indent) {
    indent_by(out, indent);
    out << "(CONTRA: (";
    if (clause != nullptr)
        print_leaf_clause(out, solver, clause);
    else
        out << kNullNode;
    return out << ")\n)";
}

// Unlike the long form, which shows the clause, this form descends into the theory proof.
std::ostream& ContraRule::print(std::ostream& out, int indent) {
    indent_by(out, indent);
    out << "(CONTRA:\n";
    if (theory_proof != nullptr) {
        theory_proof->print(out, indent + 1);
    } else {
        indent_by(out, indent + 1);
        out << kNullNode;
    }
    return out << ")";
}

// --- ResChain -----------------------------------------------------------------

namespace {
// Allocation and release must pass the arena the same size, so both compute it here from the
// block's capacity. With 8-byte pointers, capacity 4 gives 8 + 4 * (8 + 4) = 56 bytes.
size_t block_bytes(uint32_t capacity) {
    return sizeof(ResChain::Block) + capacity * (sizeof(InferenceRule*) + sizeof(int32_t));
}
}  // namespace

// capacity must be at least the current number of steps, as nothing is checked while copying. The
// old tag and pointer are read before they are overwritten at the end, and the old block is
// released only after its steps are copied.
void ResChain::grow_to(uint32_t capacity) {
    auto* b = static_cast<Block*>(the_proof_arena().allocate(block_bytes(capacity)));
    b->capacity = capacity;
    b->size = 0;
    if (tag >= 0) {
        b->antecedents()[0] = static_cast<InferenceRule*>(load());
        b->pivots()[0] = tag;
        b->size = 1;
    } else if (tag == BLOCK) {
        Block* old = block();
        std::memcpy(b->antecedents(), old->antecedents(), old->size * sizeof(InferenceRule*));
        std::memcpy(b->pivots(), old->pivots(), old->size * sizeof(int32_t));
        b->size = old->size;
        the_proof_arena().release(old, block_bytes(old->capacity));
    }
    tag = BLOCK;
    store(b);
}

void ResChain::reserve(size_t n) {
    // One step fits inline, so a request for 0 or 1 needs no block. A block that is already large
    // enough is kept.
    if (n <= 1 || (tag == BLOCK && block()->capacity >= n)) return;
    grow_to((uint32_t)n);
}

void ResChain::push_back(int pivot, InferenceRule* antecedent) {
    // A first step with a proper pivot stays inline.
    if (tag == EMPTY && pivot >= 0) {
        tag = pivot;
        store(antecedent);
        return;
    }
    if (tag != BLOCK || block()->size == block()->capacity) {
        const uint32_t n = (uint32_t)size();
        // Grows by about half to keep repeated appends cheap: capacity goes 4, 7 (4 + 2 + 1), then
        // 11 (7 + 3 + 1). A chain with no step or one inline step starts at 4.
        grow_to(n < 2 ? 4 : n + n / 2 + 1);
    }
    Block* b = block();
    b->antecedents()[b->size] = antecedent;
    b->pivots()[b->size] = pivot;
    b->size++;
}

// The references move to the caller along with the pointers; no count changes here.
void ResChain::take_antecedents(std::vector<InferenceRule*>& out) {
    for (const Step& step : *this) out.push_back(step.second);
    free_block();
}

// Releases storage only and leaves the antecedents' counts alone. Resetting the tag makes a second
// call harmless, as when the destructor follows take_antecedents.
void ResChain::free_block() {
    if (tag == BLOCK) the_proof_arena().release(block(), block_bytes(block()->capacity));
    tag = EMPTY;
    store(nullptr);
}

// --- BaseResRule --------------------------------------------------------------

void* BaseResRule::operator new(size_t size) { return the_proof_arena().allocate(size); }

// The virtual destructor makes size that of the actual class, so deleting a ResDTCRule through an
// InferenceRule pointer returns the larger size to the arena.
void BaseResRule::operator delete(void* p, size_t size) { the_proof_arena().release(p, size); }

BaseResRule::BaseResRule(InferenceRule* f) : first(f) {}

// After take_children both parts are empty and this does nothing. The chain frees its block in its
// own destructor, which runs after this body, so the steps are still readable here.
BaseResRule::~BaseResRule() {
    if (first != nullptr) first->unref();
    for (const auto& step : chain)
        if (step.second != nullptr) step.second->unref();
}

void BaseResRule::take_children(std::vector<InferenceRule*>& out) {
    out.push_back(first);
    first = nullptr;
    chain.take_antecedents(out);
}

std::ostream& BaseResRule::print(std::ostream& out, Solver& solver, int indent) {
    print_chain(out, this, &solver, indent);
    return out;
}

std::ostream& BaseResRule::print(std::ostream& out, int indent) {
    print_chain(out, this, nullptr, indent);
    return out;
}

ResDTCRule::~ResDTCRule() {
    if (refutation != nullptr) refutation->unref();
}

void ResDTCRule::take_children(std::vector<InferenceRule*>& out) {
    // The base call is needed: without it, first and the chain's antecedents would be left to the
    // destructor, which releases them recursively.
    BaseResRule::take_children(out);
    out.push_back(refutation);
    refutation = nullptr;
}

std::ostream& ResDTCRule::print(std::ostream& out, Solver& solver, int indent) {
    print_chain(out, this, &solver, indent);
    return out;
}

// --- TheoryProofRule ----------------------------------------------------------

TheoryProofRule* TheoryProofRule::compute() { return this; }

// Goes through the virtual compute, so a subclass that overrides only that one is also built here.
TheoryProofRule* TheoryProofRule::compute_for_dtc(interp::AtomClassifier*) { return compute(); }

}  // namespace qorv::proof
