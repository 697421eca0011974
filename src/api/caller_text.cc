/*
 * Grows one malloc'd block behind a stream's put area and hands it over at the end. Characters
 * arrive through overflow or xsputn, and both call reserve before they write. The text's length is
 * kept only in the put pointers, so reserve sets them up again after a growth. A failed growth
 * sets a flag that is never cleared, and release then answers null.
 */
#include "api/caller_text.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace qorv::api {

CallerTextBuf::~CallerTextBuf() { std::free(block); }

char* CallerTextBuf::release() {
    // reserve(0) makes sure a block exists, so an empty text comes back as "" and not as null.
    if (failed || !reserve(0)) return nullptr;
    const size_t size = static_cast<size_t>(pptr() - pbase());
    block[size] = '\0';
    char* text = block;
    // Give back the slack; the larger block serves when that fails.
    if (char* fit = static_cast<char*>(std::realloc(text, size + 1))) text = fit;
    block = nullptr;
    capacity = 0;
    setp(nullptr, nullptr);
    return text;
}

bool CallerTextBuf::reserve(size_t more) {
    if (failed) return false;
    const size_t size = static_cast<size_t>(pptr() - pbase());
    if (block != nullptr && capacity - size - 1 >= more) return true;
    // With 250 characters in a 256-byte block, 10 more need 261 bytes with the terminator, so want
    // doubles to 512.
    size_t want = capacity < 256 ? 256 : capacity;
    while (want - size - 1 < more) {
        if (want > static_cast<size_t>(-1) / 2) return !(failed = true);
        want *= 2;
    }
    char* grown = static_cast<char*>(std::realloc(block, want));
    if (grown == nullptr) return !(failed = true);
    block = grown;
    capacity = want;
    // The last byte stays free for the terminator.
    setp(block, block + capacity - 1);
    // setp has put the write position back at the start of the block.
    advance(size);
    return true;
}

void CallerTextBuf::advance(size_t n) {
    for (; n > INT_MAX; n -= INT_MAX) pbump(INT_MAX);
    pbump(static_cast<int>(n));
}

CallerTextBuf::int_type CallerTextBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (!reserve(1)) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    advance(1);
    return c;
}

std::streamsize CallerTextBuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    if (!reserve(static_cast<size_t>(n))) return 0;
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    advance(static_cast<size_t>(n));
    return n;
}

}  // namespace qorv::api
