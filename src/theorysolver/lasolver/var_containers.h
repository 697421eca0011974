// Containers indexed by the small non-negative variable ids of the simplex:
// VarMap (dense, grows on access), VarSet (a bit set with a member count),
// VarSparseSet (a sorted vector) and VarSparseEraseableMap (values in lazily
// allocated chunks of 512 ids, with erase and key iteration). The tableau and
// the simplex solver keep all their per-variable state in them.
//
// Growth doubles at least, so repeated growth is amortised constant. Storage
// that a clear or an erase gives up is kept for reuse (the pivot loop creates
// and erases columns all the time); Tableau::compact gives it back.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

namespace qorv::lasolver {

// --- VarMap ----------------------------------------------------------------

// Dense map id -> T. operator[] grows the map to max(id + 1, 2 * size) slots
// of T(). With Track, the map also knows which ids are entries: operator[]
// makes an id present, and find and iteration see present ids only; without
// Track every slot below the size is an entry.
template <class T, bool Grow = true, bool Track = false>
class VarMap {
    static_assert(Grow, "every variable map grows on access");

public:
    class iterator {
    public:
        iterator(VarMap* m, int id) : map(m), id(id) {}
        int key() const { return id; }
        T& value() const { return map->values[id]; }
        // (id, copy of the value), refreshed on every use.
        const std::pair<int, T>* operator->() {
            cached = std::make_pair(id, map->values[id]);
            return &cached;
        }
        iterator& operator++() {
            id = map->next_entry(id + 1);
            return *this;
        }
        bool operator==(const iterator& o) const { return id == o.id; }
        bool operator!=(const iterator& o) const { return id != o.id; }

    private:
        VarMap* map;
        int id;
        std::pair<int, T> cached;
    };

    T& operator[](int id) {
        assert(id >= 0);
        if (size_t(id) >= values.size()) grow(id);
        if (Track && !present[id]) {
            present[id] = 1;
            ++num_present;
        }
        return values[id];
    }

    // The slot of id without growing or marking; null past the size (and,
    // with Track, for an absent id).
    const T* lookup(int id) const {
        if (id < 0 || size_t(id) >= values.size()) return nullptr;
        if (Track && !present[id]) return nullptr;
        return &values[id];
    }
    bool contains(int id) const { return lookup(id) != nullptr; }

    // The position of id when it is an entry, else end().
    iterator find(int id) { return iterator(this, contains(id) ? id : size()); }
    iterator begin() { return iterator(this, next_entry(0)); }
    iterator end() { return iterator(this, size()); }

    // With Track: an entry id goes back to T() and becomes absent.
    void erase(int id) {
        static_assert(Track, "only a tracked map has absent ids");
        if (!contains(id)) return;
        values[id] = T();
        present[id] = 0;
        --num_present;
    }

    // Exactly n slots: later slots are destroyed, new ones are T().
    void resize(unsigned n) {
        values.resize(n);
        if (Track) {
            for (size_t i = n; i < present.size(); i++) num_present -= present[i];
            present.resize(n, 0);
        }
    }
    void reserve(unsigned n) {
        values.reserve(n);
        if (Track) present.reserve(n);
    }

    int size() const { return int(values.size()); }
    int get_num_present() const { return Track ? num_present : size(); }

private:
    void grow(int id) {
        const size_t n = std::max(size_t(id) + 1, 2 * values.size());
        values.resize(n);
        if (Track) present.resize(n, 0);
    }
    int next_entry(int id) const {
        if (Track)
            while (id < size() && !present[id]) ++id;
        return std::min(id, size());
    }

    std::vector<T> values;
    std::vector<unsigned char> present;  // Track only
    int num_present = 0;                 // Track only
};

// --- VarSet ----------------------------------------------------------------

// A set of ids: a bit vector whose length is the capacity in ids (not the
// largest member), and the member count.
class VarSet {
public:
    // Members in increasing order. It reads the set it was made from, up to
    // the bit length the set had then.
    class ReprIterator {
    public:
        ReprIterator(const VarSet* s, int length, int pos)
            : set(s), length(length), pos(s->next_member(pos, length)) {}
        int operator*() const { return pos; }
        ReprIterator& operator++() {
            pos = set->next_member(pos + 1, length);
            return *this;
        }
        bool operator==(const ReprIterator& o) const { return pos == o.pos; }
        bool operator!=(const ReprIterator& o) const { return pos != o.pos; }

    private:
        const VarSet* set;
        int length;
        int pos;
    };

