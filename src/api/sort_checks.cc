/*
 * Converts between integer sort codes and sorts, and tests operands and literal texts without
 * building a term. The functions keep no state and report a refusal only through their result. The
 * small sort predicates feed the argument check, which picks its test by the kind of the term
 * whose arguments are to be replaced. The two text checks stand apart: the one for words also
 * computes the value to hold it against the width, the one for numerals only scans the shape.
 */
#include "api/sort_checks.h"

#include <gmpxx.h>

#include "quorvex"

#include "core/symbol.h"

namespace qorv::api {

namespace {
using T = SimpleDataType;
}  // namespace

// Writes *out only when it answers true. QORV_OTHER becomes the integer sort, so code_of_sort
// turns it back into QORV_INT.
bool sort_of_code(int code, SimpleDataType* out) {
    switch (code) {
        case QORV_BOOL: *out = T(T::TYPE_BOOLEAN, 0); return true;
        case QORV_OTHER:
        case QORV_INT: *out = T(T::TYPE_INTEGER, 0); return true;
        case QORV_REAL: *out = T(T::TYPE_REAL, 0); return true;
        default: break;
    }
    // The first test ensures that the width computed from the code is at least 1.
    if (code <= QORV_BV || code - QORV_BV > T::MAX_WIDTH) return false;  // widths 1 to 65535
    *out = T(T::TYPE_WORD, code - QORV_BV);
    return true;
}

int code_of_sort(const SimpleDataType& s) {
    switch (s.get_class()) {
        case T::TYPE_BOOLEAN: return QORV_BOOL;
        case T::TYPE_INTEGER: return QORV_INT;
        case T::TYPE_REAL: return QORV_REAL;
        case T::TYPE_WORD: return QORV_BV + static_cast<int>(s.get_width());
        default: return QORV_OTHER;
    }
}

bool is_word(const Term* t) { return t->is_word(); }

bool is_numeric(const Term* t) {
    const uint32_t c = t->get_output_type().get_class();
    return c == T::TYPE_INTEGER || c == T::TYPE_REAL;
}

bool same_width_words(const Term* a, const Term* b) {
    // Widths are compared only once both terms are known to be words.
    return a->is_word() && b->is_word() && a->get_width() == b->get_width();
}

bool equality_sorts_fit(const Term* a, const Term* b) {
    return a->get_output_type() == b->get_output_type() || (is_numeric(a) && is_numeric(b));
}

// The arguments are indexed without a look at args.size(), so the caller must pass as many as t's
// arity.
bool arguments_fit(const Term* t, const std::vector<Term*>& args) {
    Term* const* a = args.data();
    switch (t->get_kind()) {
        case Term::TERM_EQUAL:
        case Term::TERM_NOT_EQUAL: return equality_sorts_fit(a[0], a[1]);
        case Term::TERM_EXP:
        case Term::TERM_DIVIDE: return is_numeric(a[0]) && is_numeric(a[1]);
        case Term::TERM_WORD_NEG:
        case Term::TERM_WORD_NOT:
        case Term::TERM_WORD_POPCOUNT: return is_word(a[0]);
        // The extension keeps the width of t, which must not shrink a[0].
        case Term::TERM_WORD_ZEXT:
        case Term::TERM_WORD_SEXT: return is_word(a[0]) && a[0]->get_width() <= t->get_width();
        case Term::TERM_WORD_CONCAT:
            // Widths 40000 and 30000 are refused, as 70000 exceeds the maximum.
            return is_word(a[0]) && is_word(a[1]) &&
                   a[0]->get_width() + a[1]->get_width() <= static_cast<unsigned>(T::MAX_WIDTH);
        case Term::TERM_WORD_SELECT:
            // a[1] is the high bit and a[2] the low one, both constants. On a word of width 8,
            // bits 7 down to 0 pass, while a high bit of 8 fails.
            return is_word(a[0]) && a[1]->get_kind() == Term::TERM_UNSIGNED &&
                   a[2]->get_kind() == Term::TERM_UNSIGNED &&
                   a[2]->get_unsigned_val() <= a[1]->get_unsigned_val() &&
                   a[1]->get_unsigned_val() < a[0]->get_width();
        case Term::TERM_ARRAY_READ:
        case Term::TERM_ARRAY_WRITE:
            return a[0]->get_kind() == Term::TERM_ARRAY_VAR || a[0]->get_kind() == Term::TERM_ARRAY_WRITE;
        default: break;
    }
    const uint32_t k = t->get_kind();
    // These ranges rely on the order of the kind enumerators: a kind inserted inside one is
    // treated as a binary word operator.
    const bool word_binary = (k >= Term::TERM_WORD_ULT && k <= Term::TERM_WORD_SLE) ||
                             (k >= Term::TERM_WORD_ADD && k <= Term::TERM_WORD_ASR) ||
                             (k >= Term::TERM_WORD_OR && k <= Term::TERM_WORD_XOR);
    // The other kinds are checked by the term core's constructors.
    return !word_binary || same_width_words(a[0], a[1]);
}

bool word_literal_ok(const std::string& text) {
    // The shortest literal has five characters, such as 0b1_1.
    if (text.size() < 5 || text[0] != '0') return false;
    int base;
    switch (text[1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'h': base = 16; break;
        default: return false;
    }
    const size_t us = text.find('_', 2);
    if (us == std::string::npos || us == 2 || us + 1 == text.size()) return false;
    unsigned long width = 0;
    for (size_t i = 2; i < us; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        width = width * 10 + static_cast<unsigned long>(text[i] - '0');
        // Testing after each digit stops the width before it can overflow: 99999 is refused at its
        // last digit.
        if (width > static_cast<unsigned long>(T::MAX_WIDTH)) return false;
    }
    const std::string digits = text.substr(us + 1);
    for (char c : digits) {
        // 99 is above every base, so a sign or a second underscore is refused before GMP parses
        // the digits.
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                            : 99;
        if (d >= base) return false;
    }
    if (width == 0) return false;
    mpz_class value(digits, base);
    // Counts the bits of the value, not the digits written: 0d4_15 needs 4 bits and passes, 0d4_16
    // needs 5 and fails, and 0b2_0001 passes.
    return mpz_sizeinbase(value.get_mpz_t(), 2) <= width || value == 0;
}

namespace {

// Advances i over decimal digits; answers how many there were.
size_t skip_digits(const std::string& s, size_t& i) {
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
    return i - start;
}

}  // namespace

bool numeral_shape_ok(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') i++;
    const size_t whole = skip_digits(text, i);
    if (i < text.size() && text[i] == '/') {
        i++;
        if (whole == 0 || skip_digits(text, i) == 0) return false;
    } else if (i < text.size() && text[i] == '.') {
        i++;
        // One side of the point may be empty: "5." and ".5" pass, "." does not.
        if (whole + skip_digits(text, i) == 0) return false;
    } else if (whole == 0) {
        return false;
    }
    // An exponent may follow each of the forms, so "1/2e3" has a valid shape.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
        if (skip_digits(text, i) == 0) return false;
    }
    // Leftover text is refused: "1.2.3" stops at the second point.
    return i == text.size();
}

}  // namespace qorv::api
