/*
 * Hands out rising block numbers and maps each to its owner until release.
 */
#include "api/handle_space.h"

#include <limits>

namespace qorv::api {

HandleSpace& HandleSpace::the() {
    static HandleSpace* space = new HandleSpace();
    return *space;
}

uintptr_t HandleSpace::reserve(Kind kind, void* owner, uint32_t first_id) {
    // Keeps the shift in first_handle from overflowing: 32-bit handles with 6 block bits stop at
    // block 67108863.
    if (last_block == std::numeric_limits<uintptr_t>::max() >> BLOCK_BITS) return 0;
    live.emplace(++last_block, Block{kind, owner, first_id});
    return last_block;
}

void HandleSpace::release(uintptr_t block) { live.erase(block); }

}  // namespace qorv::api
