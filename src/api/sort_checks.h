// Sort checks of the C API: the term core builds whatever it is given (its
// word constructors check nothing), so operands entering through the API are
// checked here, and the sort codes of the API are converted to sorts and
// back.
#pragma once

#include <string>
#include <vector>

#include "core/data_type.h"
#include "core/term.h"

namespace qorv::api {

// The sort of an API type code (QORV_BOOL, QORV_OTHER, QORV_INT, QORV_REAL,
// QORV_BV + width); false for a negative code and for a width of 0 or above
// 65535 (a word has at least one bit).
bool sort_of_code(int code, SimpleDataType* out);
// The API code of a sort: QORV_OTHER for sorts without a code of their own.
int code_of_sort(const SimpleDataType& s);

bool is_word(const Term* t);
bool is_numeric(const Term* t);
// Both bit-vectors of one width.
bool same_width_words(const Term* a, const Term* b);
// Two terms an equality may join: one sort, or an integer and a real.
bool equality_sorts_fit(const Term* a, const Term* b);
// Whether `args` (as many as t's arity) may replace the arguments of t:
// the checks of the API constructor of t's kind that answer the null term
// (word operands, sorts of an equality, selection bounds); what the term
// core's constructors check (function arguments among them) is left to them.
bool arguments_fit(const Term* t, const std::vector<Term*>& args);

// A bit-vector literal the term core reads to the value it shows: "0",
// base letter (b, o, d, h), width (1 to 65535), "_", and the digits of a
// value below 2^width in that base.
bool word_literal_ok(const std::string& text);

// A numeral of the API: an optional "-", then digits, digits "/" digits,
// or a decimal (digits "." digits, with digits on at least one side), then
// optionally "e" or "E", an optional sign and the digits of the exponent.
// Only the shape is checked here; the number reader refuses the rest (a
// zero denominator, an exponent beyond its bound).
bool numeral_shape_ok(const std::string& text);

}  // namespace qorv::api
