// TermTable: a map from terms to values for tables that a walk over a whole
// formula fills (pass caches, polarity maps). It starts as a TermMap and
// becomes a flat array of (key, value) slots indexed by term id once its
// entries fill a sixteenth of the ids up to the largest one it holds. Terms
// are made bottom-up, so a walk meets ids in long runs: the array takes
// them in order where a hash table scatters them over its whole length.
//
// Lookups compare the stored key, so a slot never answers for another term;
// terms of two Formulas that share an id keep the table in the TermMap.
// for_each walks the TermMap's slot order before the switch and the id order
// after it: a function of the ids and of the sequence of insertions, no
// addresses. A table that takes a key far past its array (more than sixteen
// times the entries) goes back to the TermMap, so the array never outgrows
// its entries by more than that factor (and its doubling).
// TermIndex is the lighter form for a walk below one root of one Formula
// with non-zero 32-bit values: four bytes per id and no stored key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"

namespace qorv {

template <class V>
class TermTable {
    struct Slot {
        const Term* key = nullptr;
        V value{};
    };
    // Fewer entries than this stay in the TermMap, whatever their ids.
    static constexpr size_t MIN_DENSE = 64;
    static constexpr size_t DENSITY = 16;

public:
    TermTable() = default;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Whether the entries sit in the id-indexed array (for tests).
    bool is_dense() const { return dense_mode; }

    // The value stored for `key`, or null. Valid until the next insertion.
    V* find(const Term* key) {
        if (!dense_mode) return sparse.find(key);
        const uint32_t id = key->get_id();
        if (id >= dense.size() || dense[id].key != key) return nullptr;
        return &dense[id].value;
    }
    const V* find(const Term* key) const { return const_cast<TermTable*>(this)->find(key); }

    // The value of `key`, default-constructed when absent. Valid until the
    // next insertion.
    V& operator[](const Term* key) {
        const uint32_t id = key->get_id();
        if (dense_mode) {
            if (id >= dense.size() && !make_room(id)) return sparse_insert(key);
            Slot& s = dense[id];
            if (s.key == key) return s.value;
            if (s.key != nullptr) {
                // Another Formula's term with this id.
                mixed = true;
                to_sparse();
                return sparse_insert(key);
            }
            s.key = key;
            ++count;
            return s.value;
        }
        return sparse_insert(key);
    }
    // Inserts or replaces.
    V& assign(const Term* key, V value) {
        V& v = (*this)[key];
        v = std::move(value);
        return v;
    }

    // Removes every entry and releases the storage.
    void clear() {
        sparse.clear();
        std::vector<Slot>().swap(dense);
        dense_mode = false;
        mixed = false;
        max_id = 0;
        count = 0;
    }

    // Calls f(key, value) for every entry (see the order above). f must not
    // insert into the table.
    template <class F>
    void for_each(F&& f) {
        if (!dense_mode) return sparse.for_each(f);
        for (Slot& s : dense)
            if (s.key) f(s.key, s.value);
    }
    template <class F>
    void for_each(F&& f) const {
        if (!dense_mode) return sparse.for_each(f);
        for (const Slot& s : dense)
            if (s.key) f(s.key, s.value);
    }

private:
    V& sparse_insert(const Term* key) {
        const uint32_t id = key->get_id();
        if (id > max_id) max_id = id;
        const size_t before = sparse.size();
        V& v = sparse[key];
        if (sparse.size() == before) return v;
        count = sparse.size();
        if (mixed || count < MIN_DENSE || count * DENSITY < size_t(max_id) + 1) return v;
        if (!to_dense()) return v;  // still sparse: v stands
        return dense[id].value;
    }

    // Grows the array to hold `id`; false (and back to the TermMap) when
    // that would leave it too sparse.
    bool make_room(uint32_t id) {
        if ((count + 1) * DENSITY < size_t(id) + 1) {
            to_sparse();
            return false;
        }
        dense.resize(std::max(size_t(id) + 1, dense.size() * 2));
        return true;
    }

    // False (and `mixed` set) when two keys share an id.
    bool to_dense() {
        std::vector<Slot> array(size_t(max_id) + 1);
        sparse.for_each([&](const Term* k, const V&) {
            Slot& s = array[k->get_id()];
            if (s.key != nullptr) mixed = true;
            s.key = k;
        });
        if (mixed) return false;
        sparse.for_each([&](const Term* k, V& v) { array[k->get_id()].value = std::move(v); });
        sparse.clear();
        dense.swap(array);
        dense_mode = true;
        return true;
    }

    void to_sparse() {
        max_id = 0;
        for (Slot& s : dense) {
            if (!s.key) continue;
            sparse.assign(s.key, std::move(s.value));
            if (s.key->get_id() > max_id) max_id = s.key->get_id();
        }
        std::vector<Slot>().swap(dense);
        dense_mode = false;
    }

    TermMap<V> sparse;
    std::vector<Slot> dense;
    bool dense_mode = false;
    bool mixed = false;   // keys of two Formulas share an id: sparse for good
    uint32_t max_id = 0;  // the largest id taken while sparse
    size_t count = 0;
};

}  // namespace qorv
