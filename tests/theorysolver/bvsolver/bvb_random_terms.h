// Random bit-vector terms for the oracle tests of the basic solver, built
// through the Formula's constructors and using only kinds that have a
// circuit (and, when asked, the signed remainder's expansion): arithmetic (with variable divisors), shifts, bitwise operators,
// extensions, selections, concatenations, constants and variables of a few
// names per width.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/formula.h"

namespace qorv::test::bvb {

class RandomTerms {
public:
    // Widths run from 1 to max_width; `names` variables per width.
    RandomTerms(Formula& f, uint64_t seed, unsigned max_width, unsigned names = 2);

    // A word of width w, at most `depth` operators deep.
    Term* word(unsigned w, int depth);
    // A comparison of two words of one random width.
    Term* atom(int depth);
    // A random width in 1 .. max_width.
    unsigned width();

    std::mt19937_64 rng;
    // Also draw signed remainders (sign of the divisor) up to this width;
    // their expansion holds term if-then-else, which the caller removes.
    unsigned smod_max_width = 0;

private:
    Term* variable(unsigned w);
    Term* constant(unsigned w);
    unsigned below(unsigned n) { return (unsigned)(rng() % n); }

    Formula& f;
    unsigned max_width;
    unsigned names;
};

// The value of word variable or constant term `t` (width at most 64).
uint64_t word_value(Term* t);

}  // namespace qorv::test::bvb
