// Fuzz target of the dimacs reader.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qorv::fuzz::read_one(data, size, qorv::ParserManager::FORMAT_DIMACS);
}
