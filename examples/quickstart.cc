// Quick tour of the library as far as it is built: data types of a few
// symbols and the statistics of a memory pool.
#include <iostream>

#include "core/data_type.h"
#include "core/memory_pool.h"

int main() {
    using qorv::DataType;
    using T = qorv::SimpleDataType;

    struct Decl {
        const char* name;
        DataType type;
    };
    DataType f(T::TYPE_INTEGER, 0);
    f.add_type(T::TYPE_REAL, 0);
    f.add_type(T::TYPE_BOOLEAN, 0);
    const Decl decls[] = {
        {"p", DataType(T::TYPE_BOOLEAN, 0)},
        {"x", DataType(T::TYPE_INTEGER, 0)},
        {"y", DataType(T::TYPE_REAL, 0)},
        {"w", DataType(T::TYPE_WORD, 32)},
        {"f", f},
    };
    for (const Decl& d : decls) std::cout << d.name << " : " << d.type.to_string() << "\n";

    qorv::MemoryPool<16> pool(4096);
    void* slots[10000];
    for (void*& s : slots) s = pool.allocate();
    for (void* s : slots) pool.free(s);
    std::cout << "pool: " << pool.num_chunks() << " chunks of " << pool.get_chunk_size()
              << " elements, " << pool.bytes_reserved() << " bytes reserved\n";
    return 0;
}
