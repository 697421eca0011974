#include "parser/parse_values.h"

#include <climits>
#include <cstdlib>

namespace qorv {

namespace {
void* grown_stack = nullptr;
}

ParseValues& parse_values() {
    static ParseValues* values = new ParseValues();
    return *values;
}

void ParseValues::reclaim() {
    strings.reclaim();
    names.reclaim();
    terms.reclaim();
    types.reclaim();
    if (grown_stack) {
        std::free(grown_stack);
        grown_stack = nullptr;
    }
}

void* parser_stack_alloc(std::size_t size) {
    void* block = std::malloc(size);
    if (block) grown_stack = block;
    return block;
}

void parser_stack_free(void* block) {
    if (block == grown_stack) grown_stack = nullptr;
    std::free(block);
}

unsigned long long read_decimal(const std::string& digits) {
    unsigned long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        const unsigned d = static_cast<unsigned>(c - '0');
        if (v > (ULLONG_MAX - d) / 10) return ULLONG_MAX;
        v = v * 10 + d;
    }
    return v;
}

unsigned read_unsigned(const std::string& digits) {
    const unsigned long long v = read_decimal(digits);
    return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}

}  // namespace qorv
