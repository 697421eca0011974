// The resolution proof checker: recomputes the clause of every node of a
// proof from its leaves and compares the root's clause with the expected one.
// A wrong proof is reported on standard output and ends the process.
#pragma once

#include "engine/sat_types.h"
#include "engine/vec.h"

namespace qorv {
class Solver;
}

namespace qorv::proof {

class InferenceRule;

// Sorts by literal code and removes repeated literals.
void sort_for_check(vec<Lit>& lits);

// expected null means the empty clause; solver may be null. Answers true or
// aborts after printing what is wrong.
bool check(InferenceRule* root, vec<Lit>* expected, Solver* solver);

}  // namespace qorv::proof
