#include "core/term_bank.h"

#include <cstdlib>
#include <string>

#include "core/error_manager.h"
#include "core/hash_table.h"
#include "core/memory_pool.h"
#include "core/symbol.h"

namespace qorv {

uint32_t TermBank::TBTermHash::operator()(const Term* t) const {
    uint64_t h = hashing::add(hashing::START, t->get_kind());
    if (const Symbol* s = t->get_symbol()) h = hashing::add(h, s->get_id());
    const unsigned n = t->get_arity();
    for (unsigned i = 0; i < n; ++i) h = hashing::add(h, t->get_child(i)->get_id());
    return hashing::finish(h);
}

bool TermBank::TBTermEq::operator()(const Term* kept, const Term* offer) const {
    if (kept->get_kind() != offer->get_kind()) return false;
    const unsigned n = kept->get_arity();
    if (n != offer->get_arity()) return false;
    const SimpleDataType ta = kept->get_output_type();
    const SimpleDataType tb = offer->get_output_type();
    if (ta.get_class() != tb.get_class()) return false;
    // Symbols of one table are unique, so identity stands for equal ids.
    if (kept->get_symbol() != offer->get_symbol()) return false;
    if (ta.is_word() && ta.get_width() != tb.get_width()) return false;
    for (unsigned i = 0; i < n; ++i)
        if (kept->get_child(i) != offer->get_child(i)) return false;
    return true;
}

TermBank::Node* TermBank::alloc_table(uint32_t n) {
    void* p = std::calloc(n, sizeof(Node));
    if (!p) detail::pool_out_of_memory();
    return static_cast<Node*>(p);
}

TermBank::TermBank() : nbuckets(hash_primes::next_size(100)), buckets(alloc_table(nbuckets)) {}

TermBank::~TermBank() {
    // Children are kept terms of this bank too: each node is released once,
    // by its own entry.
    for (Term* t : by_id) Term::free(t);
    auto& pool = pool_allocator<Node>::pool();
    for (uint32_t b = 0; b < nbuckets; ++b) {
        for (Node* n = buckets[b].next; n;) {
            Node* next = n->next;
            pool.free(n);
            n = next;
        }
    }
    std::free(buckets);
}

void TermBank::push_head(Node& head, Term* t, uint32_t hash) {
    if (head.term) {
        // The old head moves to a pool node right behind the new one.
        Node* moved = static_cast<Node*>(pool_allocator<Node>::pool().allocate());
        *moved = head;
        head.next = moved;
    } else {
        head.next = nullptr;
    }
    head.term = t;
    head.hash = hash;
}

void TermBank::grow(size_t wanted) {
    const uint32_t n = hash_primes::next_size(wanted);
    if (n <= nbuckets) return;
    Node* fresh = alloc_table(n);
    auto& pool = pool_allocator<Node>::pool();
    // Old buckets in index order, each chain from its head, each entry to
    // the head of its new chain.
    for (uint32_t b = 0; b < nbuckets; ++b) {
        if (!buckets[b].term) continue;
        push_head(fresh[buckets[b].hash % n], buckets[b].term, buckets[b].hash);
        for (Node* node = buckets[b].next; node;) {
            Node* next = node->next;
            push_head(fresh[node->hash % n], node->term, node->hash);
            pool.free(node);
            node = next;
        }
    }
    std::free(buckets);
    buckets = fresh;
    nbuckets = n;
}

Term* TermBank::insert(Term* t) {
    if (count + 1 > nbuckets) grow(count + 1);
    const uint32_t h = TBTermHash()(t);
    Node& head = buckets[h % nbuckets];
    if (head.term) {
        for (const Node* n = &head; n; n = n->next) {
            if (n->hash == h && TBTermEq()(n->term, t)) {
                Term::free(t);
                return n->term;
            }
        }
    }
    if (id_counter >= Term::MAX_ID) {
        post_error(AGENT_INTERNAL, "too many terms: a formula holds at most " +
                                       std::to_string(Term::MAX_ID) + " terms");
    }
    if (by_id.empty()) id_base = id_counter;
    by_id.push_back(t);
    push_head(head, t, h);
    ++count;
    t->set_id(++id_counter);
    return t;
}

}  // namespace qorv
