// The interface between the parser front and the three generated scanners
// (native, SMT-LIB 1, FOCI): their input files, the native scanner's current
// token, and the functions that give a scanner a new current input buffer
// over a file or over a copy of a text, and delete such a buffer.
#pragma once

#include <cstddef>
#include <cstdio>

extern FILE* quorvexin;
extern FILE* smtin;
extern FILE* fociin;
extern int quorvexlineno;
extern int smtlineno;
extern int focilineno;
extern char* quorvextext;
extern int quorvexleng;

namespace qorv {

// Each set_buffer makes the new buffer its scanner's current one, puts the
// scanner in its initial state and answers the buffer. A file buffer reads
// `in` in blocks of 16,384 bytes; a text buffer holds a copy of the
// `length` bytes of `text` (NUL bytes included, as a file would give them).
void* quorvex_set_buffer(FILE* in);
void* quorvex_set_buffer(const char* text, size_t length);
void quorvex_del_buffer(void* buffer);

void* smt_set_buffer(FILE* in);
void* smt_set_buffer(const char* text, size_t length);
void smt_del_buffer(void* buffer);

void* foci_set_buffer(FILE* in);
void* foci_set_buffer(const char* text, size_t length);
void foci_del_buffer(void* buffer);

}  // namespace qorv
