// Entry points of the readers. Each parses the whole current input of its
// scanner (bound by a LexerBinder) into the ParserManager's formula and
// answers 0 when the input was accepted; errors end the process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>

int quorvexparse();  // native language
int smtparse();      // SMT-LIB 1
int fociparse();     // FOCI

namespace qorv {

// Status of the last SMT-LIB benchmark read: 1 sat, 0 unsat, -1 unknown
// (-1 until a benchmark states it).
extern int benchmark_status;

// DIMACS CNF: reads all of `in`, then scans it; 0 on success, 1 otherwise.
int dimacs_parse(FILE* in);
int dimacs_parse(std::istream& in);
// Scans a NUL-terminated DIMACS text into the ParserManager's formula;
// true when there is a formula to fill.
bool dimacs_scan(const char* text);
// The same for the `length` bytes of `text` (text[length] must be NUL): a
// NUL byte before the end is an unexpected character.
bool dimacs_scan(const char* text, size_t length);

}  // namespace qorv
