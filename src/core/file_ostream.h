// file_ostream: an output stream over a caller's C FILE (not owned), with an
// 8192-byte buffer. Text reaches the FILE on flush and at destruction; the
// FILE stays open.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace qorv {

class file_streambuf : public std::streambuf {
public:
    explicit file_streambuf(FILE* f);
    ~file_streambuf() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flush_buffer();
    FILE* file;
    char buffer[8192];
};

class file_ostream : public std::ostream {
public:
    explicit file_ostream(FILE* f);
    ~file_ostream() override;

private:
    file_streambuf buf;
};

}  // namespace qorv
