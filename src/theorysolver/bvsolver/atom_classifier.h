// atom_classifier: how expensive an atom is to bit-blast, as the sum of the
// weights of the kinds of its distinct DAG nodes (a shared node counts
// once). Arithmetic dominates: additions weigh 100, products 1000, divisions
// and remainders 10000; bitwise gates, comparisons and leaves weigh 1 and
// exclusive or, extensions, selections and concatenations nothing.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"

namespace qorv::bv::zsolver {

class atom_classifier {
public:
    atom_classifier();

    // The cost of any term, Boolean or not; the walk keeps its own stack.
    unsigned operator()(Term* atom);

private:
    std::map<Term::nodetype_t, uint32_t> weights;
    TermMap<char> visited;
    std::vector<Term*> stack;
};

}  // namespace qorv::bv::zsolver
