// Times QNumber against mpq_class on the same loops over values that fit in
// 32 bits, and the simplex-like DNumber update (a += c·b, compare with a
// bound), counting heap allocations in the latter.
#include <gmpxx.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/dnumber.h"
#include "core/qnumber.h"
#include "heap_counter.h"

using qorv::bench::counting;
using qorv::bench::heap_allocations;

namespace {

using qorv::DNumber;
using qorv::QNumber;
using Clock = std::chrono::steady_clock;

// Best of five runs, in nanoseconds per inner step.
template <class F>
double time_per_step(long steps, F&& body) {
    // The fastest run is kept because outside load can only slow a run down; 1e30 lies above any
    // real time, so the first run replaces it. The body runs five times in full, so it must reset
    // its counters or leave its data as it found it.
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        body();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / steps;
        if (ns < best) best = ns;
    }
    return best;
}

// Parallel arrays of equal length; index i gives the four operands of one step.
struct Operands {
    std::vector<mpq_class> a, b, c, d;
};

// Values whose sums and products in the loops below stay within 32 bits.
Operands make_operands(size_t n, bool integers, uint32_t seed) {
    std::mt19937 rng(seed);
    Operands o;
    auto value = [&] {
        // The cast to long comes before the subtraction: rng() is unsigned, so 3 - 500 would
        // otherwise wrap. The range is -500..500.
        const long num = long(rng() % 1001) - 500;
        // With denominators up to 40, the unreduced numerator of (a + b)·c - d is at most (500·40
        // + 500·40)·500·40 + 500·40·40·40 = 832,000,000, below 2^31, and the denominator at most
        // 40^4 = 2,560,000.
        const long den = integers ? 1 : long(rng() % 40) + 1;
        mpq_class v(num, den);
        // mpq_class does not reduce a numerator and denominator given to it, and GMP arithmetic
        // expects reduced operands: 6/4 must become 3/2.
        v.canonicalize();
        return v;
    };
    for (size_t i = 0; i < n; ++i) {
        o.a.push_back(value());
        o.b.push_back(value());
        o.c.push_back(value());
        o.d.push_back(value());
    }
    return o;
}

// r = (a + b)·c - d, then compared with a: four operations per step.
void compare_qnumber_with_mpq(const char* label, const Operands& o, int reps) {
    const size_t n = o.a.size();
    std::vector<QNumber> a, b, c, d;
    for (size_t i = 0; i < n; ++i) {
        a.push_back(qorv::qnumber_from_number(o.a[i]));
        b.push_back(qorv::qnumber_from_number(o.b[i]));
        c.push_back(qorv::qnumber_from_number(o.c[i]));
        d.push_back(qorv::qnumber_from_number(o.d[i]));
    }
    const long steps = long(n) * reps;

    long q_below = 0, q_big = 0;
    const double q_ns = time_per_step(steps, [&] {
        // Reset per run, so that after five runs the counters describe the last run alone and
        // q_below can be compared with m_below.
        q_below = q_big = 0;
        for (int rep = 0; rep < reps; ++rep) {
            for (size_t i = 0; i < n; ++i) {
                QNumber r(a[i]);  // fresh small value each step
                r += b[i];
                r *= c[i];
                r -= d[i];
                q_below += r < a[i];
                q_big += r.is_big();
            }
        }
    });

    long m_below = 0;
    const double m_ns = time_per_step(steps, [&] {
        m_below = 0;
        // Declared outside the loops so that GMP can reuse the storage of r from step to step.
        mpq_class r;
        for (int rep = 0; rep < reps; ++rep) {
            for (size_t i = 0; i < n; ++i) {
                r = o.a[i];
                r += o.b[i];
                r *= o.c[i];
                r -= o.d[i];
                m_below += r < o.a[i];
            }
        }
    });

    // Both types compute exactly, so the totals must agree. This compares totals only, not the
    // outcome of each step.
    if (q_below != m_below) std::printf("  MISMATCH: %ld vs %ld comparisons true\n", q_below, m_below);
    std::printf("%-28s QNumber %6.1f ns/step   mpq_class %6.1f ns/step   ratio %5.1fx   (big results: %ld)\n",
                label, q_ns, m_ns, m_ns / q_ns, q_big);
}

