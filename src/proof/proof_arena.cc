/*
 * Rounds a small request up to whole units, then reuses a released block of that same unit count
 * or, failing that, cuts one from the current chunk. A released block holds the link to the next
 * free one in its own first bytes. Both methods choose the route from the size alone, so blocks
 * carry no header.
 */
#include "proof/proof_arena.h"

#include <cstdlib>
#include <new>

#include "core/memory_pool.h"

namespace qorv::proof {

namespace {
#ifdef QORV_SANITIZE
constexpr bool kUseChunks = false;
#else
constexpr bool kUseChunks = true;
#endif

void* checked_malloc(size_t n) {
    void* p = std::malloc(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* ProofArena::allocate(size_t bytes) {
    if (!kUseChunks || bytes > MAX_BYTES) return checked_malloc(bytes);
    // 20 bytes give (20 + 7) / 8 = 3 units: a 24-byte block and list 3.
    const size_t units = (bytes + UNIT - 1) / UNIT;
    void*& head = free_lists[units];
    if (head != nullptr) {
        void* p = head;
        head = *static_cast<void**>(p);
        return p;
    }
    const size_t rounded = units * UNIT;
    // Both pointers start null, so the first request finds 0 bytes left and takes a chunk.
    if ((size_t)(limit - cursor) < rounded) {
        // The rest of the old chunk (less than MAX_BYTES) is left unused.
        // A whole huge page, as the large tables take theirs.
        cursor = static_cast<unsigned char*>(qorv::detail::large_block_allocate(CHUNK));
        limit = cursor + CHUNK;
    }
    void* p = cursor;
    cursor += rounded;
    return p;
}

void ProofArena::release(void* p, size_t bytes) {
    if (!kUseChunks || bytes > MAX_BYTES) {
        std::free(p);
        return;
    }
    const size_t units = (bytes + UNIT - 1) / UNIT;
    *static_cast<void**>(p) = free_lists[units];
    free_lists[units] = p;
}

ProofArena& the_proof_arena() {
    static auto* arena = new ProofArena();
    return *arena;
}

}  // namespace qorv::proof
