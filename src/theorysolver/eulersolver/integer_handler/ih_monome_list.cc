/*
 * Keeps monomes in a vector of nodes, doubly linked by node number in insertion order. Short lists
 * are searched by walking; the ninth live monome brings a hash index, which then stays until
 * clear. append and erase keep links, live count and index in step, and append takes erased nodes
 * from the free chain before it grows the vector.
 */
#include "theorysolver/eulersolver/integer_handler/ih_monome_list.h"

uint32_t IhMonomeList::node_of(uint32_t id) const {
    if (index.empty()) {
        for (uint32_t n = head; n != NIL; n = nodes[n].next)
            if (nodes[n].id == id) return n;
        return NIL;
    }
    const uint32_t mask = (uint32_t)index.size() - 1;
    // The probe ends because append keeps the index at most half full. Its size is a power of two,
    // 32 at first and then doubled, as the mask requires.
    for (uint32_t s = slot_hash(id);; s = (s + 1) & mask) {
        const uint32_t e = index[s];
        if (e == 0) return NIL;
        if (nodes[e - 1].id == id) return e - 1;
    }
}

IhMonome* IhMonomeList::append(const mpq_class& coeff, IhVariable* var) {
    uint32_t n;
    if (free_nodes != NIL) {
        n = free_nodes;
        free_nodes = nodes[n].next;
        Node& node = nodes[n];
        node.mon.var = var;
        node.mon.coeff = coeff;
        // Clears the product so that none from the removed monome survives in the reused node.
        node.mon.product = 0;
        node.id = var->id;
    } else {
        n = (uint32_t)nodes.size();
        // Growth may move the nodes, so a pointer from find or an earlier append must not be kept
        // across this call.
        nodes.emplace_back(coeff, var);
    }
    Node& node = nodes[n];
    node.prev = tail;
    node.next = NIL;
    if (tail == NIL)
        head = n;
    else
        nodes[tail].next = n;
    tail = n;
    live++;
    if (!index.empty()) {
        // The rebuild walks the list, where n is already linked, so n needs no insertion of its
        // own.
        if (2 * live > index.size())
            rebuild_index(2 * (uint32_t)index.size());
        else
            index_insert(n);
    } else if (live > SCAN_LIMIT) {
        rebuild_index(4 * SCAN_LIMIT);
    }
    return &node.mon;
}

void IhMonomeList::erase(uint32_t id) {
    const uint32_t n = node_of(id);
    if (n == NIL) return;
    if (!index.empty()) index_erase(id);
    Node& node = nodes[n];
    if (node.prev == NIL)
        head = node.next;
    else
        nodes[node.prev].next = node.next;
    if (node.next == NIL)
        tail = node.prev;
    else
        nodes[node.next].prev = node.prev;
    node.prev = NIL;
    node.next = free_nodes;
    free_nodes = n;
    live--;
}

void IhMonomeList::clear() {
    nodes.clear();
    index.clear();
    head = tail = free_nodes = NIL;
    live = 0;
}

void IhMonomeList::copy_from(const IhMonomeList& other) {
    // `other` must be a different list, since this one is emptied first. Its freed nodes are
    // skipped, so node numbers may differ in the copy.
    clear();
    nodes.reserve(other.live);
    for (uint32_t n = other.head; n != NIL; n = other.nodes[n].next) append(other.nodes[n].mon.coeff, other.nodes[n].mon.var);
}

void IhMonomeList::index_insert(uint32_t node) {
    const uint32_t mask = (uint32_t)index.size() - 1;
    uint32_t s = slot_hash(nodes[node].id);
    while (index[s] != 0) s = (s + 1) & mask;
    index[s] = node + 1;
}

// Linear probing with backward-shift deletion: entries after the hole move
// back when their home slot does not lie strictly between the hole and them.
void IhMonomeList::index_erase(uint32_t id) {
    // The id must be in the index, because the search for its slot does not stop at an empty one.
    const uint32_t mask = (uint32_t)index.size() - 1;
    uint32_t s = slot_hash(id);
    while (nodes[index[s] - 1].id != id) s = (s + 1) & mask;
    uint32_t hole = s;
    for (uint32_t j = (hole + 1) & mask; index[j] != 0; j = (j + 1) & mask) {
        const uint32_t home = slot_hash(nodes[index[j] - 1].id);
        // With the hole at 5, an entry at 7 whose home is 6 stays, while one whose home is 5
        // moves. The second form covers a probe run that wraps past the end of the table.
        const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!between) {
            index[hole] = index[j];
            hole = j;
        }
    }
    index[hole] = 0;
}

void IhMonomeList::rebuild_index(uint32_t capacity) {
    index.assign(capacity, 0);
    for (uint32_t n = head; n != NIL; n = nodes[n].next) index_insert(n);
}
