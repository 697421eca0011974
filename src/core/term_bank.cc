/*
 * Makes structurally equal term nodes one shared object. An offer is hashed by kind, symbol and
 * child ids, then compared along one bucket's chain; it is either freed in favour of the kept node
 * or given an entry and the next id. Children must already be kept, since hash and comparison use
 * their ids and addresses.
 */
#include "core/term_bank.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_manager.h"
#include "core/hash_table.h"
#include "core/memory_pool.h"
#include "core/symbol.h"

namespace qorv {

// The output type is not hashed, so operators that differ only in word width share a chain and
// TBTermEq separates them. Leaves count by kind and symbol; a number's value is not read.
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

uint32_t* TermBank::alloc_table(uint32_t n) {
    // Probed at random across its length: on huge pages once large.
    void* p = detail::large_block_allocate(size_t(n) * sizeof(uint32_t));
    std::memset(p, 0, size_t(n) * sizeof(uint32_t));
    return static_cast<uint32_t*>(p);
}

TermBank::TermBank() : nbuckets(hash_primes::next_size(100)), heads(alloc_table(nbuckets)) {}

TermBank::~TermBank() {
    // Children are kept terms of this bank too: each node is released once,
    // by its own entry.
    for (uint32_t i = 0; i < count; ++i) Term::free(entry(i).term);
    detail::large_block_release(heads);
}

void TermBank::grow(size_t wanted) {
    const uint32_t n = hash_primes::next_size(wanted);
    if (n <= nbuckets) return;
    uint32_t* fresh = alloc_table(n);
    // Old buckets in index order, each chain from its head, each entry to
    // the head of its new chain.
    for (uint32_t b = 0; b < nbuckets; ++b) {
        for (uint32_t at = heads[b]; at;) {
            Node& e = entry(at - 1);
            // Read before e.next is overwritten, or the rest of the old chain would be lost.
            const uint32_t next = e.next;
            uint32_t& head = fresh[e.hash % n];
            e.next = head;
            head = at;
            at = next;
        }
    }
    detail::large_block_release(heads);
    heads = fresh;
    nbuckets = n;
}

Term* TermBank::insert(Term* t) {
    // Must come before head is bound, because grow() releases the old bucket array. With 193
    // buckets and 193 kept terms the next offer triggers growth, even if it proves a duplicate.
    if (count + 1 > nbuckets) grow(size_t(count) + 1);
    const uint32_t h = TBTermHash()(t);
    uint32_t& head = heads[h % nbuckets];
    for (uint32_t at = head; at;) {
        const Node& e = entry(at - 1);
        if (e.hash == h && TBTermEq()(e.term, t)) {
            Term::free(t);
            return e.term;
        }
        at = e.next;
    }
    // Checked after the chain search, so a full bank still answers offers equal to a kept term.
    if (id_counter >= Term::MAX_ID) {
        post_error(AGENT_INTERNAL, "too many terms: a formula holds at most " +
                                       std::to_string(Term::MAX_ID) + " terms");
    }
    if (count == 0) id_base = id_counter;
    // Entry 4096 opens the second block: 4096 >> 12 is 1, which equals blocks.size().
    if ((count >> BLOCK_BITS) == blocks.size()) blocks.emplace_back(new Node[size_t(BLOCK_MASK) + 1]);
    Node& e = entry(count);
    e.term = t;
    e.hash = h;
    e.next = head;
    // The link is the entry index plus one, leaving 0 to end a chain.
    head = ++count;
    t->set_id(++id_counter);
    return t;
}

}  // namespace qorv
