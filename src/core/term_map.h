// TermMap: a fast map from terms to values for the hot term walks (pass
// caches, copies between formulas, the engine's atom tables). Keys compare
// by identity.
//
// Layout: open addressing with linear probing over a power-of-two table; the
// home slot of a key is the high bits of its id times 2654435769 (Fibonacci
// hashing); before an insertion would make it more than 3/4 full the table
// doubles and takes the entries again in slot order; erase pulls later
// entries of the probe run back. for_each walks the table in slot order, so
// the walk order is a function of the ids and of the sequence of insertions
// and erasures (no addresses): deterministic. Passes and the model store
// build their results in that order, so the layout rules above stay as they
// are; walks whose order must follow the call sequence alone use
// ChainedHashMap instead.
//
// Keys taken in the walk order of another map (a merge, a filtered copy, or
// the order in which a walk over such a map made them) come sorted by home:
// while this map is still smaller than the other, they all have their homes
// in a short stretch of the table, and one probe run grows with the input.
// So an operation that probes more than LONG_PROBE slots switches the map to
// an indexed mode with the same layout: an index from key to slot, hashed by
// a full mix of the id (unrelated to the layout), answers lookups, and a
// SlotBitset finds the first free slot at or after a home without walking
// the run; so does growth in the indexed mode. Erasure still walks the run
// after the erased slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/memory_pool.h"
#include "core/slot_bitset.h"

namespace qorv {

class Term;

template <class V, class K = Term>
class TermMap {
    struct Slot {
        const K* key = nullptr;
        V value{};
    };
    // An entry of the index: the key's id and its slot + 1 (0: empty).
    struct Place {
        uint32_t id = 0;
        uint32_t slot1 = 0;
    };
    // Probed at random across their length: on huge pages once large.
    using Table = std::vector<Slot, large_block_allocator<Slot>>;
    using Index = std::vector<Place, large_block_allocator<Place>>;
    static constexpr uint32_t LONG_PROBE = 256;
    static constexpr uint32_t NONE = ~uint32_t(0);

public:
    TermMap() = default;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Whether the map switched to the indexed mode (for tests).
    bool is_indexed() const { return indexed; }

    // The value stored for `key`, or null. Valid until the next insertion or
    // erasure.
    V* find(const K* key) {
        if (count == 0) return nullptr;
        if (indexed) {
            const uint32_t s = indexed_slot(key);
            return s == NONE ? nullptr : &table[s].value;
        }
        uint32_t probes = 0;
        for (uint32_t i = home(key);; i = (i + 1) & mask) {
            Slot& s = table[i];
            if (s.key == key) return &s.value;
            if (!s.key) return nullptr;
            if (++probes == LONG_PROBE) {
                start_index();
                return find(key);
            }
        }
    }
    const V* find(const K* key) const { return const_cast<TermMap*>(this)->find(key); }

    // The value of `key`, default-constructed when absent. Valid until the
    // next insertion or erasure.
    V& operator[](const K* key) {
        if ((count + 1) * 4 > table.size() * 3) grow();
        uint32_t i = home(key);
        if (!indexed) {
            uint32_t probes = 0;
            for (; table[i].key; i = (i + 1) & mask) {
                if (table[i].key == key) return table[i].value;
                if (++probes == LONG_PROBE) {
                    start_index();
                    break;
                }
            }
        }
        if (indexed) {
            const uint32_t s = indexed_slot(key);
            if (s != NONE) return table[s].value;
            // The first free slot from the home: where the probe would stop.
            i = static_cast<uint32_t>(used.next_free(home(key)));
            used.set(i);
            index_add(key->get_id(), i);
        }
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
        uint32_t i;
        if (indexed) {
            i = indexed_slot(key);
            if (i == NONE) return false;
            index_remove(key->get_id(), i);
        } else {
            uint32_t probes = 0;
            for (i = home(key); table[i].key != key; i = (i + 1) & mask) {
                if (!table[i].key) return false;
                if (++probes == LONG_PROBE) {
                    start_index();
                    return erase(key);
                }
            }
        }
        // Backward shift: pull later entries of the probe run into the hole.
        for (uint32_t j = (i + 1) & mask; table[j].key; j = (j + 1) & mask) {
            const uint32_t h = home(table[j].key);
            const bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
            if (movable) {
                if (indexed) index_move(table[j].key->get_id(), j, i);
                table[i] = std::move(table[j]);
                i = j;
            }
        }
        table[i] = Slot();
        if (indexed) used.clear(i);
        --count;
        return true;
    }

