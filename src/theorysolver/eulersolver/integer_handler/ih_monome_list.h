// IhMonomeList: the monomes of one variable kind inside a polynome. Lookup,
// insertion and removal by variable id take expected constant time; the
// list keeps insertion order (a new monome goes to the tail), which is the
// iteration order every tie-break of the integer solver rests on.
//
// Memory follows the number of monomes, not the largest id: nodes live in
// one vector linked in list order (freed nodes are reused, their numbers
// keep their storage), and a list longer than a few monomes gets an
// open-addressing index from id to node.
#pragma once

#include <cstdint>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_variable.h"

class IhMonomeList {
public:
    static constexpr uint32_t NIL = UINT32_MAX;

    IhMonomeList() = default;
    IhMonomeList(const IhMonomeList&) = delete;
    IhMonomeList& operator=(const IhMonomeList&) = delete;

    uint32_t size() const { return live; }
    bool empty() const { return live == 0; }

    // The monome of variable id `id`, or null.
    IhMonome* find(uint32_t id) {
        const uint32_t n = node_of(id);
        return n == NIL ? nullptr : &nodes[n].mon;
    }
    const IhMonome* find(uint32_t id) const { return const_cast<IhMonomeList*>(this)->find(id); }

    // Appends coeff x var at the tail; var's id must be absent.
    IhMonome* append(const mpq_class& coeff, IhVariable* var);
    // Removes the monome of `id` (present) from the list.
    void erase(uint32_t id);
    // Removes every monome.
    void clear();
    // Becomes a copy of `other` (same order, same coefficients).
    void copy_from(const IhMonomeList& other);

    // Node cursors in list order: first(), next(n) ... until NIL.
    uint32_t first() const { return head; }
    uint32_t next(uint32_t node) const { return nodes[node].next; }
    IhMonome& at(uint32_t node) { return nodes[node].mon; }
    const IhMonome& at(uint32_t node) const { return nodes[node].mon; }

    template <class F>
    void for_each(F&& f) {
        for (uint32_t n = head; n != NIL; n = nodes[n].next) f(nodes[n].mon);
    }
    template <class F>
    void for_each(F&& f) const {
        for (uint32_t n = head; n != NIL; n = nodes[n].next) f(nodes[n].mon);
    }

private:
    // Lists up to this length are searched by walking them (no index).
    static constexpr uint32_t SCAN_LIMIT = 8;

    struct Node {
        Node(const mpq_class& c, IhVariable* v) : mon(c, v), id(v->id) {}
        IhMonome mon;
        uint32_t id;
        uint32_t prev = NIL, next = NIL;  // free nodes chain through `next`
    };

    uint32_t node_of(uint32_t id) const;
    uint32_t slot_hash(uint32_t id) const { return (id * 2654435761u) & (uint32_t)(index.size() - 1); }
    void index_insert(uint32_t node);
    void index_erase(uint32_t id);
    void rebuild_index(uint32_t capacity);

    std::vector<Node> nodes;
    std::vector<uint32_t> index;  // node + 1 per slot, 0 empty; empty while short
    uint32_t head = NIL, tail = NIL, free_nodes = NIL, live = 0;
};
