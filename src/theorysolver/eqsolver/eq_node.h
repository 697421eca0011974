// EqNode: one node of the congruence-closure graph of an EqSolver.
//
// A term f(a1, ..., an) is the TERM node TERM(SYMB f, CONS(a1, CONS(a2, ...
// CONS(an, nil)))): SYMB nodes stand for heads (function symbols, operators,
// numbers, the constant true), CONS nodes for partial argument lists, and a
// leaf is TERM(SYMB, nil). Binary nodes are hash-consed, so argument chains
// are shared and congruence is found between binary nodes only.
//
// Nodes come from one process-wide pool (16,384 per chunk). Each node counts
// its references: the table entry that registers it in its solver, plus one
// for every binary node that has it as a child (the static nil node is not
// counted). A node is freed when the last reference goes.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace qorv {
class Term;
}

namespace qorv::eqsolver {

struct DiseqCell;

class EqNode {
public:
    enum NodeKind : uint8_t { TERM = 0, SYMB = 1, CONS = 2 };

    // A TERM node alone in its class.
    explicit EqNode(int id);
    // A node with the given children and kind (the nil node).
    EqNode(int id, EqNode* left, EqNode* right, NodeKind kind);

    void init(int id, Term* term, EqNode* left, EqNode* right, NodeKind kind);

    // A node from the pool, as EqNode(0) then init(id, null, null, null, TERM).
    static EqNode* create(int id);
    // Hands a node back to the pool.
    static void destroy(EqNode* n);
    // The static nil node closing every argument chain (id 0, never merged,
    // never counted).
    static EqNode* nil();
    // Nodes taken from the pool and not given back, over all solvers.
    static long live_count();

    // Drops one reference; at 0 the node goes back to the pool, and with
    // `recursive` so do the children whose last reference it held (an
    // explicit stack, not recursion). Nothing for the nil node.
    void unref(bool recursive);

    NodeKind kind() const { return node_kind; }
    bool is_root() const { return root == this; }
    bool is_nil() const { return this == nil(); }

    // 32-bit fields first, then pointers: 128 bytes a node.
    int32_t refcount = 1;
    // The label of the class while the node is a root; the signature table
    // keys entries by the class ids of roots.
    int32_t class_id;
    // Fixed for the node's lifetime; the hash-consing key.
    int32_t id;
    // Members of the class while the node is a root.
    uint32_t class_size = 1;
    // On a root: the length of the use list.
    int32_t use_count = 0;
    // The symbol number of a SYMB node.
    int32_t symbol_number = 0;
    // Scratch stamp of the solver's walks.
    uint32_t mark = 0;
    NodeKind node_kind = TERM;

    EqNode* root;
    // Next member of the class (circular).
    EqNode* next;
    // The node holding the signature-table entry of this node's signature.
    EqNode* sig_owner;
    // On a root: one member of the circular list of binary nodes that use
    // the class as a child.
    EqNode* uses = nullptr;
    EqNode* left = nullptr;
    EqNode* right = nullptr;
    // Links of this node in the use lists of its left and right child's class.
    EqNode* left_use_link = nullptr;
    EqNode* right_use_link = nullptr;
    // The term of a TERM node (null otherwise).
    Term* term = nullptr;
    // Explanation link of a TERM node (the proof forest), null when none.
    EqNode* expl = nullptr;
    // On a root: one cell of the circular list of the class's disequalities.
    DiseqCell* diseqs = nullptr;
    // On a root: a member whose term is a number, null when the class has
    // none (so numeric clashes do not depend on which root survives).
    EqNode* number = nullptr;
};

// Debug form: "(addr)[class_id](SYMB: n)", "(addr)[class_id](CONS:...)",
// "(addr)[class_id](TERM: t)"; nothing for null and nil.
std::ostream& operator<<(std::ostream& out, const EqNode* n);

}  // namespace qorv::eqsolver
