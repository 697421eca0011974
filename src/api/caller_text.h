// Text handed to a C caller: written through an output stream straight into
// one malloc'd block (no copy of a long text), which becomes the caller's.
// Memory that runs out on the way, a failed growth of the block or
// std::bad_alloc from the writer, answers NULL, never a cut text.
#pragma once

#include <cstddef>
#include <new>
#include <ostream>
#include <streambuf>

namespace qorv::api {

class CallerTextBuf : public std::streambuf {
public:
    CallerTextBuf() = default;
    ~CallerTextBuf() override;
    CallerTextBuf(const CallerTextBuf&) = delete;
    CallerTextBuf& operator=(const CallerTextBuf&) = delete;

    // The text written so far, terminated, for the caller to free; NULL
    // once a growth failed. The buffer holds nothing afterwards.
    char* release();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    // Room for `more` characters after the text and its terminator.
    bool reserve(size_t more);
    // Moves the write position on by n (pbump takes an int).
    void advance(size_t n);

    char* block = nullptr;
    size_t capacity = 0;
    bool failed = false;
};

// The text `write(std::ostream&)` produces, for the caller; NULL when memory
// ran out.
template <class Write>
char* caller_text(Write&& write) {
    try {
        CallerTextBuf buf;
        std::ostream out(&buf);
        write(out);
        return out ? buf.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace qorv::api
