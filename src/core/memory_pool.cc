#include "core/memory_pool.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace qorv::detail {

void pool_out_of_memory() {
    std::fprintf(stderr, "quorvex: out of memory while growing a memory pool\n");
    std::abort();
}

void* large_block_allocate(size_t bytes) {
    if (bytes < LARGE_BLOCK) {
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (bytes > size_t(-1) - LARGE_BLOCK) throw std::bad_alloc();
    const size_t rounded = (bytes + LARGE_BLOCK - 1) / LARGE_BLOCK * LARGE_BLOCK;
    void* p = nullptr;
    if (posix_memalign(&p, LARGE_BLOCK, rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Advice only: where the system has no huge pages the block works as is.
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

// Both kinds of block go back through free.
void large_block_release(void* p) noexcept { std::free(p); }

}  // namespace qorv::detail
