// Counts heap allocations (operator new and GMP) while `counting` is set.
// Include in exactly one unit of a benchmark executable: it replaces the
// global operator new and delete. Call install_gmp_counting() before the
// first GMP number is made.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace qorv::bench {

inline bool counting = false;
inline long heap_allocations = 0;

inline void* gmp_alloc(size_t n) {
    heap_allocations += counting;
    return std::malloc(n);
}
inline void* gmp_realloc(void* p, size_t, size_t n) {
    heap_allocations += counting;
    return std::realloc(p, n);
}
inline void gmp_free(void* p, size_t) { std::free(p); }

inline void install_gmp_counting() { mp_set_memory_functions(gmp_alloc, gmp_realloc, gmp_free); }

}  // namespace qorv::bench

void* operator new(size_t n) {
    qorv::bench::heap_allocations += qorv::bench::counting;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
