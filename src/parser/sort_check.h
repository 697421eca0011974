// Sort checks of the readers. The term constructors check little (their
// callers pass well-sorted operands), so each reader asks these before it
// builds a term and refuses ill-sorted input as a parse error with its own
// error routine. Each check answers null when the operands fit, else the
// message of the error.
//
// Sorts: Boolean, numeric (integer and real mix freely), bit-vector of a
// width, object, and array. Array variables and array writes are the
// array-sorted terms (their output type is the element's, so they are told
// apart by kind); they may only be read, written and compared.
#pragma once

#include <string>
#include <vector>

namespace qorv {

class Term;

namespace sort_check {

// Connectives and formulas: Boolean operands.
const char* boolean(const Term* a, const Term* b = nullptr);
// Arithmetic and arithmetic comparisons: integer or real operands.
const char* numeric(const Term* a, const Term* b = nullptr);
// Bit-vector operators: bit-vector operands, of one width when there are two.
const char* word(const Term* a);
const char* words(const Term* a, const Term* b);
// Concatenation: bit-vector operands of any widths whose sum is a width.
const char* concat(const Term* a, const Term* b);
// Bits hi down to lo of a bit-vector.
const char* select(const Term* a, unsigned long long hi, unsigned long long lo);
// Extension of a bit-vector to `width` bits in all.
const char* extension(const Term* a, unsigned long long width);
// A bit-vector width of a type or a constant: 1 to 65535.
const char* word_width(unsigned long long width);
// The reader form of a word constant: "0", a base letter (b, o, d, h), the
// width in decimal, "_" and digits of that base, the value below 2^width.
const char* word_constant(const std::string& text);

// Equality and distinctness: operands of one sort (numeric ones mix).
const char* equal(const Term* a, const Term* b);
// If-then-else: a Boolean condition and branches of one sort (not arrays).
const char* ite(const Term* c, const Term* t, const Term* e);
// Applications: no array-sorted argument (the Formula checks the rest).
const char* arguments(const std::vector<Term*>& args);
// Array reads and writes: an array variable, an index of its index sort and
// a value of its element sort.
const char* array_read(const Term* a, const Term* i);
const char* array_write(const Term* a, const Term* i, const Term* v);

}  // namespace sort_check
}  // namespace qorv
