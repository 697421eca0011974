// Number text: the canonical text of an exact rational and the reader of the
// number syntax accepted by the readers and the API. The canonical text names
// the symbol through which a number constant is shared in a Formula.
#pragma once

#include <gmpxx.h>

#include <string>

namespace qorv {

// Largest decimal exponent magnitude number_from_string accepts; a larger one
// would make a few characters of text cost unbounded memory.
constexpr long MAX_DECIMAL_EXPONENT = 1000000;

// The canonical text of v: the numerator in decimal (with "-" when negative),
// then "/" and the denominator unless the denominator is 1: 3, -3, 1/2, -7/3.
// v need not be canonical (6/4 gives 3/2). A zero denominator is a caller
// error, reported through the error manager ("division by zero").
std::string string_from_number(const mpq_class& v);

// Reads a number text into a canonical rational. Accepted forms:
//   integers and fractions  "-12", "6/4"        (GMP's rational syntax, base 10)
//   decimals                "3.25", ".5", "5."
//   exponents               "1.5e3", "15E-1", "2e" (an empty exponent is 0)
// Throws std::invalid_argument for a malformed text: with the whole text as
// the message when the exponent is not a decimal integer (or its magnitude
// exceeds MAX_DECIMAL_EXPONENT), with "mpq_set_str" when the rest is not a
// number, and with the whole text when it has a zero denominator ("1/0").
mpq_class number_from_string(const std::string& text);

// The same without exceptions: reads `text` into `value` and answers OK, or
// why the text was refused (`value` is then unspecified).
enum class NumberTextStatus { OK, MALFORMED, ZERO_DENOMINATOR };
NumberTextStatus read_number_text(const std::string& text, mpq_class& value);

}  // namespace qorv
