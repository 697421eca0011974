// TermMap: a fast map from terms to values for the hot term walks (pass
// caches, copies between formulas). Open addressing with linear probing over
// a power-of-two table, hashed by the term id; keys compare by identity.
// Iteration order is a function of the ids and the table size only (no
// addresses), so walks over a TermMap are deterministic; walks whose visiting
// order is part of their result use ChainedHashMap instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qorv {

class Term;

template <class V, class K = Term>
class TermMap {
    struct Slot {
        const K* key = nullptr;
        V value{};
    };

public:
    TermMap() = default;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }

    // The value stored for `key`, or null.
    V* find(const K* key) {
        if (count == 0) return nullptr;
        for (uint32_t i = home(key);; i = (i + 1) & mask) {
            Slot& s = table[i];
            if (s.key == key) return &s.value;
            if (!s.key) return nullptr;
        }
    }
    const V* find(const K* key) const { return const_cast<TermMap*>(this)->find(key); }

    // The value of `key`, default-constructed when absent.
    V& operator[](const K* key) {
        if ((count + 1) * 4 > table.size() * 3) grow();
        uint32_t i = home(key);
        for (; table[i].key; i = (i + 1) & mask)
            if (table[i].key == key) return table[i].value;
        table[i].key = key;
        ++count;
        return table[i].value;
    }
    // Inserts or replaces.
    V& assign(const K* key, V value) {
        V& v = (*this)[key];
        v = std::move(value);
        return v;
    }

    // Removes the entry of `key`; answers whether there was one.
    bool erase(const K* key) {
        if (count == 0) return false;
        uint32_t i = home(key);
        for (; table[i].key != key; i = (i + 1) & mask)
            if (!table[i].key) return false;
        // Backward shift: pull later entries of the probe run into the hole.
        for (uint32_t j = (i + 1) & mask; table[j].key; j = (j + 1) & mask) {
            const uint32_t h = home(table[j].key);
            const bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
            if (movable) {
                table[i] = std::move(table[j]);
                i = j;
            }
        }
        table[i] = Slot();
        --count;
        return true;
    }

    // Removes every entry and releases the table.
    void clear() {
        std::vector<Slot>().swap(table);
        mask = 0;
        shift = 32;
        count = 0;
    }

    // Calls f(key, value) for every entry. f must not change the map.
    template <class F>
    void for_each(F&& f) {
        for (Slot& s : table)
            if (s.key) f(s.key, s.value);
    }
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : table)
            if (s.key) f(s.key, s.value);
    }

private:
    // Fibonacci hashing of the id: consecutive ids spread over the table.
    uint32_t home(const K* key) const {
        return static_cast<uint32_t>(key->get_id() * 2654435769u) >> shift;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(table);
        table.resize(old.empty() ? 16 : old.size() * 2);
        mask = static_cast<uint32_t>(table.size() - 1);
        shift = 32;
        for (size_t n = table.size(); n > 1; n >>= 1) --shift;
        for (Slot& s : old) {
            if (!s.key) continue;
            uint32_t i = home(s.key);
            while (table[i].key) i = (i + 1) & mask;
            table[i] = std::move(s);
        }
    }

    std::vector<Slot> table;
    uint32_t mask = 0;
    uint32_t shift = 32;  // 32 - log2(table size)
    size_t count = 0;
};

}  // namespace qorv
