// Words of up to 64 bits to and from GMP integers. GMP's unsigned long is
// 32 bits on 32-bit targets: get_ui and the unsigned long constructor keep
// only the low half there.
#pragma once

#include <cstdint>

#include <gmpxx.h>

namespace qorv::test {

// The low 64 bits of a non-negative integer.
inline uint64_t low_u64(const mpz_class& v) {
    const mpz_class half(0xffffffffu);
    const mpz_class high = (v >> 32) & half;
    const mpz_class low = v & half;
    return (uint64_t(high.get_ui()) << 32) | low.get_ui();
}

// Whether q is a word of width w: an integer in [0, 2^w).
inline bool fits_width(const mpq_class& q, unsigned w) {
    return q.get_den() == 1 && q >= 0 && q < mpq_class(mpz_class(1) << w);
}

inline mpz_class mpz_of_u64(uint64_t v) {
    mpz_class r(static_cast<unsigned long>(v >> 32));
    r <<= 32;
    r += static_cast<unsigned long>(v & 0xffffffffu);
    return r;
}

}  // namespace qorv::test
