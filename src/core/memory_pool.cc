#include "core/memory_pool.h"

#include <cstdio>
#include <cstdlib>

namespace qorv::detail {

void pool_out_of_memory() {
    std::fprintf(stderr, "quorvex: out of memory while growing a memory pool\n");
    std::abort();
}

}  // namespace qorv::detail
