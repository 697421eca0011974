/*
 * Rounds the constants of inequalities, records the equalities a constraint rests on and prints
 * it. add_subst_deps keeps subst_deps sorted and free of duplicates, which the binary search in
 * has_subst_dep needs.
 */
#include "theorysolver/eulersolver/integer_handler/ih_constraint.h"

#include <algorithm>
#include <iterator>

bool IhConstraint::tighten() {
    if (mpz_cmp_ui(poly->constant.get_den_mpz_t(), 1) == 0) return false;
    switch (rel) {
        // L + 5/2 <= 0 means L <= -3 for an integral L, so the constant rises to 3; with >= it
        // means L >= -2, so it falls to 2.
        case IH_REL_LEQ: return poly->approx_constant(false);
        case IH_REL_GEQ: return poly->approx_constant(true);
        case IH_REL_EQ: return false;
    }
    return false;
}

void IhConstraint::add_subst_deps(int eq, const std::vector<int>& deps) {
    auto at = std::lower_bound(subst_deps.begin(), subst_deps.end(), eq);
    const bool has_eq = at != subst_deps.end() && *at == eq;
    if (deps.empty()) {
        if (!has_eq) subst_deps.insert(at, eq);
        return;
    }
    std::vector<int> merged;
    merged.reserve(subst_deps.size() + deps.size() + 1);
    // Both inputs must be sorted. {2, 5} with deps {3} and eq 4 becomes {2, 3, 4, 5}.
    std::set_union(subst_deps.begin(), subst_deps.end(), deps.begin(), deps.end(), std::back_inserter(merged));
    at = std::lower_bound(merged.begin(), merged.end(), eq);
    if (at == merged.end() || *at != eq) merged.insert(at, eq);
    subst_deps.swap(merged);
}

bool IhConstraint::has_subst_dep(int eq) const { return std::binary_search(subst_deps.begin(), subst_deps.end(), eq); }

std::ostream& IhConstraint::print(std::ostream& out) const {
    poly->print(out);
    switch (rel) {
        case IH_REL_EQ: return out << " = 0";
        case IH_REL_LEQ: return out << " <= 0";
        case IH_REL_GEQ: return out << " >= 0";
    }
    return out;
}
