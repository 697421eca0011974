/*
 * Doubles the table of an AddressSet and places its addresses again in the new one.
 */
#include "core/address_set.h"

#include "core/memory_pool.h"

namespace qorv {

void AddressSet::grow() {
    const size_t old_capacity = capacity;
    uintptr_t* old = slots;
    capacity = capacity == 0 ? 64 : 2 * capacity;
    shift = 64;
    // 64 slots give a shift of 58, which leaves a 6-bit index.
    for (size_t c = capacity; c > 1; c >>= 1) --shift;
    slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
    if (slots == nullptr) detail::pool_out_of_memory();
    for (size_t i = 0; i < old_capacity; ++i)
        if (old[i] != 0) place(old[i]);
    std::free(old);
}

}  // namespace qorv
