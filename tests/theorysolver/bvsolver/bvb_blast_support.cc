/*
 * Evaluates blasted terms twice, as words and through the bit formulas cached in BVElim, and sets
 * the results side by side. The constructor flattens the roots' bits into one program and records
 * which word variable and bit each of its inputs stands for, so blasting has to come first. run()
 * cuts the word values into input bits through that record and packs the output bits back into one
 * number per root. exhaustive() drives run() until the first difference.
 */
#include "theorysolver/bvsolver/bvb_blast_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/term_map.h"

namespace qorv::test::bvb {

std::vector<Term*> blasted_bits(BVElim& elim, const std::vector<Term*>& roots) {
    std::vector<Term*> out;
    for (Term* r : roots) {
        const BVElim::Bits* bits = elim.find_in_cache(r);
        if (bits == nullptr) {
            ADD_FAILURE() << "not blasted: " << r;
            continue;
        }
        out.insert(out.end(), bits->begin(), bits->end());
    }
    return out;
}

BlastEvaluator::BlastEvaluator(BVElim& elim, const std::vector<Term*>& roots)
    : words(roots), bit_program(blasted_bits(elim, roots)) {
    for (Term* r : roots) root_widths.push_back(r->is_word() ? r->get_width() : 1);
    TermMap<std::pair<size_t, unsigned>> origin;
    for (size_t k = 0; k < words.variables().size(); ++k) {
        Term* v = words.variables()[k];
        const BVElim::Bits* bits = elim.find_in_cache(v);
        if (bits == nullptr) continue;
        for (unsigned i = 0; i < bits->size(); ++i) origin.assign((*bits)[i], {k, i});
    }
    for (Term* b : bit_program.variables()) {
        const auto* o = origin.find(b);
        if (o == nullptr) {
            ADD_FAILURE() << "bit formula over a variable that is no word bit: " << b;
            // A placeholder keeps bit_origin index for index in step with bit_program.variables().
            bit_origin.emplace_back(0, 0);
        } else {
            bit_origin.push_back(*o);
        }
    }
}

void BlastEvaluator::run(const std::vector<uint64_t>& values, std::vector<uint64_t>& by_words,
                         std::vector<uint64_t>& by_bits) {
    words.run(values, by_words);
    bit_values.resize(bit_origin.size());
    for (size_t i = 0; i < bit_origin.size(); ++i)
        bit_values[i] = (values[bit_origin[i].first] >> bit_origin[i].second) & 1;
    bit_program.run(bit_values, bit_out);
    by_bits.clear();
    size_t pos = 0;
    for (size_t w : root_widths) {
        uint64_t v = 0;
        // pos runs on across the roots, matching the root-by-root order of blasted_bits(), lowest
        // bit first.
        for (size_t i = 0; i < w; ++i, ++pos) v |= (bit_out[pos] & 1) << i;
        by_bits.push_back(v);
    }
}

std::string BlastEvaluator::exhaustive() {
    if (bits() > 20) return "too many bits for an exhaustive check";
    std::vector<uint64_t> values(variables().size()), a, b;
    for (uint64_t n = 0; n < (uint64_t(1) << bits()); ++n) {
        // The counter is sliced into values, lowest bits first: for widths 2 and 3, n = 13 gives
        // 13 & 3 = 1 and then 3.
        uint64_t rest = n;
        for (size_t k = 0; k < values.size(); ++k) {
            const unsigned w = variables()[k]->is_word() ? variables()[k]->get_width() : 1;
            values[k] = rest & bv::mask(w);
            rest >>= w;
        }
        run(values, a, b);
        if (a == b) continue;
        std::ostringstream why;
        for (size_t k = 0; k < values.size(); ++k) why << variables()[k] << "=" << values[k] << " ";
        for (size_t r = 0; r < a.size(); ++r)
            if (a[r] != b[r]) why << "root " << r << ": words " << a[r] << ", bits " << b[r];
        return why.str();
    }
    return "";
}

}  // namespace qorv::test::bvb
