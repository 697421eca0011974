/*
 * Collects characters in a fixed array and hands them to fwrite when it fills, on a flush or at
 * destruction.
 */
#include "core/file_ostream.h"

namespace qorv {

file_streambuf::file_streambuf(FILE* f) : file(f) {
    if (file) setp(buffer, buffer + sizeof buffer);
}

file_streambuf::~file_streambuf() { sync(); }

bool file_streambuf::flush_buffer() {
    const std::ptrdiff_t n = pptr() - pbase();
    if (n > 0 && std::fwrite(pbase(), 1, size_t(n), file) != size_t(n)) return false;
    // Reached only after a full write; moving the put pointer back by n empties the buffer.
    pbump(int(-n));
    return true;
}

file_streambuf::int_type file_streambuf::overflow(int_type c) {
    if (!file || !flush_buffer()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int file_streambuf::sync() {
    if (!file) return -1;
    if (!flush_buffer()) return -1;
    return std::fflush(file) == 0 ? 0 : -1;
}

// The base is constructed before buf, so it starts with no buffer; rdbuf then attaches buf and
// clears the error state.
file_ostream::file_ostream(FILE* f) : std::ostream(nullptr), buf(f) {
    if (f)
        rdbuf(&buf);
    else
        setstate(std::ios::badbit);
}

file_ostream::~file_ostream() { flush(); }

}  // namespace qorv
