/*
 * Judges operands by term kind, output type and width, and answers null or a pointer to a string
 * literal, which no caller has to free. The checks keep no state and build no terms. The public
 * ones rest on a few private predicates and on each other: extension and concat end in word_width,
 * ite asks equal, and array_write starts with array_read. word_constant works on plain text
 * instead, before there is a term to look at.
 */
#include "parser/sort_check.h"

#include <gmpxx.h>

#include "core/data_type.h"
#include "core/symbol.h"
#include "core/term.h"

namespace qorv::sort_check {

namespace {

const char* const NOT_BOOLEAN = "boolean operand required";
const char* const NOT_NUMERIC = "integer or real operand required";
const char* const NOT_WORD = "bit-vector operand required";
const char* const WIDTHS = "bit-vector operands of different widths";
const char* const WIDTH_RANGE = "bit-vector width out of range";
const char* const SORTS = "operands of different sorts";
const char* const ARRAY = "array operand not allowed here";

// The kind has to decide here: by its output type alone, an array of words would pass for a word,
// so the sort predicates below ask this too.
bool array_sorted(const Term* t) {
    return t->get_kind() == Term::TERM_ARRAY_VAR || t->get_kind() == Term::TERM_ARRAY_WRITE;
}

uint32_t sort_class(const Term* t) { return t->get_output_type().get_class(); }

bool is_boolean(const Term* t) { return !array_sorted(t) && sort_class(t) == SimpleDataType::TYPE_BOOLEAN; }
bool is_numeric(const Term* t) {
    const uint32_t c = sort_class(t);
    return !array_sorted(t) && (c == SimpleDataType::TYPE_INTEGER || c == SimpleDataType::TYPE_REAL);
}
bool is_word(const Term* t) { return !array_sorted(t) && sort_class(t) == SimpleDataType::TYPE_WORD; }

// The declared type of the array variable under a chain of writes.
const DataType* array_type(const Term* t) {
    while (t->get_kind() == Term::TERM_ARRAY_WRITE) t = t->get_child(0);
    return t->get_symbol()->get_type();
}

// Letters of either case count 10 to 15 and are then held against the base, so 'a' is a digit in
// base 16 and refused in base 10.
bool digit_of_base(char c, int base) {
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else
        return false;
    return d < base;
}

}  // namespace

const char* boolean(const Term* a, const Term* b) {
    return is_boolean(a) && (!b || is_boolean(b)) ? nullptr : NOT_BOOLEAN;
}

const char* numeric(const Term* a, const Term* b) {
    return is_numeric(a) && (!b || is_numeric(b)) ? nullptr : NOT_NUMERIC;
}

const char* word(const Term* a) { return is_word(a) ? nullptr : NOT_WORD; }

const char* words(const Term* a, const Term* b) {
    if (!is_word(a) || !is_word(b)) return NOT_WORD;
    return a->get_width() == b->get_width() ? nullptr : WIDTHS;
}

const char* concat(const Term* a, const Term* b) {
    if (!is_word(a) || !is_word(b)) return NOT_WORD;
    // The sum is formed in unsigned long long, so it cannot wrap before the range test: widths
    // 40000 and 30000 give 70000, which is refused.
    return word_width(static_cast<unsigned long long>(a->get_width()) + b->get_width());
}

const char* select(const Term* a, unsigned long long hi, unsigned long long lo) {
    if (!is_word(a)) return NOT_WORD;
    // Bit positions count from 0, so a word of width 8 allows hi up to 7; lo equal to hi selects a
    // single bit.
    return lo <= hi && hi < a->get_width() ? nullptr : "bit selection out of range";
}

const char* extension(const Term* a, unsigned long long width) {
    if (!is_word(a)) return NOT_WORD;
    // A width equal to the operand's passes, which is an extension by no bits.
    if (width < a->get_width()) return "extension narrower than its operand";
    return word_width(width);
}

const char* word_width(unsigned long long width) {
    return width >= 1 && width <= static_cast<unsigned long long>(SimpleDataType::MAX_WIDTH) ? nullptr
                                                                                              : WIDTH_RANGE;
}

const char* word_constant(const std::string& text) {
    const char* const invalid = "invalid bit-vector constant";
    // The shortest valid text has five characters, as in "0b1_1".
    if (text.size() < 5 || text[0] != '0') return invalid;
    int base = 0;
    switch (text[1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'h': base = 16; break;
        default: return invalid;
    }
    // The width lies between the base letter and the underscore, the digits after it; neither part
    // may be empty.
    const size_t us = text.find('_', 2);
    if (us == std::string::npos || us == 2 || us + 1 == text.size()) return invalid;
    unsigned long long width = 0;
    for (size_t i = 2; i < us; ++i) {
        if (text[i] < '0' || text[i] > '9') return invalid;
        // Stops taking in digits once the value is above 1000000, so a long digit string cannot
        // overflow. 99999999999 stops at 9999999, still far beyond the largest width, and
        // word_width refuses it.
        width = width > 1000000 ? width : width * 10 + static_cast<unsigned>(text[i] - '0');
    }
    for (size_t i = us + 1; i < text.size(); ++i)
        if (!digit_of_base(text[i], base)) return invalid;
    if (const char* e = word_width(width)) return e;
    // The digits were checked above because mpz_class throws on a text it cannot read in the given
    // base.
    const mpz_class value(text.substr(us + 1), base);
    // In base 2 the size is the exact bit count: 0d3_7 needs three bits and fits, 0d3_8 needs four
    // and is refused.
    if (sgn(value) > 0 && mpz_sizeinbase(value.get_mpz_t(), 2) > width)
        return "bit-vector constant out of range";
    return nullptr;
}

const char* equal(const Term* a, const Term* b) {
    // Two arrays match when their variables' declared types are the same object, since pointers
    // are compared; an array never matches a term of another sort.
    if (array_sorted(a) || array_sorted(b))
        return array_sorted(a) && array_sorted(b) && array_type(a) == array_type(b) ? nullptr : SORTS;
    if (is_numeric(a) && is_numeric(b)) return nullptr;
    if (sort_class(a) != sort_class(b)) return SORTS;
    return a->get_width() == b->get_width() ? nullptr : WIDTHS;
}

const char* ite(const Term* c, const Term* t, const Term* e) {
    if (const char* err = boolean(c)) return err;
    // Arrays are refused before equal is asked, because equal accepts two arrays of one type.
    if (array_sorted(t) || array_sorted(e)) return ARRAY;
    return equal(t, e) ? "branches of different sorts" : nullptr;
}

const char* arguments(const std::vector<Term*>& args) {
    for (const Term* a : args)
        if (array_sorted(a)) return ARRAY;
    return nullptr;
}

const char* array_read(const Term* a, const Term* i) {
    if (a->get_kind() != Term::TERM_ARRAY_VAR) return "array variable required";
    const DataType& type = *a->get_symbol()->get_type();
    // type[1] is the index sort; the size test stands first so that a type with fewer than two
    // entries is not read past its end.
    if (array_sorted(i) || type.size() < 2 || i->get_output_type() != type[1])
        return "array index of the wrong sort";
    return nullptr;
}

const char* array_write(const Term* a, const Term* i, const Term* v) {
    // After this check a is known to be an array variable, whose output type is the sort of its
    // elements, as the comparison below needs.
    if (const char* err = array_read(a, i)) return err;
    if (array_sorted(v) || v->get_output_type() != a->get_output_type())
        return "array element of the wrong sort";
    return nullptr;
}

}  // namespace qorv::sort_check
