// TermBank: the hash-consing table of one Formula. Every node a constructor
// builds is offered once with insert(); the bank answers the one kept node
// equal to it, keeping the offer (with the next id) when it is new and
// releasing it when an equal node is already kept. So equal terms of a
// formula are one object, and ids number its distinct terms 1, 2, 3 ... in
// the order they first appeared.
//
// The table is a chained hash set with the growth policy of hash_table.h
// (193 buckets at first, primes from the shared list, grown before the count
// would exceed the bucket count, new entries at the head of their chain).
// Each kept term has one entry, in blocks in id order (so the entries double
// as the table from id to term); a bucket holds the index of its chain's
// head. The kept terms belong to the bank: it releases them when it is
// destroyed, so a Formula's terms live exactly as long as the Formula.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/term.h"

namespace qorv {

class TermBank {
    // The entry of a kept term; `next` and the buckets hold entry indexes
    // plus one (0: none). A pointer and two words a term (16 bytes on a
    // 64-bit host), and growth moves no entry.
    struct Node {
        Term* term;
        uint32_t next;
        uint32_t hash;  // TBTermHash of term, so growth and probes need not rehash
    };
    static_assert(sizeof(Node) == sizeof(Term*) + 2 * sizeof(uint32_t), "an entry is a pointer and two words");
    static constexpr uint32_t BLOCK_BITS = 12;
    static constexpr uint32_t BLOCK_MASK = (1u << BLOCK_BITS) - 1;

public:
    TermBank();
    // Releases every kept term.
    ~TermBank();
    TermBank(const TermBank&) = delete;
    TermBank& operator=(const TermBank&) = delete;

    // Offers a freshly built node: id 0, every field filled, children kept
    // in this bank. Returns the kept node equal to it: `t` itself when it was
    // new (it now has the next id), else the earlier node, and then `t` has
    // been released and must not be used. More than Term::MAX_ID kept terms
    // is a fatal error.
    Term* insert(Term* t);

    // The kept term of an id; null for an id no kept term has.
    Term* term_of_id(uint32_t id) const {
        const uint32_t i = id - id_base - 1;  // wraps for ids at or below the base
        return i < count ? entry(i).term : nullptr;
    }

    size_t size() const { return count; }
    uint32_t bucket_count() const { return nbuckets; }
    // The id of the last kept term; 0 for an empty bank.
    uint32_t get_id_counter() const { return id_counter; }

    // Iteration over the kept terms: buckets in index order, each chain from
    // its head. The bank must not change while an iterator is in use.
    class const_iterator {
    public:
        Term* operator*() const { return bank->entry(at - 1).term; }
        const_iterator& operator++() {
            at = bank->entry(at - 1).next;
            if (!at) advance_bucket(bucket + 1);
            return *this;
        }
        bool operator==(const const_iterator& o) const { return at == o.at; }
        bool operator!=(const const_iterator& o) const { return at != o.at; }

    private:
        friend class TermBank;
        const_iterator(const TermBank* b, uint32_t start) : bank(b) { advance_bucket(start); }
        const_iterator() = default;
        void advance_bucket(uint32_t from) {
            at = 0;
            for (bucket = from; bucket < bank->nbuckets; ++bucket) {
                if (bank->heads[bucket]) {
                    at = bank->heads[bucket];
                    return;
                }
            }
        }
        const TermBank* bank = nullptr;
        uint32_t bucket = 0;
        uint32_t at = 0;  // entry index + 1; 0 at the end
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(); }

    // Structural hash: the kind, the symbol id for leaves, then each
    // child's id, mixed so that every bit of every id counts (hash_table.h).
    struct TBTermHash {
        uint32_t operator()(const Term* t) const;
    };
    // Structural equality of a kept node and an offer: kind, arity, class of
    // the output type, symbol, width of words, children (kept children are
    // unique, so they are compared by identity).
    struct TBTermEq {
        bool operator()(const Term* kept, const Term* offer) const;
    };

private:
    friend struct TermBankTestAccess;

    void grow(size_t wanted);
    static uint32_t* alloc_table(uint32_t n);
    Node& entry(uint32_t i) { return blocks[i >> BLOCK_BITS][i & BLOCK_MASK]; }
    const Node& entry(uint32_t i) const { return blocks[i >> BLOCK_BITS][i & BLOCK_MASK]; }

    // Kept terms, and entries: entry i holds the term of id id_base + 1 + i
    // (id_base is 0 unless a test starts the ids elsewhere).
    uint32_t count = 0;
    std::vector<std::unique_ptr<Node[]>> blocks;
    uint32_t id_base = 0;
    uint32_t nbuckets;
    uint32_t* heads;
    uint32_t id_counter = 0;
};

}  // namespace qorv
