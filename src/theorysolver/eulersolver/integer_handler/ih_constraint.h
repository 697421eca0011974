// IhConstraint: a polynome compared with zero, the unit the integer solver
// adds, derives and explains. The polynome is owned. `eq_deps` lists the
// equalities a tightened copy relied on; `subst_deps` the equalities whose
// substitutions went into a reduced or substituted copy, with the
// equalities those substitutions themselves rested on (sorted, each once):
// an Euler chain carries its equality's tracking monome in its first
// substitution only, so the tracking monomes alone do not tell them.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_polynome.h"

class IhConstraint {
public:
    // Takes ownership of `poly`; the creator sets `id`.
    IhConstraint(IhPolynome* poly, IhRelation rel) : poly(poly), rel(rel) {}
    ~IhConstraint() { delete poly; }
    IhConstraint(const IhConstraint&) = delete;
    IhConstraint& operator=(const IhConstraint&) = delete;

    // Rounds a non-integral constant into the integer bound it means: up
    // for <= 0, down for >= 0; true when it changed. Equalities never change.
    // Exact once the integer-variable coefficients are integral (normalize).
    bool tighten();
    // Adds the equality `eq` and the sorted `deps` it rests on to subst_deps.
    void add_subst_deps(int eq, const std::vector<int>& deps);
    bool has_subst_dep(int eq) const;

    // The polynome, then " = 0", " <= 0" or " >= 0".
    std::ostream& print(std::ostream& out) const;

    IhPolynome* poly;
    IhRelation rel;
    uint32_t id = 0;
    std::vector<int> eq_deps;
    std::vector<int> subst_deps;
};

inline std::ostream& operator<<(std::ostream& out, const IhConstraint& c) { return c.print(out); }
