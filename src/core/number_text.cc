/*
 * Converts between exact rationals and text. Reading passes from number_from_string through
 * read_number_text to read_number, which calls itself to take off an exponent, then a decimal
 * point, until GMP can parse a plain integer or fraction. Failures travel as a status and become
 * exceptions only in number_from_string.
 */
#include "core/number_text.h"

#include <cstdlib>
#include <stdexcept>

#include "core/error_manager.h"

namespace qorv {

namespace {

// Reads `text` into `value`; answers why it cannot.
NumberTextStatus read_number(const std::string& text, mpq_class& value) {
    const size_t e = text.find_first_of("eE");
    if (e != std::string::npos) {
        // The part before the exponent is read first, so its error wins over a bad exponent. For
        // 1.5e3 it yields 3/2, which is then scaled by 1000 to 1500.
        const NumberTextStatus base = read_number(text.substr(0, e), value);
        if (base != NumberTextStatus::OK) return base;
        const char* digits = text.c_str() + e + 1;
        char* stop = nullptr;
        const long exponent = std::strtol(digits, &stop, 10);
        // An empty exponent passes as 0, since strtol then stops at the terminator. A value too
        // large for long is clamped by strtol and so fails the range test.
        if (*stop != '\0' || exponent > MAX_DECIMAL_EXPONENT || exponent < -MAX_DECIMAL_EXPONENT)
            return NumberTextStatus::MALFORMED;
        mpz_class scale;
        mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
        if (exponent < 0)
            value /= scale;
        else
            value *= scale;
        return NumberTextStatus::OK;
    }

    const size_t point = text.find('.');
    if (point != std::string::npos) {
        // 3.25 reads as 325/100, 5. as 5/1.
        const size_t decimals = text.size() - point - 1;
        return read_number(text.substr(0, point) + text.substr(point + 1) + "/1" +
                               std::string(decimals, '0'),
                           value);
    }

    if (mpq_set_str(value.get_mpq_t(), text.c_str(), 10) != 0) return NumberTextStatus::MALFORMED;
    // Canonicalising a zero denominator would divide by zero.
    if (mpz_sgn(value.get_den_mpz_t()) == 0) return NumberTextStatus::ZERO_DENOMINATOR;
    value.canonicalize();
    return NumberTextStatus::OK;
}

}  // namespace

NumberTextStatus read_number_text(const std::string& text, mpq_class& value) {
    // A C-string reader would silently stop at an embedded NUL.
    if (text.find('\0') != std::string::npos) return NumberTextStatus::MALFORMED;
    return read_number(text, value);
}

std::string string_from_number(const mpq_class& v) {
    if (mpz_sgn(v.get_den_mpz_t()) == 0) post_error(AGENT_INTERNAL, "division by zero");
    // A machine integer (denominator 1: already canonical) needs no copy.
    if (mpz_cmp_ui(v.get_den_mpz_t(), 1) == 0 && mpz_fits_slong_p(v.get_num_mpz_t()))
        return std::to_string(mpz_get_si(v.get_num_mpz_t()));
    // Reached by fractions and by integers too large for a long; v is const, so a copy is reduced.
    mpq_class canonical(v);
    canonical.canonicalize();
    return canonical.get_str();
}

mpq_class number_from_string(const std::string& text) {
    mpq_class value;
    switch (read_number_text(text, value)) {
        case NumberTextStatus::OK: return value;
        case NumberTextStatus::ZERO_DENOMINATOR: throw std::invalid_argument(text);
        default: break;
    }
    // The exponent's own errors name the whole text, the rest GMP's reader.
    const size_t e = text.find_first_of("eE");
    // A malformed text whose part before the exponent reads well must have failed on the exponent:
    // 1.5ex throws the whole text, x5e3 the GMP message.
    mpq_class ignored;
    if (e != std::string::npos && text.find('\0') == std::string::npos &&
        read_number_text(text.substr(0, e), ignored) == NumberTextStatus::OK)
        throw std::invalid_argument(text);
    throw std::invalid_argument("mpq_set_str");
}

}  // namespace qorv