// Simplex-like update of a row of values: a[j] += coeff·b[j], then a bound
// test; the coefficient alternates sign so the values stay small.
void simplex_pattern() {
    // REPS must stay even: each pair of repetitions adds and then subtracts the same amount, so a
    // whole run leaves a[] as it was.
    constexpr int N = 1024, REPS = 2000;
    std::mt19937 rng(11);
    std::vector<DNumber> a, b, bound;
    for (int j = 0; j < N; ++j) {
        {
            const int sign = int(rng() % 3) - 1;
            const int den = int(rng() % 8) + 1;
            a.emplace_back(QNumber(int(rng() % 200) - 100, den), sign);
        }
        {
            const int sign = int(rng() % 3) - 1;
            const int den = int(rng() % 8) + 1;
            b.emplace_back(QNumber(int(rng() % 200) - 100, den), sign);
        }
        // Odd entries get a delta part of -1, which puts the bound just below its rational value,
        // as for a strict inequality.
        bound.emplace_back(QNumber(int(rng() % 400) - 200), j % 2 ? -1 : 0);
    }
    bound[0] = DNumber::plus_inf;
    // Indexed by the parity of rep: with a = 5 and b = 8, an even repetition gives 11 and the next
    // one returns to 5.
    const QNumber coeff[2] = {QNumber(3, 4), QNumber(-3, 4)};
    long violated = 0;

    auto loop = [&] {
        for (int rep = 0; rep < REPS; ++rep) {
            const QNumber& c = coeff[rep & 1];
            for (int j = 0; j < N; ++j) {
                a[j] += b[j] * c;
                violated += qorv::cmp_with_infinity(a[j], bound[j]) > 0;
            }
        }
    };
    loop();  // warm the pools
    // Set to zero after the warm-up. The count then covers all five timed runs, 5·2000·1024 =
    // 10,240,000 updates, not one run.
    heap_allocations = 0;
    counting = true;
    const double d_ns = time_per_step(long(N) * REPS, loop);
    counting = false;
    const long d_allocs = heap_allocations;

    // The same update on pairs of mpq_class (rational part, delta part).
    std::vector<mpq_class> ax(N), ak(N), bx(N), bk(N), lx(N), lk(N);
    for (int j = 0; j < N; ++j) {
        // The runs above left a[] at its starting values, so the mpq loop begins from the same
        // numbers as the DNumber loop.
        ax[j] = qorv::qnumber_to_str(a[j].get_x());
        ak[j] = qorv::qnumber_to_str(a[j].get_k());
        bx[j] = qorv::qnumber_to_str(b[j].get_x());
        bk[j] = qorv::qnumber_to_str(b[j].get_k());
        lx[j] = qorv::qnumber_to_str(bound[j].get_x());
        lk[j] = qorv::qnumber_to_str(bound[j].get_k());
    }
    const mpq_class mcoeff[2] = {mpq_class(3, 4), mpq_class(-3, 4)};
    mpq_class t;
    const double m_ns = time_per_step(long(N) * REPS, [&] {
        for (int rep = 0; rep < REPS; ++rep) {
            const mpq_class& c = mcoeff[rep & 1];
            for (int j = 0; j < N; ++j) {
                t = bx[j] * c;
                ax[j] += t;
                t = bk[j] * c;
                ak[j] += t;
                // Entry 0 has the infinite bound, so it is taken as below without a comparison.
                // Elsewhere the delta parts decide only when the rational parts are equal: 3 with
                // delta 0 exceeds 3 with delta -1.
                const int s = j == 0 ? -1 : cmp(ax[j], lx[j]);
                violated += s > 0 || (s == 0 && cmp(ak[j], lk[j]) > 0);
            }
        }
    });

    long big = 0;
    for (const DNumber& v : a) big += v.get_x().is_big() + v.get_k().is_big();
    std::printf("%-28s DNumber %6.1f ns/step   mpq pair  %6.1f ns/step   ratio %5.1fx   "
                "(heap allocations: %ld, big parts: %ld)\n",
                "simplex a += c*b, bound", d_ns, m_ns, m_ns / d_ns, d_allocs, big);
    // The sum only ever grows by 0 or 1, so nothing is printed; reading it keeps the comparisons
    // in both loops from being dropped as unused.
    if (violated < 0) std::printf("%ld\n", violated);
}

}  // namespace

int main() {
    qorv::bench::count_gmp_allocations();
    std::printf("QNumber vs mpq_class, values within 32 bits (same loop, same run)\n");
    compare_qnumber_with_mpq("fractions (a+b)*c-d, a<r", make_operands(4096, false, 1), 500);
    compare_qnumber_with_mpq("integers  (a+b)*c-d, a<r", make_operands(4096, true, 2), 500);
    simplex_pattern();
    return 0;
}
