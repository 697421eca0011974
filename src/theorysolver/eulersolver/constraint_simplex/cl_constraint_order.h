// The order of constraints in the constraint simplex's maps and sets: by
// creation serial, so that iteration (and with it the search and the order of
// an explanation) does not depend on where the constraints were allocated.
#pragma once

#include <set>

class ClConstraint;

struct ClConstraintOrder {
    bool operator()(const ClConstraint* a, const ClConstraint* b) const;
};

typedef std::set<const ClConstraint*, ClConstraintOrder> ClConstraintSet;
