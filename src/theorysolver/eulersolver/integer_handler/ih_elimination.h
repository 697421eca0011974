// Pieces shared by the bounded Fourier-Motzkin eliminations of the
// inequality handlers. Polynomes are read as polynome <= 0 and carry one
// tracking monome per inequality combined into them.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_polynome.h"

// The variable to eliminate between p and q: the first integer monome of p
// present in q with the opposite sign, with coefficient 1 or -1 in one of
// them; null when there is none.
IhVariable* elimination_pivot(const IhPolynome* p, const IhPolynome* q);

// A combination too weak to keep: L + k <= 0 with k negative and every
// coefficient of L smaller than |k|.
bool elimination_is_weak(const IhPolynome* d);

// Marks, newest first, each polynome of `list` for which another one still
// unmarked has the same integer part and a constant at least as large.
// `progress` is called once per polynome examined.
template <class Progress>
std::vector<bool> redundant_combinations(const std::vector<std::unique_ptr<IhPolynome>>& list, Progress&& progress);

// Hash of the integer-variable part, independent of the monome order.
size_t integer_part_hash(const IhPolynome* p);

// Newest first, each polynome is marked when an unmarked other one with the
// same integer part has a constant at least as large. So of each integer part
// exactly one stays: the largest constant, the oldest among equals. It is
// found in one walk from the oldest, keeping one representative per part.
template <class Progress>
std::vector<bool> redundant_combinations(const std::vector<std::unique_ptr<IhPolynome>>& list, Progress&& progress) {
    std::vector<bool> marked(list.size(), false);
    std::unordered_multimap<size_t, size_t> best;  // by integer-part hash: the part's representative
    for (size_t i = 0; i < list.size(); i++) {
        progress();
        const IhPolynome* s = list[i].get();
        const auto range = best.equal_range(integer_part_hash(s));
        auto it = range.first;
        while (it != range.second && !list[it->second]->is_quasi_equal(s)) ++it;
        if (it == range.second) {
            best.emplace(integer_part_hash(s), i);
        } else if (s->constant > list[it->second]->constant) {
            marked[it->second] = true;
            it->second = i;
        } else {
            marked[i] = true;
        }
    }
    return marked;
}
