// AddressSet: a set of object addresses, for "is this one of ours?" tests
// that must not read the object (a caller's handle may name an object that
// is gone, or no object at all). Used by the term bank and the symbol table
// so that the C API can check a handle against an environment.
//
// Open addressing with linear probing over a power-of-two table of raw
// addresses (0 marks an empty slot); the load stays at most 3/4. Single
// addresses are never removed: the owner's objects live as long as it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace qorv {

class AddressSet {
public:
    AddressSet() = default;
    ~AddressSet() { std::free(slots); }
    AddressSet(const AddressSet&) = delete;
    AddressSet& operator=(const AddressSet&) = delete;

    // Adds a non-null address (again: no effect). Fatal when the heap is
    // exhausted.
    void insert(const void* p) {
        if (p == nullptr) return;
        if (4 * (count + 1) > 3 * capacity) grow();
        if (place(key(p))) ++count;
    }

    bool contains(const void* p) const {
        const uintptr_t k = key(p);
        if (k == 0 || capacity == 0) return false;
        for (size_t i = slot_of(k);; i = (i + 1) & (capacity - 1)) {
            if (slots[i] == k) return true;
            if (slots[i] == 0) return false;
        }
    }

    size_t size() const { return count; }

    void clear() {
        std::free(slots);
        slots = nullptr;
        capacity = 0;
        shift = 64;
        count = 0;
    }

private:
    static uintptr_t key(const void* p) { return reinterpret_cast<uintptr_t>(p); }
    // Fibonacci hashing: the top bits of the product, so that neighbouring
    // addresses (pool slots) spread over the whole table.
    size_t slot_of(uintptr_t k) const {
        return static_cast<size_t>((static_cast<uint64_t>(k) * 0x9e3779b97f4a7c15ull) >> shift);
    }
    // Stores k unless present; true when it was new.
    bool place(uintptr_t k) {
        for (size_t i = slot_of(k);; i = (i + 1) & (capacity - 1)) {
            if (slots[i] == k) return false;
            if (slots[i] == 0) {
                slots[i] = k;
                return true;
            }
        }
    }
    void grow();

    uintptr_t* slots = nullptr;
    size_t capacity = 0;  // 0 or a power of two
    unsigned shift = 64;  // 64 - log2(capacity)
    size_t count = 0;
};

}  // namespace qorv
