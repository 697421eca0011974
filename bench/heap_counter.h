// Counts heap allocations made through operator new and through GMP while
// `counting` is set. Include it in exactly one source file of a benchmark
// (it replaces the global operator new) and call count_gmp_allocations()
// first thing in main.
#pragma once

#include <gmp.h>

#include <cstdlib>
#include <new>

namespace qorv::bench {

inline bool counting = false;
inline long heap_allocations = 0;

namespace detail {
inline void* gmp_alloc(size_t n) {
    heap_allocations += counting;
    return std::malloc(n);
}
inline void* gmp_realloc(void* p, size_t, size_t n) {
    heap_allocations += counting;
    return std::realloc(p, n);
}
inline void gmp_free(void* p, size_t) { std::free(p); }
}  // namespace detail

inline void count_gmp_allocations() {
    mp_set_memory_functions(detail::gmp_alloc, detail::gmp_realloc, detail::gmp_free);
}

}  // namespace qorv::bench

void* operator new(size_t n) {
    qorv::bench::heap_allocations += qorv::bench::counting;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
