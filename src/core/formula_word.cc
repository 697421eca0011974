// Bit-vector ("word") constructors, unsigned index constants and word
// constants. Word operators neither fold nor reorder: each builds one node.
#include <string>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/number_text.h"

namespace qorv {

namespace {
constexpr auto WORD = SimpleDataType::TYPE_WORD;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
int width(const Term* t) { return static_cast<int>(t->get_width()); }
// A result width; one that does not fit a type is refused.
int checked_width(unsigned n) {
    if (n > static_cast<unsigned>(SimpleDataType::MAX_WIDTH))
        post_error(AGENT_FORMULA, "invalid word width " + std::to_string(n) + " (the largest is 65535)");
    return static_cast<int>(n);
}
}  // namespace

Symbol* Formula::constant_symbol(const std::string& name, const DataType& type) {
    return symbol_table.constant_symbol(name, type);
}

Term* Formula::make_number_leaf(Symbol* s, const mpq_class& v) {
    Term* t = Term::allocate(Term::TERM_NUMBER);
    t->set_symbol_ptr(s);
    t->set_num_val(new mpq_class(v));
    return bank.insert(t);
}

Term* Formula::make_unsigned(unsigned n) {
    Symbol* s = constant_symbol(std::to_string(n) + "u", DataType(SimpleDataType::TYPE_INTEGER, 0));
    Term* t = Term::allocate(Term::TERM_UNSIGNED);
    t->set_symbol_ptr(s);
    t->set_unsigned_val(n);
    return bank.insert(t);
}

Term* Formula::make_word_neg(Term* a) { return make_unary_operator(Term::TERM_WORD_NEG, a, WORD, width(a)); }
Term* Formula::make_word_not(Term* a) { return make_unary_operator(Term::TERM_WORD_NOT, a, WORD, width(a)); }
Term* Formula::make_word_popcount(Term* a) {
    return make_unary_operator(Term::TERM_WORD_POPCOUNT, a, WORD, width(a));
}

// An extension must not shrink its operand.
Term* Formula::make_word_zext(Term* a, unsigned n) {
    if (n < a->get_width())
        post_error(AGENT_FORMULA, "invalid extension of a word of width " +
                                      std::to_string(a->get_width()) + " to width " + std::to_string(n));
    return make_unary_operator(Term::TERM_WORD_ZEXT, a, WORD, checked_width(n));
}
Term* Formula::make_word_sext(Term* a, unsigned n) {
    if (n < a->get_width())
        post_error(AGENT_FORMULA, "invalid extension of a word of width " +
                                      std::to_string(a->get_width()) + " to width " + std::to_string(n));
    return make_unary_operator(Term::TERM_WORD_SEXT, a, WORD, checked_width(n));
}

#define QORV_WORD_BINARY(name, kind)                                                   \
    Term* Formula::name(Term* a, Term* b) {                                            \
        return make_binary_operator(Term::kind, a, b, WORD, width(a));                 \
    }
QORV_WORD_BINARY(make_word_add, TERM_WORD_ADD)
QORV_WORD_BINARY(make_word_sub, TERM_WORD_SUB)
QORV_WORD_BINARY(make_word_mul, TERM_WORD_MUL)
QORV_WORD_BINARY(make_word_udiv, TERM_WORD_UDIV)
QORV_WORD_BINARY(make_word_sdiv, TERM_WORD_SDIV)
QORV_WORD_BINARY(make_word_urem, TERM_WORD_UREM)
QORV_WORD_BINARY(make_word_srem, TERM_WORD_SREM)
QORV_WORD_BINARY(make_word_lsl, TERM_WORD_LSL)
QORV_WORD_BINARY(make_word_lsr, TERM_WORD_LSR)
QORV_WORD_BINARY(make_word_asr, TERM_WORD_ASR)
QORV_WORD_BINARY(make_word_or, TERM_WORD_OR)
QORV_WORD_BINARY(make_word_and, TERM_WORD_AND)
QORV_WORD_BINARY(make_word_xor, TERM_WORD_XOR)
#undef QORV_WORD_BINARY

Term* Formula::make_word_concat(Term* a, Term* b) {
    return make_binary_operator(Term::TERM_WORD_CONCAT, a, b, WORD, width(a) + width(b));
}

// Bits hi down to lo; the bounds must lie inside the operand.
Term* Formula::make_word_select(Term* a, unsigned hi, unsigned lo) {
    if (lo > hi || hi >= a->get_width())
        post_error(AGENT_FORMULA, "invalid bit selection [" + std::to_string(hi) + ":" +
                                      std::to_string(lo) + "] of a word of width " +
                                      std::to_string(a->get_width()));
    Term* h = make_unsigned(hi);
    Term* l = make_unsigned(lo);
    return make_ternary_operator(Term::TERM_WORD_SELECT, a, h, l, WORD, static_cast<int>(hi - lo + 1));
}

Term* Formula::make_word_ult(Term* a, Term* b) { return make_binary_operator(Term::TERM_WORD_ULT, a, b, BOOL, 0); }
Term* Formula::make_word_slt(Term* a, Term* b) { return make_binary_operator(Term::TERM_WORD_SLT, a, b, BOOL, 0); }
Term* Formula::make_word_ule(Term* a, Term* b) { return make_binary_operator(Term::TERM_WORD_ULE, a, b, BOOL, 0); }
Term* Formula::make_word_ugt(Term* a, Term* b) { return make_word_ult(b, a); }
Term* Formula::make_word_uge(Term* a, Term* b) { return make_word_ule(b, a); }
Term* Formula::make_word_sgt(Term* a, Term* b) { return make_word_slt(b, a); }
Term* Formula::make_word_sle(Term* a, Term* b) { return make_not(make_word_slt(b, a)); }
Term* Formula::make_word_sge(Term* a, Term* b) { return make_word_sle(b, a); }

// Signed modulo by the four sign cases of s and t (z, o: the 1-bit 0 and 1;
// ms, mt: the sign bits; r urem: unsigned remainder of the magnitudes):
//   s >= 0, t >= 0:  s urem t
//   s <  0, t >= 0:  -((-s) urem t) + t      (0 when the remainder is 0)
//   s >= 0, t <  0:  (s urem (-t)) + t       (0 when the remainder is 0)
//   s <  0, t <  0:  -((-s) urem (-t))
// The mixed rows are guarded: a zero remainder plus t would give t.
// Parts are built in a fixed order (it decides their ids).
Term* Formula::make_word_smod(Term* s, Term* t) {
    const unsigned n = s->get_width();
    Term* z = make_word_constant(0u, 1u);
    Term* o = make_word_constant(1u, 1u);
    Term* ms = make_word_select(s, n - 1, n - 1);
    Term* mt = make_word_select(t, n - 1, n - 1);
    Term* neg_s = make_word_neg(s);
    Term* neg_t = make_word_neg(t);
    Term* zero = make_word_constant(0u, n);

    Term* r3 = make_word_urem(s, neg_t);
    Term* sum3 = make_word_add(r3, t);
    Term* row3 = make_ite(make_equal(r3, zero), zero, sum3);
    Term* r4 = make_word_urem(neg_s, neg_t);
    Term* row4 = make_word_neg(r4);
    Term* mt_o = make_equal(mt, o);
    Term* ms_z = make_equal(ms, z);
    Term* inner = make_ite(make_and(ms_z, mt_o), row3, row4);

    Term* r2 = make_word_urem(neg_s, t);
    Term* neg_r2 = make_word_neg(r2);
    Term* sum2 = make_word_add(neg_r2, t);
    Term* row2 = make_ite(make_equal(r2, zero), zero, sum2);
    Term* mt_z = make_equal(mt, z);
    Term* ms_o = make_equal(ms, o);
    Term* middle = make_ite(make_and(ms_o, mt_z), row2, inner);

    Term* row1 = make_word_urem(s, t);
    Term* both = make_and(ms_z, mt_z);
    return make_ite(both, row1, middle);
}

// 0<base><width>_<digits>: base b, o, d or h; the width in decimal; the
// digits in that base. Anything else is refused (a silent 0 would be a wrong
// constant).
Term* Formula::make_word_constant(const std::string& text) {
    int base = 0;
    if (text.size() > 1) {
        switch (text[1]) {
            case 'b': base = 2; break;
            case 'o': base = 8; break;
            case 'd': base = 10; break;
            case 'h': base = 16; break;
            default: break;
        }
    }
    const size_t us = text.find('_');
    const std::string width_text = us == std::string::npos || us < 2 ? "" : text.substr(2, us - 2);
    const std::string digits = us == std::string::npos ? "" : text.substr(us + 1);
    unsigned long width = 0;
    bool ok = base != 0 && !width_text.empty() && !digits.empty() &&
              digits.find('/') == std::string::npos;
    for (char ch : width_text) {
        ok = ok && ch >= '0' && ch <= '9';
        // Leading zeros are allowed (0d08_1); past the largest width the
        // value only needs to stay too large.
        if (width <= static_cast<unsigned long>(SimpleDataType::MAX_WIDTH))
            width = width * 10 + static_cast<unsigned long>(ch - '0');
    }
    mpq_class v;
    ok = ok && width <= static_cast<unsigned long>(SimpleDataType::MAX_WIDTH) &&
         mpq_set_str(v.get_mpq_t(), digits.c_str(), base) == 0;
    if (!ok) post_error(AGENT_FORMULA, "invalid word constant '" + text + "'");
    v.canonicalize();
    // The name is canonical (0d08_1 and 0b8_1 name the constant of 0d8_1):
    // one constant, one term.
    Symbol* s = constant_symbol("0d" + std::to_string(width) + "_" + string_from_number(v),
                                DataType(WORD, static_cast<int>(width)));
    return make_number_leaf(s, v);
}

// The residue of the integer v modulo 2^n, in [0, 2^n).
Term* Formula::make_word_constant(const mpq_class& v, unsigned n) {
    const DataType type(WORD, checked_width(n));
    mpq_class c(v);
    c.canonicalize();
    if (c.get_den() != 1) post_error(AGENT_FORMULA, "word constant of a non-integer value");
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), c.get_num_mpz_t(), n);
    const mpq_class residue(r);
    Symbol* s = constant_symbol("0d" + std::to_string(n) + "_" + string_from_number(residue), type);
    return make_number_leaf(s, residue);
}

Term* Formula::make_word_constant(unsigned v, unsigned n) {
    Symbol* s = constant_symbol("0d" + std::to_string(n) + "_" + std::to_string(v),
                                DataType(WORD, checked_width(n)));
    return make_number_leaf(s, mpq_class(v));
}

}  // namespace qorv
