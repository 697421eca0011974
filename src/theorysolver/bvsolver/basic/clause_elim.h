// Bounded variable elimination on the problem clauses of a Solver at
// decision level 0: a variable whose resolvents are no more than its clauses
// is replaced by them. Its clauses are kept, so that the model can give it a
// value and so that a later clause mentioning it can bring it back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/solver.h"

namespace qorv::bv::basic {

class ClauseElim {
public:
    // Eliminates unassigned variables that are not frozen (frozen[v] != 0;
    // variables beyond its end count as frozen). The solver must be at
    // level 0. Learnt clauses over eliminated variables are dropped.
    void eliminate(Solver& s, const std::vector<char>& frozen);
    bool is_eliminated(int v) const { return (size_t)v < elim_index.size() && elim_index[(size_t)v] >= 0; }
    // Adds back the clauses of v and of every variable they mention that is
    // eliminated; false when the solver is then inconsistent.
    bool restore(Solver& s, int v);
    // Values of the eliminated variables that satisfy their clauses, given
    // the values of all others.
    void extend_model(vec<lbool>& model) const;
    size_t num_eliminated() const { return live; }

private:
    struct Entry {
        int var;
        bool restored;
        std::vector<std::vector<Lit>> clauses;
    };
    bool try_eliminate(int v);
    void find_gate(int v, const std::vector<int>& pos, const std::vector<int>& neg);
    bool gate_from(int v, int base, const std::vector<int>& pos, const std::vector<int>& neg);
    bool gate_over(int v, const std::vector<int>& support, const std::vector<int>& pos,
                   const std::vector<int>& neg);
    bool in_gate(int c) const { return std::binary_search(gate.begin(), gate.end(), c); }
    void kill(int c);

    // Elimination order; restored entries stay, marked.
    std::vector<Entry> stack;
    // By variable: its entry in stack while eliminated, else -1.
    std::vector<int> elim_index;
    size_t live = 0;

    // Working state of one eliminate() call.
    std::vector<std::vector<Lit>> cls;
    std::vector<Clause*> origin;  // the solver's clause, null for a resolvent
    std::vector<char> dead;
    std::vector<std::vector<int>> occ;  // by literal code
    std::vector<int8_t> mark;           // by variable: 0, or 1 / -1 the sign seen
    std::vector<Lit> resolvent;
    std::vector<std::vector<Lit>> resolvents;
    std::vector<int> gate_support;
    std::vector<int> gate;  // sorted clause ids of v's definition, if found
};

}  // namespace qorv::bv::basic
