// Differential test of QNumber against mpq_class on seeded random values
// clustered at the edges of the small range and sharing large factors.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>

#include "core/qnumber.h"
#include "number_oracle.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::in_normal_form;
using test::to_mpq;

// A fixed seed and plain remainders of mt19937_64 output make a run repeatable, so a reported step
// number can be reached again.
constexpr uint64_t SEED = 20240611;

class ValueSource {
public:
    explicit ValueSource(uint64_t seed) : rng(seed) {}

    // Draws a value from 0 to n - 1; n must not be 0. The order of draws is part of the test
    // sequence, so an added or removed call changes all later values.
    uint64_t below(uint64_t n) { return rng() % n; }

    // Mostly values of the small range (its edges included), else anything.
    int64_t integer() { return below(3) != 0 ? integer_in(14) : integer_in(24); }

    // The switch is ordered by magnitude, and kinds cuts it off. With 14, only cases 0 to 13 can
    // come up, and these stay within ±2147483647; with 24, the wider cases and the default (22 and
    // 23) join in.
    int64_t integer_in(uint64_t kinds) {
        static const int64_t factors[] = {65536, 46341, 4849845 /* 3·5·…·19 */, 1 << 20,
                                          999983, 2147483647, 1073741824};
        const int64_t sign = below(2) ? 1 : -1;
        switch (below(kinds)) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
                return int64_t(below(2001)) - 1000;
            case 9: case 10: case 11: return int64_t(below(65536)) - 32768;
            case 12: case 13: return sign * (INT32_MAX - int64_t(below(20)));  // just inside
            case 14: return sign * ((int64_t(1) << 31) + int64_t(below(41)) - 20);  // around ±2^31
            case 15: return sign * ((int64_t(1) << 31) + int64_t(below(2001)) - 1000);
            case 16: case 17: case 18: {
                // The largest product is 2147483647 * 2000, about 4.3e12, which is far inside
                // int64_t. Two draws with the same factor give a fraction with a large common
                // divisor to cancel.
                const int64_t factor = factors[below(7)];
                return sign * factor * (int64_t(below(2000)) + 1);
            }
            case 19: case 20: return int64_t(int32_t(uint32_t(rng())));
            // The shift is at most 62, so the sign bit is never reached.
            case 21: return int64_t(1) << below(63);
            // Dropping two bits leaves a value below 2^62, so the conversion to int64_t and the
            // change of sign cannot overflow.
            default: return int64_t(rng() >> 2) * sign;
        }
    }

    mpq_class rational() {
        mpq_class v;
        set_int64(v.get_num_mpz_t(), integer());
        int64_t d = below(3) == 0 ? 1 : integer();
        // canonicalize divides by the gcd and moves the sign to the numerator, but it needs a
        // non-zero denominator.
        if (d == 0) d = 1;
        set_int64(v.get_den_mpz_t(), d);
        v.canonicalize();
        return v;
    }

    // Builds the value from two 32-bit halves, so it also works where long has 32 bits. For v = -1
    // the high half is -1, the shift gives -4294967296, and adding the low half 4294967295 gives
    // -1 again.
    static void set_int64(mpz_ptr z, int64_t v) {
        mpz_set_si(z, long(v >> 32));
        mpz_mul_2exp(z, z, 32);
        mpz_add_ui(z, z, static_cast<unsigned long>(uint32_t(v)));
    }

private:
    std::mt19937_64 rng;
};

::testing::AssertionResult matches(const QNumber& got, const mpq_class& want) {
    if (to_mpq(got) != want)
        return ::testing::AssertionFailure() << "gave " << qnumber_to_str(got)
                                             << (got.is_big() ? " (big)" : " (small)") << ", expected " << want;
    return in_normal_form(got);
}

// GMP's cmp promises only the sign of its result, so it is brought to -1, 0 or 1 before it is
// compared with QNumber's cmp.
int sign_of(int c) { return (c > 0) - (c < 0); }

