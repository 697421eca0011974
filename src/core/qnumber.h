// QNumber: the exact rational of the arithmetic, difference-logic and integer
// solvers. A value is held in two 32-bit words while it fits (the small form:
// no allocation, no GMP call) and in a pooled pair of GMP integers otherwise
// (the big form). Every value is kept in normal form: positive denominator,
// no common factor, zero is 0/1, and a small word is never INT32_MIN (such a
// value is held big). A value becomes big when an intermediate result leaves
// the small range and stays big afterwards, so the form is not part of the
// value: equality and order compare values across forms.
//
// Not thread-safe: the record pool, the GMP scratch integers and the gcd cache
// are process-wide and unlocked.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <cassert>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/memory_pool.h"

namespace qorv {

// Small gcds: entry [a][b] is gcd(a, b) once computed, 0 while unknown. Code
// that computes small gcds inline should go through gcd() below.
constexpr uint32_t GCD_CACHE_SIZE = 1024;
extern int32_t gcd_cache[GCD_CACHE_SIZE][GCD_CACHE_SIZE];

namespace detail {
[[noreturn]] void qnumber_division_by_zero();
uint32_t fill_gcd_cache(uint32_t a, uint32_t b);

// Euclid on absolute values; pairs below GCD_CACHE_SIZE come from the cache.
inline uint32_t gcd_abs(uint32_t a, uint32_t b) {
    for (;;) {
        if ((a | b) < GCD_CACHE_SIZE) {
            const int32_t cached = gcd_cache[a][b];
            return cached ? uint32_t(cached) : fill_gcd_cache(a, b);
        }
        if (b == 0) return a;
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
}

inline uint32_t abs32(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }
}  // namespace detail

// gcd(|a|, |b|), never negative; gcd(a, 0) = |a|, gcd(0, 0) = 0.
// Neither argument may be INT32_MIN (its absolute value has no 32-bit form).
inline int32_t gcd(int32_t a, int32_t b) {
    assert(a != INT32_MIN && b != INT32_MIN);
    return int32_t(detail::gcd_abs(detail::abs32(a), detail::abs32(b)));
}

class QNumber {
public:
    // The big form's record, from the process-wide pool below.
    struct Gmp {
        mpz_t num;
        mpz_t den;
        Gmp() { mpz_init(num); mpz_init(den); }
        ~Gmp() { mpz_clear(num); mpz_clear(den); }
        Gmp(const Gmp&) = delete;
        Gmp& operator=(const Gmp&) = delete;
        static ObjectPool<Gmp, true>& pool();
    };

    // The small range: a 32-bit value other than INT32_MIN.
    static bool fits_small(int64_t v) { return v >= -INT32_MAX && v <= INT32_MAX; }

    // 0/1.
    constexpr QNumber() noexcept : num(0), den(1) {}
    // v/1.
    QNumber(int64_t v) {  // implicit: a machine integer is a number
        if (fits_small(v)) {
            num = int32_t(v);
            den = 1;
        } else {
            init_big_int(v);
        }
    }
    // n/d, normalised. A zero d is a caller error (reported, the process ends).
    QNumber(int64_t n, int64_t d);
    // Big form with copies of n and d, normalised (the flag is ignored: the
    // result is always reduced). A zero d is a caller error.
    QNumber(mpz_srcptr n, mpz_srcptr d, bool reduce = true);

    QNumber(const QNumber& o) : den(o.den) {
        if (o.den != 0)
            num = o.num;
        else
            init_big_copy(o);
    }
    // Leaves `o` holding 0/1.
    QNumber(QNumber&& o) noexcept : den(o.den) {
        if (o.den != 0) {
            num = o.num;
        } else {
            gmp = o.gmp;
            o.num = 0;
            o.den = 1;
        }
    }
    ~QNumber() {
        if (den == 0) Gmp::pool().free(gmp);
    }

    // A big target stays big; a big source makes the target big.
    QNumber& operator=(const QNumber& o) {
        if (den != 0 && o.den != 0) {
            num = o.num;
            den = o.den;
        } else {
            assign_big(o);
        }
        return *this;
    }
    // Takes o's record when `o` is big (`o` then holds this value's old
    // contents); copies otherwise.
    QNumber& operator=(QNumber&& o) noexcept {
        if (this == &o) return *this;
        if (o.den != 0) return *this = static_cast<const QNumber&>(o);
        Gmp* taken = o.gmp;
        if (den == 0) {
            o.gmp = gmp;
        } else {
            o.num = num;
            o.den = den;
        }
        gmp = taken;
        den = 0;
        return *this;
    }
    // A small target becomes v/1; a big target stays big with value v/1.
    QNumber& operator=(int64_t v) {
        if (den != 0 && fits_small(v)) {
            num = int32_t(v);
            den = 1;
        } else {
            assign_big_int(v);
        }
        return *this;
    }

