/*
 * Gives the Fourier-Motzkin handlers a pivot choice, a weakness test and a hash for finding equal
 * integer parts.
 */
#include "theorysolver/eulersolver/integer_handler/ih_elimination.h"

IhVariable* elimination_pivot(const IhPolynome* p, const IhPolynome* q) {
    IhVariable* found = nullptr;
    p->for_each_integer([&](const IhMonome& m) {
        if (found != nullptr) return;
        const IhMonome* other = q->find(m.var);
        if (other == nullptr || sgn(m.coeff) * sgn(other->coeff) >= 0) return;
        if (is_unit(m.coeff) || is_unit(other->coeff)) found = m.var;
    });
    return found;
}

bool elimination_is_weak(const IhPolynome* d) {
    if (sgn(d->constant) >= 0) return false;
    // 2x - 3y - 5 is weak because 2 and 3 are below 5; 5x - 5 is not, as the comparison is strict.
    const mpq_class bound = abs(d->constant);
    bool small = true;
    d->for_each([&](const IhMonome& m) {
        if (m.var->type != IH_VAR_TRACKING && abs(m.coeff) >= bound) small = false;
    });
    return small;
}

size_t integer_part_hash(const IhPolynome* p) {
    size_t h = 0;
    p->for_each_integer([&h](const IhMonome& m) {
        size_t x = (size_t)m.var->id * 0x9e3779b97f4a7c15ull ^ (size_t)m.var->type;
        x ^= mpz_get_si(m.coeff.get_num_mpz_t()) * 0xc2b2ae3d27d4eb4full + (x << 6) + (x >> 2);
        // Adding the mixed terms makes the order irrelevant. Denominators are left out, so
        // different parts may collide, and is_quasi_equal has to settle a match.
        h += x * 0xff51afd7ed558ccdull;
    });
    return h;
}
