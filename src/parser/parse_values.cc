/*
 * Holds the parsers' pooled values and grown stacks in process-wide storage, and turns digit
 * strings into clamped integers. Each stack block is listed when allocated and unlisted when
 * freed, so reclaim() frees just those still in use. It also takes back the pooled values, so no
 * pointer from get() may be used afterwards.
 */
#include "parser/parse_values.h"

#include <climits>
#include <cstdlib>
#include <vector>

namespace qorv {

namespace {
// The grown parser stacks in use: the state and value stack, and the stack
// of the lookahead check. Few, so a plain list serves.
std::vector<void*>& grown_stacks() {
    static auto* blocks = new std::vector<void*>();
    return *blocks;
}
}  // namespace

ParseValues& parse_values() {
    static ParseValues* values = new ParseValues();
    return *values;
}

void ParseValues::reclaim() {
    strings.reclaim();
    names.reclaim();
    terms.reclaim();
    types.reclaim();
    for (void* block : grown_stacks()) std::free(block);
    grown_stacks().clear();
}

void* parser_stack_alloc(std::size_t size) {
    void* block = std::malloc(size);
    if (block) grown_stacks().push_back(block);
    return block;
}

void parser_stack_free(void* block) {
    std::vector<void*>& blocks = grown_stacks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i] == block) {
            // The list has no meaningful order, so the last entry can fill the gap.
            blocks[i] = blocks.back();
            blocks.pop_back();
            break;
        }
    }
    std::free(block);
}

unsigned long long read_decimal(const std::string& digits) {
    unsigned long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        const unsigned d = static_cast<unsigned>(c - '0');
        // Tested before multiplying, so v never wraps: with 64 bits, 1844674407370955161 can still
        // take a 5, but a 6 returns ULLONG_MAX.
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