    VarSet() = default;
    VarSet(const VarSet& o) : count(o.count), nbits(o.nbits), words(o.words) {}
    VarSet& operator=(const VarSet& o) {
        count = o.count;
        nbits = o.nbits;
        words = o.words;
        return *this;
    }
    VarSet(VarSet&& o) noexcept : count(o.count), nbits(o.nbits), words(std::move(o.words)) {
        o.count = o.nbits = 0;
        o.words.clear();
    }
    VarSet& operator=(VarSet&& o) noexcept {
        count = o.count;
        nbits = o.nbits;
        words.swap(o.words);
        o.count = o.nbits = 0;
        o.words.clear();
        return *this;
    }

    std::pair<ReprIterator, bool> insert(int id) {
        assert(id >= 0);
        if (id >= nbits) resize_bits(std::max(id + 1, 2 * nbits));
        uint64_t& w = words[unsigned(id) >> 6];
        const uint64_t bit = uint64_t(1) << (id & 63);
        const bool added = (w & bit) == 0;
        if (added) {
            w |= bit;
            ++count;
        }
        return {ReprIterator(this, nbits, id), added};
    }
    void insert(ReprIterator first, ReprIterator last) {
        for (; first != last; ++first) insert(*first);
    }
    bool contains(int id) const { return id >= 0 && id < nbits && test(id); }
    // Clears the bit of a member; false when id was none.
    bool erase(int id) {
        if (!contains(id)) return false;
        words[unsigned(id) >> 6] &= ~(uint64_t(1) << (id & 63));
        --count;
        return true;
    }
    // No members and no bits; the storage stays for reuse.
    void clear() {
        count = 0;
        nbits = 0;
        words.clear();
    }
    // Gives back the storage beyond what the bits need.
    void shrink_to_fit() { words.shrink_to_fit(); }

    bool empty() const { return count == 0; }
    int size() const { return count; }
    int bit_length() const { return nbits; }
    // Bytes the bit vector holds, its spare capacity included.
    size_t storage_bytes() const { return words.capacity() * sizeof(uint64_t); }
    ReprIterator begin() const { return ReprIterator(this, nbits, 0); }
    ReprIterator end() const { return ReprIterator(this, nbits, nbits); }

private:
    bool test(int id) const { return (words[unsigned(id) >> 6] >> (id & 63)) & 1; }
    // The first member at or after pos below length, else length.
    int next_member(int pos, int length) const {
        // A set cleared since the iterator was made has fewer words.
        const size_t last_word = std::min((unsigned(length) + 63) >> 6, unsigned(words.size()));
        size_t wi = unsigned(pos) >> 6;
        if (pos >= length || wi >= last_word) return length;
        uint64_t w = words[wi] & (~uint64_t(0) << (pos & 63));
        while (w == 0) {
            if (++wi >= last_word) return length;
            w = words[wi];
        }
        const int found = int(wi * 64) + __builtin_ctzll(w);
        return std::min(found, length);
    }
    void resize_bits(int n) {
        // Bits past the old length are clear: clear() and construction leave
        // no stale words, and erase clears bits in place.
        words.resize((unsigned(n) + 63) >> 6, 0);
        nbits = n;
    }

    int count = 0;
    int nbits = 0;
    std::vector<uint64_t> words;
};

// --- VarSparseSet ----------------------------------------------------------

// A set of ids as a sorted vector without duplicates.
class VarSparseSet {
public:
    using const_iterator = std::vector<int>::const_iterator;

    std::pair<const_iterator, bool> insert(int id) {
        auto it = std::lower_bound(items.begin(), items.end(), id);
        if (it != items.end() && *it == id) return {it, false};
        it = items.insert(it, id);
        return {it, true};
    }
    const_iterator find(int id) const {
        auto it = std::lower_bound(items.begin(), items.end(), id);
        return it != items.end() && *it == id ? it : items.end();
    }
    bool contains(int id) const { return find(id) != items.end(); }
    bool erase(int id) {
        auto it = std::lower_bound(items.begin(), items.end(), id);
        if (it == items.end() || *it != id) return false;
        items.erase(it);
        return true;
    }
    void clear() { items.clear(); }
    bool empty() const { return items.empty(); }
    int size() const { return int(items.size()); }
    const_iterator begin() const { return items.begin(); }
    const_iterator end() const { return items.end(); }

