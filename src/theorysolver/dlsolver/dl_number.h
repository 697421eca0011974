// What the difference-logic graph solver needs of its four number types
// beyond construction as 0, copy, +, -, unary - and comparison: the stored
// value type, a three-way comparison and sign, the conversion of a declared
// constant and the text of a value. DlSolver<T> is instantiated for
// T = long, mpz_class, QNumber and DNumber; a `long` solver stores 64-bit
// values on every host (potentials drift and propagation sums three of
// them, which would wrap in 32 bits).
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <cassert>
#include <cstdint>
#include <ostream>
#include <string>

#include "core/dnumber.h"
#include "core/qnumber.h"

namespace qorv {

template <class T>
struct DlValue {
    using type = T;
};
template <>
struct DlValue<long> {
    using type = int64_t;
};
// The type of weights, potentials and distances of DlSolver<T>.
template <class T>
using dl_value_t = typename DlValue<T>::type;

// --- three-way comparison and sign ------------------------------------------

inline int dl_cmp(int64_t a, int64_t b) { return (a > b) - (a < b); }
inline int dl_cmp(const mpz_class& a, const mpz_class& b) {
    const int c = mpz_cmp(a.get_mpz_t(), b.get_mpz_t());
    return (c > 0) - (c < 0);
}
inline int dl_cmp(const QNumber& a, const QNumber& b) { return cmp(a, b); }
inline int dl_cmp(const DNumber& a, const DNumber& b) { return cmp(a, b); }

inline int dl_sign(int64_t a) { return (a > 0) - (a < 0); }
inline int dl_sign(const mpz_class& a) { return mpz_sgn(a.get_mpz_t()); }
inline int dl_sign(const QNumber& a) { return a.sign(); }
inline int dl_sign(const DNumber& a) { return cmp(a, DNumber()); }

// v := 0 keeping v's storage (assigning a fresh mpz_class would move its
// empty limbs in and free the old ones).
inline void dl_set_zero(int64_t& v) { v = 0; }
inline void dl_set_zero(mpz_class& v) { mpz_set_ui(v.get_mpz_t(), 0); }
inline void dl_set_zero(QNumber& v) { v = QNumber(); }
inline void dl_set_zero(DNumber& v) { v = DNumber(); }

// out := a + b - c without temporaries (GMP limbs and small QNumbers are
// reused in place). out must not alias b or c.
template <class V>
inline void dl_set_sum_diff(V& out, const V& a, const V& b, const V& c) {
    assert(&out != &b && &out != &c);
    out = a;
    out += b;
    out -= c;
}
// Integers in the small form, the common case of an integer problem: one
// 64-bit sum, which cannot overflow.
inline void dl_set_sum_diff(QNumber& out, const QNumber& a, const QNumber& b, const QNumber& c) {
    assert(&out != &b && &out != &c);
    if (!a.is_big() && !b.is_big() && !c.is_big() && a.small_den() == 1 && b.small_den() == 1 &&
        c.small_den() == 1) {
        out = int64_t(a.small_num()) + b.small_num() - c.small_num();
        return;
    }
    out = a;
    out += b;
    out -= c;
}

// --- declared constants -------------------------------------------------------
// The stored bound is minus the constant k given to add_constraint. The
// integral types take the numerator only (the caller passes integers that
// fit); the rational types take the exact value.

inline void dl_negated_constant(int64_t& out, mpq_srcptr k) {
    mpz_class n(mpq_numref(k));
    n = -n;
    out = mpz_get_si(n.get_mpz_t());
}
inline void dl_negated_constant(mpz_class& out, mpq_srcptr k) {
    mpz_neg(out.get_mpz_t(), mpq_numref(k));
}
inline void dl_negated_constant(QNumber& out, mpq_srcptr k) {
    mpq_class c(k);
    out = qnumber_from_number(-c);
}
inline void dl_negated_constant(DNumber& out, mpq_srcptr k) {
    mpq_class c(k);
    out = DNumber(qnumber_from_number(-c), 0);
}

// --- text ---------------------------------------------------------------------

// A bound as a constraint prints it: decimal integers, the QNumber text,
// the DNumber stream form.
inline void dl_print_value(std::ostream& out, int64_t v) { out << v; }
inline void dl_print_value(std::ostream& out, const mpz_class& v) { out << v.get_str(); }
inline void dl_print_value(std::ostream& out, const QNumber& v) { out << qnumber_to_str(v); }
inline void dl_print_value(std::ostream& out, const DNumber& v) { out << v; }

// A model value as decimal text; epsilon is the rational that stands for δ
// (only a DNumber reads it; null counts as 0).
inline std::string dl_model_text(int64_t v, const mpq_class*) { return std::to_string(v); }
inline std::string dl_model_text(const mpz_class& v, const mpq_class*) { return v.get_str(); }
inline std::string dl_model_text(const QNumber& v, const mpq_class*) { return qnumber_to_str(v); }
inline std::string dl_model_text(const DNumber& v, const mpq_class* epsilon) {
    QNumber value = v.get_x();
    if (epsilon != nullptr && !v.get_k().is_zero()) value += v.get_k() * qnumber_from_number(*epsilon);
    return qnumber_to_str(value);
}

}  // namespace qorv