    // --- form -------------------------------------------------------------
    bool is_big() const { return den == 0; }
    int32_t small_num() const { assert(den != 0); return num; }
    int32_t small_den() const { assert(den != 0); return den; }
    mpz_srcptr big_num() const { assert(den == 0); return gmp->num; }
    mpz_srcptr big_den() const { assert(den == 0); return gmp->den; }
    // Moves a small value to the big form (same numerator and denominator).
    void make_big();
    // A small value with INT32_MIN in either word moves to the big form
    // (returns true); otherwise nothing changes (returns false).
    bool fix_int_min();
    // Restores the normal form; never turns a big value small.
    void normalize();
    // For a big value: whether its denominator is 1.
    bool is_int_big() const { return mpz_cmp_ui(big_den(), 1) == 0; }
    // Truncating a / b into q, except INT32_MIN / -1: returns true and leaves q.
    static bool div_overflow(int32_t& q, int32_t a, int32_t b) {
        if (a == INT32_MIN && b == -1) return true;
        q = a / b;
        return false;
    }

    // --- value ------------------------------------------------------------
    int sign() const {
        if (den != 0) return (num > 0) - (num < 0);
        return mpz_sgn(gmp->num);
    }
    bool is_zero() const { return den != 0 ? num == 0 : mpz_sgn(gmp->num) == 0; }
    // Denominator 1.
    bool is_int() const { return den == 1 || (den == 0 && is_int_big()); }
    // Largest integer not above / smallest integer not below the value.
    QNumber floor() const;
    QNumber ceil() const;

    // --- arithmetic (exact; small while the result and its intermediates fit)
    QNumber& operator+=(const QNumber& y) {
        if (den != 0 && y.den != 0 && add_small(y.num, y.den)) return *this;
        arith_slow(y, ADD);
        return *this;
    }
    QNumber& operator-=(const QNumber& y) {
        // Negating a small numerator is safe: it is never INT32_MIN.
        if (den != 0 && y.den != 0 && add_small(-y.num, y.den)) return *this;
        arith_slow(y, SUB);
        return *this;
    }
    QNumber& operator*=(const QNumber& y) {
        if (den != 0 && y.den != 0 && mul_small(y.num, y.den)) return *this;
        arith_slow(y, MUL);
        return *this;
    }

    friend bool operator==(const QNumber& x, const QNumber& y) {
        if (x.den != 0 && y.den != 0) return x.num == y.num && x.den == y.den;
        return equal_slow(x, y);
    }
    friend bool operator==(const QNumber& x, int64_t v) {
        if (x.den != 0) return x.den == 1 && x.num == v;
        return equal_slow(x, QNumber(v));
    }
    friend bool operator<(const QNumber& x, const QNumber& y) {
        if (x.den != 0 && y.den != 0) {
            if (x.den == 1 && y.den == 1) return x.num < y.num;
            // Both denominators are positive; the products fit in 64 bits.
            return int64_t(x.num) * y.den < int64_t(y.num) * x.den;
        }
        return cmp_slow(x, y) < 0;
    }
    // -1, 0 or 1.
    friend int cmp(const QNumber& x, const QNumber& y) {
        if (x.den != 0 && y.den != 0) {
            const int64_t l = int64_t(x.num) * y.den, r = int64_t(y.num) * x.den;
            return (l > r) - (l < r);
        }
        return cmp_slow(x, y);
    }

private:
    friend class DNumber;
    friend QNumber reciprocal(const QNumber& x);
    friend QNumber operator-(const QNumber& x);
    friend std::ostream& operator<<(std::ostream& os, const QNumber& x);
    friend std::string qnumber_to_str(const QNumber& x);
    friend QNumber qnumber_from_number(const mpq_class& v);

    enum Op { ADD, SUB, MUL };
    struct SmallTag {};
    constexpr QNumber(SmallTag, int32_t n, int32_t d) noexcept : num(n), den(d) {}

