// atom_clusterizer: splits bit-vector atoms into clusters that share no
// term other than a constant, so that each cluster can be decided alone.
// Two atoms are in one cluster when they share a variable or any other
// non-constant sub-term, directly or through a chain of atoms; an atom that
// shares nothing is a cluster of its own. Clusters list their atoms in
// increasing term id and come in the order of their least atom id.
#pragma once

#include <vector>

#include "core/term.h"
#include "core/term_map.h"

namespace qorv {

class atom_clusterizer {
public:
    // verbosity above 0: process() logs the number of clusters.
    explicit atom_clusterizer(int verbosity);

    // Adds one atom; adding it again changes nothing.
    void add(Term* atom);
    // Builds the clusters from the atoms added so far.
    void process();
    const std::vector<std::vector<Term*>>& clusters() const { return result; }

    // Writes the clusters between two dash lines on standard output and
    // logs their number.
    void print_state() const;

    // Sub-terms visited by add() so far: at most the distinct nodes of the
    // added atoms.
    size_t nodes_visited() const { return visits; }

private:
    unsigned find(unsigned i);
    void unite(unsigned a, unsigned b);

    int verbosity;
    std::vector<Term*> atoms;
    TermMap<unsigned> atom_index;
    // The first atom that reached each non-constant sub-term.
    TermMap<unsigned> owner;
    std::vector<unsigned> parent;  // union-find over atom indexes
    std::vector<Term*> stack;
    std::vector<std::vector<Term*>> result;
    size_t visits = 0;
};

}  // namespace qorv
