/*
 * Hands out, recycles and prints the nodes of the congruence graph, all drawn from one shared
 * pool. A created node starts with one reference and raises the live count; when unref drops the
 * last reference, destroy lowers that count and returns the node to the pool. The nil node is a
 * function-local static outside the pool, so reference drops skip it.
 */
#include "theorysolver/eqsolver/eq_node.h"

#include <ostream>
#include <vector>

#include "core/memory_pool.h"
#include "core/term.h"

namespace qorv::eqsolver {

namespace {

constexpr uint32_t NODES_PER_CHUNK = 16384;

ObjectPool<EqNode>& node_pool() {
    // Built once and never destroyed: solvers held by other static objects
    // may still release nodes at exit.
    static auto* pool = new ObjectPool<EqNode>(NODES_PER_CHUNK);
    return *pool;
}

long live_nodes = 0;

// The pool and the nil node exist as soon as the library is loaded.
const bool pool_ready = (node_pool(), EqNode::nil(), true);

}  // namespace

static_assert(sizeof(void*) != 8 || sizeof(EqNode) == 128, "an EqNode is 128 bytes on 64-bit hosts");

EqNode::EqNode(int n) : class_id(n), id(n), root(this), next(this), sig_owner(this) {}

EqNode::EqNode(int n, EqNode* l, EqNode* r, NodeKind k)
    : class_id(n), id(n), node_kind(k), root(this), next(this), sig_owner(this), left(l), right(r) {}

// Leaves the children's reference counts alone, so whoever links children must raise them. The
// root, class ring and signature owner are also left as the constructor set them.
void EqNode::init(int n, Term* t, EqNode* l, EqNode* r, NodeKind k) {
    class_id = n;
    id = n;
    node_kind = k;
    term = t;
    left = l;
    right = r;
}

EqNode* EqNode::create(int n) {
    (void)pool_ready;
    EqNode* node = node_pool().alloc(0);
    node->init(n, nullptr, nullptr, nullptr, TERM);
    ++live_nodes;
    return node;
}

void EqNode::destroy(EqNode* n) {
    --live_nodes;
    node_pool().free(n);
}

EqNode* EqNode::nil() {
    static EqNode nil_node(0, nullptr, nullptr, CONS);
    return &nil_node;
}

long EqNode::live_count() { return live_nodes; }

void EqNode::unref(bool recursive) {
    if (is_nil()) return;
    if (--refcount > 0) return;
    // The children keep their counts here; EqSolver::undo_node has already lowered them itself.
    if (!recursive) {
        destroy(this);
        return;
    }
    std::vector<EqNode*> dead{this};
    while (!dead.empty()) {
        EqNode* n = dead.back();
        dead.pop_back();
        // Children are read before n is destroyed. If both are the same node with count 2, it
        // drops to 1, then 0, and is queued just once.
        for (EqNode* c : {n->left, n->right})
            if (c != nullptr && !c->is_nil() && --c->refcount == 0) dead.push_back(c);
        destroy(n);
    }
}

std::ostream& operator<<(std::ostream& out, const EqNode* n) {
    if (n == nullptr || n == EqNode::nil()) return out;
    out << "(" << static_cast<const void*>(n) << ")[" << n->class_id << "]";
    switch (n->kind()) {
        case EqNode::SYMB:
            out << "(SYMB: " << n->symbol_number;
            break;
        case EqNode::CONS:
            out << "(CONS:" << n->left << n->right;
            break;
        case EqNode::TERM:
            out << "(TERM: " << n->term;
            break;
    }
    return out << ")";
}

}  // namespace qorv::eqsolver
