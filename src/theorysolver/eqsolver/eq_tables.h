// Small containers of the congruence closure, keyed by numbers so that
// their contents and orders never depend on addresses:
//  - U64Map: open addressing over 64-bit keys (pairs of 32-bit ids packed
//    into one word), for the hash-consing, signature, asserted-pair and
//    proof-cache tables;
//  - TermSet: an ordered set of terms (insertion order) with membership by
//    term id, for the atoms an explanation collects;
//  - TermPairSet: an ordered set of term pairs, for the congruences an
//    explanation used.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/term.h"

namespace qorv::eqsolver {

// The key of an ordered pair of 32-bit numbers.
inline uint64_t pair_key(int32_t a, int32_t b) {
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}
// The key of an unordered pair of terms: the lower id first.
inline uint64_t term_pair_key(const Term* a, const Term* b) {
    uint32_t x = a->get_id(), y = b->get_id();
    if (y < x) std::swap(x, y);
    return (uint64_t(x) << 32) | y;
}

// Map from 64-bit keys to small values. Linear probing over a power-of-two
// table at most 3/4 full, with a 64-bit mixer so that keys made of two ids
// beyond 65,536 still spread; erase shifts later entries back (no tombstones).
// The key ~0 is reserved (no id pair packs to it: ids are never -1).
template <class V>
class U64Map {
    struct Slot {
        uint64_t key;
        V value;
    };
    static constexpr uint64_t EMPTY = ~uint64_t(0);

public:
    U64Map() = default;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }

    V* find(uint64_t key) {
        if (count == 0) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask) {
            if (table[i].key == key) return &table[i].value;
            if (table[i].key == EMPTY) return nullptr;
        }
    }
    const V* find(uint64_t key) const { return const_cast<U64Map*>(this)->find(key); }
    // The value of `key`, or `dflt` when absent.
    V get(uint64_t key, V dflt = V()) const {
        const V* v = find(key);
        return v ? *v : dflt;
    }

    // The slot of `key`, inserted with `value` when absent; `second` tells
    // whether it was inserted. The pointer is valid until the next insertion.
    std::pair<V*, bool> insert(uint64_t key, V value) {
        if ((count + 1) * 4 > table.size() * 3) grow();
        size_t i = home(key);
        for (; table[i].key != EMPTY; i = (i + 1) & mask)
            if (table[i].key == key) return {&table[i].value, false};
        table[i].key = key;
        table[i].value = value;
        ++count;
        return {&table[i].value, true};
    }
    void assign(uint64_t key, V value) { *insert(key, value).first = value; }

    bool erase(uint64_t key) {
        if (count == 0) return false;
        size_t i = home(key);
        for (; table[i].key != key; i = (i + 1) & mask)
            if (table[i].key == EMPTY) return false;
        // Pull later members of the probe run into the hole.
        for (size_t j = (i + 1) & mask; table[j].key != EMPTY; j = (j + 1) & mask) {
            const size_t h = home(table[j].key);
            const bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
            if (movable) {
                table[i] = table[j];
                i = j;
            }
        }
        table[i].key = EMPTY;
        --count;
        return true;
    }

    // Empties the map. The table shrinks to fit what it last held, so a
    // map cleared per request costs in proportion to that request.
    void clear() {
        if (table.empty()) return;
        size_t want = 16;
        while (want * 3 < count * 4 * 2) want <<= 1;
        if (want < table.size()) {
            table.assign(want, Slot{EMPTY, V()});
            mask = want - 1;
        } else if (count > 0) {
            for (Slot& s : table) s.key = EMPTY;
        }
        count = 0;
    }

    // Calls f(key, value&) for every entry; f must not change the map.
    template <class F>
    void for_each(F&& f) {
        for (Slot& s : table)
            if (s.key != EMPTY) f(s.key, s.value);
    }

private:
    size_t home(uint64_t k) const {
        // Finaliser of MurmurHash3: every input bit reaches every output bit.
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ull;
        k ^= k >> 33;
        return size_t(k) & mask;
    }

    void grow() {
        std::vector<Slot> old(table.empty() ? 16 : table.size() * 2, Slot{EMPTY, V()});
        old.swap(table);
        mask = table.size() - 1;
        for (const Slot& s : old) {
            if (s.key == EMPTY) continue;
            size_t i = home(s.key);
            while (table[i].key != EMPTY) i = (i + 1) & mask;
            table[i] = s;
        }
    }

    std::vector<Slot> table;
    size_t mask = 0;
    size_t count = 0;
};

// Ordered set of terms: iteration in insertion order, membership by a stamp
// per term id, so emptying it costs nothing.
class TermSet {
public:
    bool contains(const Term* t) const {
        const uint32_t id = t->get_id();
        return id < stamps.size() && stamps[id] == epoch;
    }
    // Answers whether t was new.
    bool insert(Term* t) {
        const uint32_t id = t->get_id();
        if (id >= stamps.size()) stamps.resize(size_t(id) + 1 + id / 2, 0);
        if (stamps[id] == epoch) return false;
        stamps[id] = epoch;
        items.push_back(t);
        return true;
    }
    void clear() {
        items.clear();
        if (++epoch == 0) {  // the stamps wrapped: forget them all
            std::fill(stamps.begin(), stamps.end(), 0);
            epoch = 1;
        }
    }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const std::vector<Term*>& elements() const { return items; }
    std::vector<Term*>::const_iterator begin() const { return items.begin(); }
    std::vector<Term*>::const_iterator end() const { return items.end(); }

private:
    std::vector<Term*> items;
    std::vector<uint32_t> stamps;
    uint32_t epoch = 1;
};

// Ordered set of unordered term pairs, each stored with the lower id first.
class TermPairSet {
public:
    using Pair = std::pair<Term*, Term*>;

    bool insert(Term* a, Term* b) {
        if (b->get_id() < a->get_id()) std::swap(a, b);
        if (!index.insert(term_pair_key(a, b), 0).second) return false;
        items.emplace_back(a, b);
        return true;
    }
    bool contains(const Term* a, const Term* b) const {
        return index.find(term_pair_key(a, b)) != nullptr;
    }
    void clear() {
        items.clear();
        index.clear();
    }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const std::vector<Pair>& elements() const { return items; }
    std::vector<Pair>::const_iterator begin() const { return items.begin(); }
    std::vector<Pair>::const_iterator end() const { return items.end(); }

private:
    std::vector<Pair> items;
    U64Map<char> index;
};

}  // namespace qorv::eqsolver
