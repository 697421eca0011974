// Test support for the basic bit-blaster: runs the bit formulas that BVElim
// built for some terms next to the word evaluator of bv_norm_support.h, so
// a test compares, under any assignment of the word variables, the value of
// each term with the number its bits spell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "theorysolver/bvsolver/basic/bv_elim.h"
#include "theorysolver/bvsolver/bv_norm_support.h"

namespace qorv::test::bvb {

class BlastEvaluator {
public:
    // `roots` are word or Boolean terms that `elim` has blasted (and with
    // them every word variable below them).
    BlastEvaluator(BVElim& elim, const std::vector<Term*>& roots);

    // The word (and Boolean) variables under the roots, in order; `bits`
    // their total width.
    const std::vector<Term*>& variables() const { return words.variables(); }
    unsigned bits() const { return words.bits(); }

    // The roots' values for variable i holding values[i]: by the word
    // evaluator and as spelled by their blasted bits.
    void run(const std::vector<uint64_t>& values, std::vector<uint64_t>& by_words,
             std::vector<uint64_t>& by_bits);

    // Every assignment (at most 20 bits): the first difference as text, or
    // "" when the bits agree with the words everywhere.
    std::string exhaustive();

private:
    bv::Program words;
    bv::Program bit_program;
    std::vector<size_t> root_widths;
    // For each variable of bit_program: the word variable and bit it is.
    std::vector<std::pair<size_t, unsigned>> bit_origin;
    std::vector<uint64_t> bit_values, bit_out;
};

// The flat list of the blasted bits of the roots, root by root.
std::vector<Term*> blasted_bits(BVElim& elim, const std::vector<Term*>& roots);

}  // namespace qorv::test::bvb