    // Direct access for in-place filtering with a write cursor; the caller
    // keeps the vector sorted and free of duplicates.
    std::vector<int>& raw() { return items; }

private:
    std::vector<int> items;
};

// --- VarSparseEraseableMap -------------------------------------------------

// Map id -> V in chunks of Chunk ids, allocated on first touch and kept until
// the map dies; a presence bit per id. Erasing empties a value (V::clear) and
// frees nothing.
template <class V, int Chunk = 512>
class VarSparseEraseableMap {
    static_assert(Chunk % 64 == 0, "presence words cover whole chunks");

public:
    // Key iteration; key -1 is the end.
    struct key_iterator {
        const VarSparseEraseableMap* map;
        int key;
        int operator*() const { return key; }
        bool operator==(const key_iterator& o) const { return key == o.key; }
        bool operator!=(const key_iterator& o) const { return key != o.key; }
        key_iterator& operator++() {
            map->incr(&key);
            return *this;
        }
    };
    struct iterator {
        VarSparseEraseableMap* map;
        int key;
        std::pair<int, V&> operator*() const { return {key, (*map)[key]}; }
        bool operator==(const iterator& o) const { return key == o.key; }
        bool operator!=(const iterator& o) const { return key != o.key; }
        iterator& operator++() {
            map->incr(&key);
            return *this;
        }
    };

    VarSparseEraseableMap() = default;
    VarSparseEraseableMap(const VarSparseEraseableMap&) = delete;
    VarSparseEraseableMap& operator=(const VarSparseEraseableMap&) = delete;
    VarSparseEraseableMap(VarSparseEraseableMap&& o) noexcept { swap(o); }
    VarSparseEraseableMap& operator=(VarSparseEraseableMap&& o) noexcept {
        swap(o);
        return *this;
    }
    ~VarSparseEraseableMap() {
        for (V* c : chunks) delete[] c;
    }

    void swap(VarSparseEraseableMap& o) noexcept {
        chunks.swap(o.chunks);
        present.swap(o.present);
        std::swap(num_present, o.num_present);
    }

    V& operator[](int key) {
        assert(key >= 0);
        const size_t c = unsigned(key) / Chunk;
        if (c >= chunks.size()) {
            chunks.resize(std::max(c + 1, 2 * chunks.size()), nullptr);
            present.resize(chunks.size() * (Chunk / 64), 0);
        }
        if (!chunks[c]) chunks[c] = new V[Chunk];
        uint64_t& w = present[unsigned(key) >> 6];
        const uint64_t bit = uint64_t(1) << (key & 63);
        if (!(w & bit)) {
            w |= bit;
            ++num_present;
        }
        return chunks[c][unsigned(key) % Chunk];
    }

    // The value of a present key, else null.
    V* lookup(int key) {
        if (!contains(key)) return nullptr;
        return &chunks[unsigned(key) / Chunk][unsigned(key) % Chunk];
    }
    const V* lookup(int key) const { return const_cast<VarSparseEraseableMap*>(this)->lookup(key); }
    bool contains(int key) const {
        return key >= 0 && size_t(key) < bit_length() && ((present[unsigned(key) >> 6] >> (key & 63)) & 1);
    }

    bool erase(int key) {
        if (!contains(key)) return false;
        present[unsigned(key) >> 6] &= ~(uint64_t(1) << (key & 63));
        --num_present;
        // A fresh value, so the storage goes too: a tableau erases the column
        // of every variable that enters the basis, and kept bit vectors (one
        // bit per row each) would add up to rows times pivots.
        chunks[unsigned(key) / Chunk][unsigned(key) % Chunk] = V();
        return true;
    }

    // Advances *key to the next present key, -1 when there is none; a key
    // below 0 stays.
    void incr(int* key) const {
        if (*key < 0) return;
        const size_t n = bit_length();
        size_t k = size_t(*key) + 1;
        while (k < n) {
            const uint64_t w = present[k >> 6] >> (k & 63);
            if (w != 0) {
                *key = int(k + __builtin_ctzll(w));
                return;
            }
            k = (k | 63) + 1;
        }
        *key = -1;
    }
    int first_key() const {
        if (num_present == 0) return -1;
        if (contains(0)) return 0;
        int k = 0;
        incr(&k);
        return k;
    }
    key_iterator keys_begin() const { return key_iterator{this, first_key()}; }
    key_iterator keys_end() const { return key_iterator{this, -1}; }
    iterator begin() { return iterator{this, first_key()}; }
    iterator end() { return iterator{this, -1}; }

    int size() const { return num_present; }
    size_t num_chunks() const { return chunks.size(); }
    size_t num_allocated_chunks() const {
        return size_t(std::count_if(chunks.begin(), chunks.end(), [](V* c) { return c != nullptr; }));
    }
    size_t bit_length() const { return present.size() * 64; }

private:
    std::vector<V*> chunks;
    std::vector<uint64_t> present;  // Chunk bits per chunk
    int num_present = 0;
};

}  // namespace qorv::lasolver
