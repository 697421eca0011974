// Polarity analysis: for every sub-formula of a Boolean formula, whether it
// occurs only positively, only negatively, or both ways. The assert roads
// merge the result into the environment's polarity map, which the engine
// reads when it registers atoms; the CNF converter can use such a map to
// flag the clauses a node's polarity needs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "core/polarity.h"
#include "core/term.h"
#include "core/term_table.h"

namespace qorv {

class Formula;

// Term -> polarity, by term id; an absent term reads as UNKNOWN.
using PolarityMap = TermTable<Polarity>;

class PolarityChecker {
public:
    explicit PolarityChecker(Formula* f) : formula(f) {}

    // Merges the polarities of the formula's root term (taken positively)
    // and of everything below it into *map. Entries only rise (UNKNOWN ->
    // NEG/POS -> BOTH), so a second run with the same map changes nothing.
    // Afterwards every node reachable from the root through the Boolean
    // connectives, down to and including the atoms, has NEG, POS or BOTH.
    // Without a root the map stays as it is. Iterative.
    void check_polarity(PolarityMap* map);

    // Merges (t, p) into *map; when the entry of t changed and t is a
    // connective, schedules its children with their polarities.
    void do_check_polarity(Term* t, Polarity p, PolarityMap* map);

private:
    Formula* formula;
    std::vector<std::pair<Term*, Polarity>> work_stack;
};

}  // namespace qorv
