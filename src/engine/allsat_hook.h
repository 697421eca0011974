// AllSatModelFoundHook: the callback of all-sat enumeration. The engine
// calls it once per model with the important atoms that have a value,
// negated where false, in increasing order of their SAT variables; the
// vector belongs to the engine and is valid only during the call.
#pragma once

#include <vector>

namespace qorv {

class Term;

class AllSatModelFoundHook {
public:
    virtual ~AllSatModelFoundHook() = default;
    virtual void operator()(const std::vector<Term*>& model) { (void)model; }
};

}  // namespace qorv
