// word_pigeonhole: a counting check the bit-vector solver runs before its
// embedded solve. More than 2^w words of width w that are pairwise different
// cannot all take values; the embedded CDCL solver can only refute that by
// resolution, which takes time exponential in 2^w (17 different 4-bit words
// already do not end). Under delayed combination such sets are common: the
// words of a width that EUF crowds are interface terms, and the search
// decides their equalities false first.
//
// The check looks for such a set among the asserted disequalities: a clique
// of 2^w + 1 terms in the graph whose edges are asserted disequalities (two
// constants of different values need no edge), picked greedily by degree.
// A set it finds is a conflict whatever else holds; not finding one decides
// nothing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/term.h"
#include "core/term_map.h"
#include "engine/sat_types.h"

namespace qorv::bv::zsolver {

class word_pigeonhole {
public:
    // Widths up to this have a domain small enough to be crowded by the
    // terms of a formula.
    static constexpr unsigned MAX_WIDTH = 16;

    // Forgets the disequalities recorded so far.
    void clear();
    // Records the asserted literal `lit` of `atom`: only a negated equality
    // between two different words of width up to MAX_WIDTH counts.
    void add(Term* atom, Lit lit);
    // When the recorded disequalities hold 2^w + 1 pairwise different words
    // of one width w and the greedy search finds them, `out` becomes the
    // disequality literals among them and the answer is true; otherwise
    // `out` is left empty.
    bool find(std::vector<Lit>* out);

private:
    uint32_t index_of(Term* t);
    bool find_in_width(unsigned width, std::vector<Lit>* out);
    // The literal that keeps terms x and y apart; lit_Undef when no edge
    // joins them.
    Lit edge_between(uint32_t x, uint32_t y) const;

    TermMap<uint32_t> index;  // term -> its position in `terms`
    std::vector<Term*> terms;
    // By term: the other ends of its edges, with their literals. Entries
    // past `terms.size()` are kept for their storage.
    std::vector<std::vector<std::pair<uint32_t, Lit>>> neighbours;
    // By width: how many recorded terms have it.
    std::vector<unsigned> per_width;
    std::vector<uint32_t> candidates;
    std::vector<uint32_t> clique;
};

}  // namespace qorv::bv::zsolver
