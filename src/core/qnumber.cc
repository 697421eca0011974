/*
 * Implements the slower parts of a rational number that has two forms: with den != 0 the value is
 * num/den in machine words, with den == 0 it is a pair of GMP integers taken from a pool. Both
 * forms are kept in lowest terms with a positive denominator, which the comparisons and the
 * cancelling steps rely on. Arithmetic that needs more room moves the left operand to the big form
 * and works in place. A big result stays big even if it would fit, except for a product with a
 * small zero.
 */
#include "core/qnumber.h"

#include <cstring>
#include <ostream>

#include "core/error_manager.h"

namespace qorv {

static_assert(sizeof(int) == 4, "the small form relies on a 32-bit int");

int32_t gcd_cache[GCD_CACHE_SIZE][GCD_CACHE_SIZE];

namespace detail {

void qnumber_division_by_zero() { post_error(AGENT_INTERNAL, "division by zero"); }

// Euclid's algorithm; for 12 and 18 the pairs run (12, 18), (18, 12), (12, 6), (6, 0) and give 6.
// Both arguments index the table, so they must be below GCD_CACHE_SIZE. The result is stored under
// both orders.
uint32_t fill_gcd_cache(uint32_t a, uint32_t b) {
    uint32_t x = a, y = b;
    while (y != 0) {
        const uint32_t r = x % y;
        x = y;
        y = r;
    }
    gcd_cache[a][b] = gcd_cache[b][a] = int32_t(x);
    return x;
}

}  // namespace detail

namespace {

// Scratch integers of the big-form arithmetic and comparisons; built on
// first use and never destroyed.
struct GmpTemporaries {
    // One set serves all operations, so a function must not expect a value here to survive a call
    // to another one that uses them; normalize, for example, overwrites t[0].
    mpz_t t[4];
    GmpTemporaries() {
        for (auto& z : t) mpz_init(z);
    }
};

GmpTemporaries& gmp_tmp() {
    static GmpTemporaries* tmp = new GmpTemporaries;
    return *tmp;
}

void set_int64(mpz_ptr z, int64_t v) {
    if constexpr (sizeof(long) >= sizeof(int64_t)) {
        mpz_set_si(z, long(v));
    } else {
        // Negating in unsigned arithmetic gives the right magnitude even for INT64_MIN. The halves
        // are then joined as high * 2^32 + low: -4294967301 has high 1 and low 5, and the sign is
        // put back last.
        const uint64_t m = v < 0 ? 0u - uint64_t(v) : uint64_t(v);
        mpz_set_ui(z, static_cast<unsigned long>(m >> 32));
        mpz_mul_2exp(z, z, 32);
        mpz_add_ui(z, z, static_cast<unsigned long>(m & 0xffffffffu));
        if (v < 0) mpz_neg(z, z);
    }
}

// INT32_MIN is kept out of the small form because its negation does not fit an int32, and
// negation, reciprocal and normalize all negate small words.
bool mpz_fits_small(mpz_srcptr z) { return mpz_fits_sint_p(z) && mpz_cmp_si(z, INT32_MIN) != 0; }

// z += c for a machine integer c.
void add_si(mpz_ptr z, int32_t c) {
    if (c >= 0)
        mpz_add_ui(z, z, static_cast<unsigned long>(c));
    else
        mpz_sub_ui(z, z, detail::abs32(c));
}

int sgn(int c) { return (c > 0) - (c < 0); }

}  // namespace

// The pool is never deleted, so numbers destroyed during static destruction can still return their
// pair. Callers write to a fresh Gmp with mpz_set and never initialize it, so alloc must hand out
// initialized integers.
ObjectPool<QNumber::Gmp, true>& QNumber::Gmp::pool() {
    static auto* pool = new ObjectPool<Gmp, true>(32768);
    return *pool;
}

// --- construction ------------------------------------------------------------

QNumber::QNumber(int64_t n, int64_t d) {
    if (d == 0) detail::qnumber_division_by_zero();
    if (fits_small(n) && fits_small(d)) {
        num = int32_t(n);
        den = int32_t(d);
    } else {
        // The form is chosen from the arguments before reduction: 6000000000/3000000000 is stored
        // big and stays big as 2/1.
        Gmp* g = Gmp::pool().alloc();
        set_int64(g->num, n);
        set_int64(g->den, d);
        gmp = g;
        den = 0;
    }
    normalize();
}

// The unnamed bool is never read. Both integers are copied, so the caller keeps its own.
QNumber::QNumber(mpz_srcptr n, mpz_srcptr d, bool) {
    if (mpz_sgn(d) == 0) detail::qnumber_division_by_zero();
    Gmp* g = Gmp::pool().alloc();
    mpz_set(g->num, n);
    mpz_set(g->den, d);
    gmp = g;
    den = 0;
    normalize();
}

// For a value that holds no pair yet; an earlier one would not be returned to the pool.
void QNumber::init_big_int(int64_t v) {
    Gmp* g = Gmp::pool().alloc();
    set_int64(g->num, v);
    mpz_set_ui(g->den, 1);
    gmp = g;
    den = 0;
}

// Does not touch den, so the caller must have set it to 0 already.
void QNumber::init_big_copy(const QNumber& o) {
    Gmp* g = Gmp::pool().alloc();
    mpz_set(g->num, o.gmp->num);
    mpz_set(g->den, o.gmp->den);
    gmp = g;
}

// Called when this value or `o` is big.
void QNumber::assign_big(const QNumber& o) {
    // One of the two is big by precondition, so with a small `o` it is this value, and gmp can be
    // written directly.
    if (o.den != 0) {  // small into big: stays big
        mpz_set_si(gmp->num, o.num);
        mpz_set_si(gmp->den, o.den);
        return;
    }
    if (this == &o) return;
    if (den != 0) {
        gmp = Gmp::pool().alloc();
        den = 0;
    }
    mpz_set(gmp->num, o.gmp->num);
    mpz_set(gmp->den, o.gmp->den);
}

// Called when this value is big or v is outside the small range.
void QNumber::assign_big_int(int64_t v) {
    if (den != 0) {
        gmp = Gmp::pool().alloc();
        den = 0;
    }
    set_int64(gmp->num, v);
    mpz_set_ui(gmp->den, 1);
}

// Only for a big value, since gmp must point to a pair from the pool.
void QNumber::release_big_to_zero() {
    Gmp::pool().free(gmp);
    num = 0;
    den = 1;
}

QNumber QNumber::from_mpz_int(mpz_srcptr v) {
    // Going back to the small form when possible is what lets floor and ceil of a big fraction
    // return a small integer.
    if (mpz_fits_small(v)) return QNumber(SmallTag{}, int32_t(mpz_get_si(v)), 1);
    QNumber r;
    r.init_big_int(0);
    mpz_set(r.gmp->num, v);
    return r;
}

QNumber qnumber_from_number(const mpq_class& v) {
    mpz_srcptr n = v.get_num_mpz_t(), d = v.get_den_mpz_t();
    if (mpz_sgn(d) == 0) detail::qnumber_division_by_zero();
    if (mpz_fits_small(n) && mpz_fits_small(d)) {
        QNumber r(QNumber::SmallTag{}, int32_t(mpz_get_si(n)), int32_t(mpz_get_si(d)));
        // An mpq_class need not be in canonical form, so the words are reduced here; the big path
        // does the same in its constructor.
        r.normalize();
        return r;
    }
    return QNumber(n, d);
}

// --- form ----------------------------------------------------------------------

void QNumber::make_big() {
    // Does nothing on a big value, so arith_slow can call it without checking the form.
    if (den == 0) return;
    Gmp* g = Gmp::pool().alloc();
    mpz_set_si(g->num, num);
    mpz_set_si(g->den, den);
    gmp = g;
    den = 0;
}

// Restores the rule that small words are never INT32_MIN by moving such a value to the big form;
// answers whether it did.
bool QNumber::fix_int_min() {
    if (den == 0 || (num != INT32_MIN && den != INT32_MIN)) return false;
    make_big();
    return true;
}

void QNumber::normalize() {
    if (den != 0) {
        // Zero gets the single form 0/1, so equality can compare numerators and denominators
        // directly.
        if (num == 0) {
            den = 1;
            return;
        }
        // Small words are never INT32_MIN, so the gcd and the negations fit.
        const int32_t g = int32_t(detail::gcd_abs(detail::abs32(num), detail::abs32(den)));
        // Dividing first and fixing the sign afterwards works because the gcd is positive: 6/-4
        // becomes 3/-2 and then -3/2.
        num /= g;
        den /= g;
        if (den < 0) {
            num = -num;
            den = -den;
        }
        return;
    }
    mpz_ptr n = gmp->num, d = gmp->den;
    if (mpz_sgn(n) == 0) {
        mpz_set_ui(d, 1);
        return;
    }
    // A denominator of 1 or -1 has nothing to cancel, so the gcd is skipped and only the sign may
    // need fixing.
    if (mpz_cmpabs_ui(d, 1) != 0) {
        mpz_ptr g = gmp_tmp().t[0];
        mpz_gcd(g, n, d);
        mpz_divexact(n, n, g);
        mpz_divexact(d, d, g);
    }
    if (mpz_sgn(d) < 0) {
        mpz_neg(n, n);
        mpz_neg(d, d);
    }
}

// --- value -----------------------------------------------------------------------

QNumber QNumber::floor() const {
    if (den == 1) return *this;
    if (den != 0) {
        // den >= 2 and coprime with num, so the division always has a remainder.
        const int32_t q = num / den;
        // Integer division truncates toward zero, so only negative values need a correction: -7/2
        // gives -3 and then -4, while 7/2 gives 3 at once.
        return QNumber(SmallTag{}, num < 0 ? q - 1 : q, 1);
    }
    mpz_ptr t = gmp_tmp().t[0];
    mpz_fdiv_q(t, gmp->num, gmp->den);
    return from_mpz_int(t);
}

QNumber QNumber::ceil() const {
    if (den == 1) return *this;
    if (den != 0) {
        // The mirror case of floor: 7/2 truncates to 3 and is raised to 4, while -7/2 already
        // gives -3.
        const int32_t q = num / den;
        return QNumber(SmallTag{}, num > 0 ? q + 1 : q, 1);
    }
    mpz_ptr t = gmp_tmp().t[0];
    mpz_cdiv_q(t, gmp->num, gmp->den);
    return from_mpz_int(t);
}

// --- arithmetic --------------------------------------------------------------------

void QNumber::arith_slow(const QNumber& y, Op op) {
    if (y.den != 0) {
        // Read y before escalating: it may be this very value.
        int32_t c = y.num;
        const int32_t d = y.den;
        if (op == SUB) {
            // Subtraction becomes addition of -c, which fits because a small numerator is never
            // INT32_MIN; big_small therefore has no SUB case.
            c = -c;
            op = ADD;
        }
        make_big();
        big_small(c, d, op);
    } else {
        make_big();
        big_big(y, op);
    }
}

// x = a/b big, y = c/d small; op is ADD or MUL.
void QNumber::big_small(int32_t c, int32_t d, Op op) {
    mpz_ptr a = gmp->num, b = gmp->den;
    if (op == MUL && c == 0) {
        release_big_to_zero();
        return;
    }
    // Two integers need no gcd, and the denominator stays 1.
    if (d == 1 && mpz_cmp_ui(b, 1) == 0) {
        if (op == ADD)
            add_si(a, c);
        else
            mpz_mul_si(a, a, c);
        return;
    }
    if (op == ADD) {
        // Adds without reducing the full result. For 1/6 + 1/10, g = 2, b becomes 3, a becomes 1 *
        // 5 + 3 * 1 = 8, l = gcd(8, 2) = 2, and the result is 4 over 3 * 5, or 4/15.
        const unsigned long g = mpz_gcd_ui(nullptr, b, static_cast<unsigned long>(d));
        if (g != 1) mpz_divexact_ui(b, b, g);
        mpz_mul_si(a, a, d / long(g));
        if (c >= 0)
            mpz_addmul_ui(a, b, static_cast<unsigned long>(c));
        else
            mpz_submul_ui(a, b, detail::abs32(c));
        // As both operands are in lowest terms, only factors of g can still be shared, so this
        // small gcd is enough. A zero sum has g = d and l = g, which gives 0/1.
        const unsigned long l = g == 1 ? 1 : mpz_gcd_ui(nullptr, a, g);
        if (l != 1) mpz_divexact_ui(a, a, l);
        mpz_mul_ui(b, b, static_cast<unsigned long>(d / long(l)));
    } else {
        // Cancels crosswise before multiplying, which keeps the numbers small and the product in
        // lowest terms. For 3/4 * 2/9, g1 = 3 and g2 = 2, so the result is 1 over 2 * 3, or 1/6.
        const unsigned long g1 = mpz_gcd_ui(nullptr, a, static_cast<unsigned long>(d));
        const unsigned long g2 = mpz_gcd_ui(nullptr, b, detail::abs32(c));
        if (g1 != 1) mpz_divexact_ui(a, a, g1);
        mpz_mul_si(a, a, c / long(g2));
        if (g2 != 1) mpz_divexact_ui(b, b, g2);
        mpz_mul_ui(b, b, static_cast<unsigned long>(d / long(g1)));
    }
}

// x = a/b big, y = c/d big (y may be x itself).
void QNumber::big_big(const QNumber& y, Op op) {
    mpz_ptr a = gmp->num, b = gmp->den;
    if (mpz_cmp_ui(b, 1) == 0 && mpz_cmp_ui(y.gmp->den, 1) == 0) {
        if (op == ADD)
            mpz_add(a, a, y.gmp->num);
        else if (op == SUB)
            mpz_sub(a, a, y.gmp->num);
        else
            mpz_mul(a, a, y.gmp->num);
        return;
    }
    GmpTemporaries& tmp = gmp_tmp();
    mpz_ptr c = tmp.t[0], d = tmp.t[1], g = tmp.t[2], q = tmp.t[3];
    // y is copied because a and b are changed below, and when y is x itself its parts would change
    // with them.
    mpz_set(c, y.gmp->num);
    mpz_set(d, y.gmp->den);
    // With c negated, subtraction shares the addition path.
    if (op == SUB) mpz_neg(c, c);
    if (op != MUL) {
        mpz_gcd(g, b, d);
        mpz_divexact(b, b, g);  // b' = b / g
        mpz_divexact(q, d, g);  // d' = d / g
        mpz_mul(a, a, q);
        mpz_addmul(a, b, c);    // t = a·d' + b'·c
        mpz_gcd(q, a, g);       // l = gcd(t, g)
        mpz_divexact(a, a, q);
        mpz_divexact(d, d, q);
        mpz_mul(b, b, d);       // b'·(d / l)
    } else {
        // The same crosswise cancelling as in big_small. If either factor is zero, the gcds cancel
        // both denominators completely and the result is 0/1.
        mpz_gcd(g, a, d);  // g1 (d when a is 0)
        mpz_gcd(q, b, c);  // g2 (b when c is 0)
        mpz_divexact(a, a, g);
        mpz_divexact(c, c, q);
        mpz_mul(a, a, c);
        mpz_divexact(b, b, q);
        mpz_divexact(d, d, g);
        mpz_mul(b, b, d);
    }
}

QNumber operator/(const QNumber& x, const QNumber& y) {
    QNumber r(x);
    // Division by zero is caught in reciprocal, before r is changed.
    r *= reciprocal(y);
    return r;
}

QNumber operator-(const QNumber& x) {
    // A small numerator is never INT32_MIN, so its negation fits.
    if (x.den != 0) return QNumber(QNumber::SmallTag{}, -x.num, x.den);
    QNumber r(x);
    mpz_neg(r.gmp->num, r.gmp->num);
    return r;
}

QNumber reciprocal(const QNumber& x) {
    if (x.is_zero()) detail::qnumber_division_by_zero();
    if (x.den != 0) {
        // The sign moves to the new numerator to keep the denominator positive: -3/4 becomes -4/3.
        return x.num < 0 ? QNumber(QNumber::SmallTag{}, -x.den, -x.num)
                         : QNumber(QNumber::SmallTag{}, x.den, x.num);
    }
    QNumber r(x);
    // Swapping keeps the two parts coprime, so only the sign may need repair and no gcd is taken.
    mpz_swap(r.gmp->num, r.gmp->den);
    if (mpz_sgn(r.gmp->den) < 0) {
        mpz_neg(r.gmp->num, r.gmp->num);
        mpz_neg(r.gmp->den, r.gmp->den);
    }
    return r;
}

// --- comparison --------------------------------------------------------------------

bool QNumber::equal_slow(const QNumber& x, const QNumber& y) {
    // Puts the big operand into x, so that the mixed case is written only once.
    if (x.den != 0) return equal_slow(y, x);
    // A big value may hold numbers that would fit the small form, so differing forms do not mean
    // different values. Lowest terms make comparing part by part sufficient.
    if (y.den != 0) return mpz_cmp_si(x.gmp->num, y.num) == 0 && mpz_cmp_si(x.gmp->den, y.den) == 0;
    return mpz_cmp(x.gmp->num, y.gmp->num) == 0 && mpz_cmp(x.gmp->den, y.gmp->den) == 0;
}

// At least one of x, y is big.
int QNumber::cmp_slow(const QNumber& x, const QNumber& y) {
    // Different signs decide the order without any multiplication.
    const int sx = x.sign(), sy = y.sign();
    if (sx != sy) return sx < sy ? -1 : 1;
    if (sx == 0) return 0;
    // Recurses at most once, because the big operand is then in first place.
    if (x.den != 0) return -cmp_slow(y, x);
    // x = a/b big; compare a·d with c·b.
    mpz_srcptr a = x.gmp->num, b = x.gmp->den;
    GmpTemporaries& tmp = gmp_tmp();
    mpz_ptr l = tmp.t[0], r = tmp.t[1];
    if (y.den != 0) {
        if (y.den == 1 && mpz_cmp_ui(b, 1) == 0) return sgn(mpz_cmp_si(a, y.num));
        // Both denominators are positive, so cross multiplication keeps the order: 1/3 against 2/5
        // compares 5 with 6 and gives -1.
        mpz_mul_si(l, a, y.den);
        mpz_mul_si(r, b, y.num);
        return sgn(mpz_cmp(l, r));
    }
    mpz_srcptr c = y.gmp->num, d = y.gmp->den;
    if (mpz_cmp_ui(b, 1) == 0 && mpz_cmp_ui(d, 1) == 0) return sgn(mpz_cmp(a, c));
    mpz_mul(l, a, d);
    mpz_mul(r, c, b);
    return sgn(mpz_cmp(l, r));
}

// --- text --------------------------------------------------------------------------

namespace {
std::string mpz_text(mpz_srcptr z) {
    // mpz_sizeinbase counts neither the sign nor the terminator, hence the 2, and may be one too
    // high in base 10, so the string is cut to its real length afterwards.
    std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(&s[0], 10, z);
    s.resize(std::strlen(s.c_str()));
    return s;
}
}  // namespace

std::string qnumber_to_str(const QNumber& x) {
    // Both forms print alike, and a denominator of 1 is left out, so equal values give equal text.
    if (x.den != 0) {
        std::string s = std::to_string(x.num);
        if (x.den != 1) s += "/" + std::to_string(x.den);
        return s;
    }
    std::string s = mpz_text(x.gmp->num);
    if (mpz_cmp_ui(x.gmp->den, 1) != 0) s += "/" + mpz_text(x.gmp->den);
    return s;
}

std::ostream& operator<<(std::ostream& os, const QNumber& x) { return os << qnumber_to_str(x); }

}  // namespace qorv