    // Removes every entry and releases the table.
    void clear() {
        Table().swap(table);
        stop_index();
        mask = 0;
        shift = 32;
        count = 0;
    }

    // Calls f(key, value) for every entry, in slot order. f must not insert
    // into or erase from the map.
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
        Table old;
        old.swap(table);
        table.resize(old.empty() ? 16 : old.size() * 2);
        mask = static_cast<uint32_t>(table.size() - 1);
        shift = 32;
        for (size_t n = table.size(); n > 1; n >>= 1) --shift;
        // Outside the indexed mode every entry sits fewer than LONG_PROBE
        // slots past its home (insertions stop there, erasures only pull
        // entries back), and in the doubled table, filled in slot order, at
        // most twice as far: probing is cheaper than the bitset.
        if (!indexed) {
            for (Slot& s : old) {
                if (!s.key) continue;
                uint32_t i = home(s.key);
                while (table[i].key) i = (i + 1) & mask;
                table[i] = std::move(s);
            }
            return;
        }
        // The same places as the loop above, found without walking runs.
        used.reset(table.size());
        for (Slot& s : old) {
            if (!s.key) continue;
            const size_t i = used.next_free(home(s.key));
            used.set(i);
            table[i] = std::move(s);
        }
        build_index();
    }

    // ---- the indexed mode ----

    // A full mix of the id: the index's order owes nothing to the layout's.
    uint32_t index_home(uint32_t id) const {
        uint64_t h = id;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return static_cast<uint32_t>(h) & mask;
    }

    void start_index() {
        indexed = true;
        used.reset(table.size());
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].key) used.set(i);
        build_index();
    }

    void stop_index() {
        if (!indexed) return;
        indexed = false;
        used.reset(0);
        Index().swap(index);
    }

    // The index has as many places as the table has slots (so at most 3/4
    // of them are taken).
    void build_index() {
        index.assign(table.size(), Place());
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].key) index_add(table[i].key->get_id(), static_cast<uint32_t>(i));
    }

    // The slot of `key`, or NONE.
    uint32_t indexed_slot(const K* key) const {
        const uint32_t id = key->get_id();
        for (uint32_t p = index_home(id);; p = (p + 1) & mask) {
            const Place& e = index[p];
            if (e.slot1 == 0) return NONE;
            if (e.id == id && table[e.slot1 - 1].key == key) return e.slot1 - 1;
        }
    }

    void index_add(uint32_t id, uint32_t slot) {
        uint32_t p = index_home(id);
        while (index[p].slot1 != 0) p = (p + 1) & mask;
        index[p] = Place{id, slot + 1};
    }

    // The place that says `id` is in `slot`.
    uint32_t index_place(uint32_t id, uint32_t slot) const {
        uint32_t p = index_home(id);
        while (index[p].id != id || index[p].slot1 != slot + 1) p = (p + 1) & mask;
        return p;
    }

    void index_move(uint32_t id, uint32_t from, uint32_t to) { index[index_place(id, from)].slot1 = to + 1; }

    void index_remove(uint32_t id, uint32_t slot) {
        uint32_t i = index_place(id, slot);
        for (uint32_t j = (i + 1) & mask; index[j].slot1 != 0; j = (j + 1) & mask) {
            const uint32_t h = index_home(index[j].id);
            const bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
            if (movable) {
                index[i] = index[j];
                i = j;
            }
        }
        index[i] = Place();
    }

    Table table;
    uint32_t mask = 0;
    uint32_t shift = 32;  // 32 - log2(table size)
    size_t count = 0;
    // Indexed mode: the taken slots of `table` and the key-to-slot index
    // (both as large as the table).
    bool indexed = false;
    SlotBitset used;
    Index index;
};

}  // namespace qorv