    // x = a/b, y = c/d, both small. Each returns false and leaves *this
    // unchanged when a product, the sum or the denominator leaves the small range.
    bool add_small(int32_t c, int32_t d) {
        if (den == 1 && d == 1) {
            const int64_t s = int64_t(num) + c;
            if (!fits_small(s)) return false;
            num = int32_t(s);
            return true;
        }
        // Divisions are the expensive steps: skip those by 1.
        const int32_t g = den == 1 || d == 1 ? 1 : int32_t(detail::gcd_abs(uint32_t(den), uint32_t(d)));
        int32_t bq = den, dq = d;
        if (g != 1) {
            bq /= g;
            dq /= g;
        }
        const int64_t p1 = int64_t(num) * dq, p2 = int64_t(c) * bq;
        if (!fits_small(p1) || !fits_small(p2)) return false;
        const int64_t t = p1 + p2;
        if (!fits_small(t)) return false;
        // l = gcd(t, g) divides d.
        const int32_t l = g == 1 ? 1 : int32_t(detail::gcd_abs(detail::abs32(int32_t(t)), uint32_t(g)));
        const int64_t nd = int64_t(bq) * (l == 1 ? d : d / l);
        if (!fits_small(nd)) return false;
        num = l == 1 ? int32_t(t) : int32_t(t) / l;
        den = int32_t(nd);
        return true;
    }
    bool mul_small(int32_t c, int32_t d) {
        if (den == 1 && d == 1) {
            const int64_t p = int64_t(num) * c;
            if (!fits_small(p)) return false;
            num = int32_t(p);
            return true;
        }
        // gcd(0, d) = d and gcd(0, b) = b, so a zero factor gives 0/1. A
        // denominator 1 needs neither the gcd nor the divisions.
        const int32_t g1 = d == 1 ? 1 : int32_t(detail::gcd_abs(detail::abs32(num), uint32_t(d)));
        const int32_t g2 = den == 1 ? 1 : int32_t(detail::gcd_abs(detail::abs32(c), uint32_t(den)));
        const int64_t n = int64_t(g1 == 1 ? num : num / g1) * (g2 == 1 ? c : c / g2);
        const int64_t nd = int64_t(g2 == 1 ? den : den / g2) * (g1 == 1 ? d : d / g1);
        if (!fits_small(n) || !fits_small(nd)) return false;
        num = int32_t(n);
        den = int32_t(nd);
        return true;
    }

    void init_big_int(int64_t v);
    void init_big_copy(const QNumber& o);
    void assign_big(const QNumber& o);
    void assign_big_int(int64_t v);
    void release_big_to_zero();
    void arith_slow(const QNumber& y, Op op);
    void big_small(int32_t c, int32_t d, Op op);
    void big_big(const QNumber& y, Op op);
    static bool equal_slow(const QNumber& x, const QNumber& y);
    static int cmp_slow(const QNumber& x, const QNumber& y);
    static QNumber from_mpz_int(mpz_srcptr v);

    union {
        int32_t num;  // small form
        Gmp* gmp;     // big form
    };
    int32_t den;  // 0 marks the big form
};

// Declared again so that qualified calls (qorv::cmp) find them.
bool operator==(const QNumber& x, const QNumber& y);
bool operator==(const QNumber& x, int64_t v);
bool operator<(const QNumber& x, const QNumber& y);
int cmp(const QNumber& x, const QNumber& y);

inline QNumber operator+(QNumber x, const QNumber& y) { x += y; return x; }
inline QNumber operator-(QNumber x, const QNumber& y) { x -= y; return x; }
inline QNumber operator*(QNumber x, const QNumber& y) { x *= y; return x; }
// x / y for a non-zero y; a zero y is a caller error (reported, the process ends).
QNumber operator/(const QNumber& x, const QNumber& y);
QNumber operator-(const QNumber& x);
// 1/x for a non-zero x (numerator and denominator exchanged, sign on the
// numerator); a zero x is a caller error (reported, the process ends).
QNumber reciprocal(const QNumber& x);

inline bool operator!=(const QNumber& x, const QNumber& y) { return !(x == y); }
inline bool operator!=(const QNumber& x, int64_t v) { return !(x == v); }
inline bool operator>(const QNumber& x, const QNumber& y) { return y < x; }
inline bool operator<=(const QNumber& x, const QNumber& y) { return !(y < x); }
inline bool operator>=(const QNumber& x, const QNumber& y) { return !(x < y); }

// Small when numerator and denominator fit the small range, big otherwise;
// normalised. A zero denominator is a caller error.
QNumber qnumber_from_number(const mpq_class& v);
// The numerator in decimal, then "/" and the denominator unless it is 1:
// 5, -3/4, 0. Both forms of a value give the same text.
std::string qnumber_to_str(const QNumber& x);
std::ostream& operator<<(std::ostream& os, const QNumber& x);

}  // namespace qorv
