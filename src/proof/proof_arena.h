// ProofArena: the memory of resolution nodes and their step blocks. Proof
// logging makes one or more of them per conflict and keeps most of them for
// the whole run, so they are carved from large chunks (huge pages where the
// system offers them: the cost of a long proof-logging run is mostly in
// touching fresh memory) and recycled through one free list per size in
// 8-byte units. Memory goes back to the system only at exit. Larger requests,
// and every request in the sanitizer build (so that use after release is
// caught), go to the heap. Not thread-safe, like the rest of the library.
#pragma once

#include <cstddef>

namespace qorv::proof {

class ProofArena {
public:
    static constexpr size_t MAX_BYTES = 16384;

    // bytes > 0; the same size must be given back to release.
    void* allocate(size_t bytes);
    void release(void* p, size_t bytes);

private:
    static constexpr size_t UNIT = 8;
    static constexpr size_t CHUNK = size_t(1) << 21;

    void* free_lists[MAX_BYTES / UNIT + 1] = {};
    unsigned char* cursor = nullptr;
    unsigned char* limit = nullptr;
};

// The process-wide arena (never destroyed: nodes may be released by static
// destructors).
ProofArena& the_proof_arena();

}  // namespace qorv::proof