// Slot i of q and slot i of m hold the same number at the start of each step. A step works out
// want from m alone, applies the operation to q, compares the two and only then stores want in m.
TEST(QNumberRandom, AgreesWithGmpRationals) {
    ValueSource src(SEED);
    constexpr int SLOTS = 32;
    constexpr uint64_t STEPS = 2000000;
    std::vector<QNumber> q(SLOTS);
    std::vector<mpq_class> m(SLOTS);
    auto reset = [&](int i) {
        m[i] = src.rational();
        QNumber fresh = qnumber_from_number(m[i]);
        if (src.below(8) == 0) fresh.make_big();
        std::swap(q[i], fresh);  // assigning would keep a big slot big
    };
    for (int i = 0; i < SLOTS; ++i) reset(i);

    mpq_class want;
    mpz_class z;
    for (uint64_t step = 0; step < STEPS; ++step) {
        // The three indices may coincide, so operations whose target is also an operand, such as
        // q[i] += q[i], are covered too.
        const int i = int(src.below(SLOTS)), j = int(src.below(SLOTS)), k = int(src.below(SLOTS));
        // Printed on a failure: the slots' values before this step.
        auto operands = [&] { return "x" + std::to_string(i) + "=" + m[i].get_str() + ", x" +
                                     std::to_string(j) + "=" + m[j].get_str() + ", x" +
                                     std::to_string(k) + "=" + m[k].get_str(); };
        // The text is built from m, so this must run before m[i] takes the new value.
        auto fail = [&](const char* what, const std::string& detail) {
            ADD_FAILURE() << "step " << step << " (seed " << SEED << "), " << what << " with "
                          << operands() << ": " << detail;
        };
        switch (src.below(12)) {
            case 0:
                want = m[i] + m[j];
                q[i] += q[j];
                break;
            case 1:
                want = m[i] - m[j];
                q[i] -= q[j];
                break;
            case 2:
                want = m[i] * m[j];
                q[i] *= q[j];
                break;
            case 3:
                // Division by zero ends the process, so a zero divisor skips the step.
                if (sgn(m[j]) == 0) continue;
                want = m[i] / m[j];
                q[i] = q[i] / q[j];
                break;
            case 4: {  // binary operators into a third slot
                const int op = int(src.below(3));
                // GMP's operators return a different expression type for each operation; the
                // conversions give the conditional one common type.
                want = op == 0 ? mpq_class(m[j] + m[k]) : op == 1 ? mpq_class(m[j] - m[k]) : mpq_class(m[j] * m[k]);
                q[i] = op == 0 ? q[j] + q[k] : op == 1 ? q[j] - q[k] : q[j] * q[k];
                break;
            }
            case 5:
                want = -m[j];
                q[i] = -q[j];
                break;
            case 6: {  // machine integers
                const int64_t v = src.integer();
                mpq_class mv;
                ValueSource::set_int64(mv.get_num_mpz_t(), v);
                want = m[i] + mv;
                q[i] += QNumber(v);
                break;
            }
            case 7: {  // comparisons, which change nothing
                const int c = sign_of(cmp(m[i], m[j]));
                if (cmp(q[i], q[j]) != c || (q[i] == q[j]) != (c == 0) || (q[i] < q[j]) != (c < 0) ||
                    q[i].sign() != sgn(m[i])) {
                    fail("comparison", "expected " + std::to_string(c));
                    return;
                }
                continue;
            }
            case 8: {  // floor and ceil
                // Floor division rounds towards minus infinity and ceiling division towards plus
                // infinity: -7/2 gives -4 and then -3.
                mpz_fdiv_q(z.get_mpz_t(), m[j].get_num_mpz_t(), m[j].get_den_mpz_t());
                if (auto r = matches(q[j].floor(), mpq_class(z)); !r) return fail("floor of x_j", r.message());
                mpz_cdiv_q(z.get_mpz_t(), m[j].get_num_mpz_t(), m[j].get_den_mpz_t());
                if (auto r = matches(q[j].ceil(), mpq_class(z)); !r) return fail("ceil of x_j", r.message());
                if (q[j].is_int() != (m[j].get_den() == 1)) {
                    return fail("is_int of x_j", "wrong");
                }
                continue;
            }
            case 9:
                if (sgn(m[j]) == 0) continue;
                want = 1 / m[j];
                q[i] = reciprocal(q[j]);
                break;
            case 10:  // copies between forms
                want = m[j];
                q[i] = q[j];
                if (src.below(2)) q[i].make_big();
                break;
            default:
                reset(i);
                continue;
        }
        // Reached only by the cases that wrote slot i; the others have left the step by continue
        // or return.
        if (auto r = matches(q[i], want); !r) return fail("operation into x_i", r.message());
        m[i] = want;
        // Big results stay big: replace most of them so the small paths keep
        // getting operands, and keep the operands bounded so the run stays fast.
        if ((q[i].is_big() && src.below(4) != 0) ||
            mpz_sizeinbase(m[i].get_num_mpz_t(), 2) + mpz_sizeinbase(m[i].get_den_mpz_t(), 2) > 400)
            reset(i);
    }
}

TEST(QNumberRandom, GcdAgreesWithTheStandardLibrary) {
    ValueSource src(SEED + 1);
    for (int step = 0; step < 1000000; ++step) {
        int32_t a, b;
        if (step % 2) {
            // Odd steps use operands from -1024 to 1023, where zeros and equal pairs are frequent.
            a = int32_t(src.below(2048)) - 1024;
            b = int32_t(src.below(2048)) - 1024;
        } else {
            const int64_t x = src.integer(), y = src.integer();
            // The remainder is smaller in magnitude than INT32_MAX, so the cast loses nothing and
            // INT32_MIN cannot occur. For x = 2147483648 it is 1.
            a = int32_t(x % INT32_MAX);
            b = int32_t(y % INT32_MAX);
        }
        const int32_t want = int32_t(std::gcd(int64_t(a), int64_t(b)));
        if (gcd(a, b) != want) {
            ADD_FAILURE() << "gcd(" << a << ", " << b << ") gave " << gcd(a, b) << ", expected " << want;
            return;
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
