/*
 * Supplies hash tables with bucket counts from a fixed rising list and with zeroed bucket arrays.
 */
#include "core/hash_table.h"

namespace qorv::hash_primes {

const uint32_t LIST[COUNT] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

uint32_t next_size(uint64_t n) {
    for (uint32_t p : LIST)
        if (p >= n) return p;
    // Above the largest entry the result is smaller than n. Otherwise it is the first entry not
    // below n: 54 gives 97.
    return LIST[COUNT - 1];
}

void** alloc_buckets(uint32_t n) {
    void* p = std::calloc(n, sizeof(void*));
    if (!p) detail::pool_out_of_memory();
    return static_cast<void**>(p);
}

}  // namespace qorv::hash_primes
