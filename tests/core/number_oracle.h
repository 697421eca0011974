// Test helpers: the value of a QNumber as a GMP rational, and a check of the
// normal form the QNumber operations promise.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <numeric>

#include "core/number_text.h"
#include "core/qnumber.h"

namespace qorv::test {

inline mpq_class to_mpq(const QNumber& q) {
    mpq_class r;
    if (q.is_big()) {
        mpz_set(r.get_num_mpz_t(), q.big_num());
        mpz_set(r.get_den_mpz_t(), q.big_den());
    } else {
        mpz_set_si(r.get_num_mpz_t(), q.small_num());
        mpz_set_si(r.get_den_mpz_t(), q.small_den());
    }
    return r;
}

// Positive denominator, lowest terms, zero as 0/1, no INT32_MIN small word.
inline ::testing::AssertionResult in_normal_form(const QNumber& q) {
    mpq_class v = to_mpq(q);
    if (!q.is_big() && (q.small_num() == INT32_MIN || q.small_den() == INT32_MIN))
        return ::testing::AssertionFailure() << "INT32_MIN in a small word: " << v;
    if (sgn(v.get_den()) <= 0) return ::testing::AssertionFailure() << "denominator not positive: " << v;
    mpz_class g;
    mpz_gcd(g.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
    if (g != 1) return ::testing::AssertionFailure() << "not in lowest terms: " << v;
    return ::testing::AssertionSuccess();
}

// A QNumber read from number text; "B" in front asks for the big form.
inline QNumber qn(const std::string& text) {
    const bool big = !text.empty() && text[0] == 'B';
    QNumber q = qnumber_from_number(number_from_string(big ? text.substr(1) : text));
    if (big) q.make_big();
    return q;
}

}  // namespace qorv::test
