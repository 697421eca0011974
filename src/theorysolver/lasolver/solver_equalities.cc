// Implied equalities between important variables (deduction level 3, for
// theory combination): two important variables fixed at one value; a row
// that reads x = y over fixed variables; two rows that read x = y + k and
// z = y + k. Each record carries the ids of the fixed bounds it rests on.
#include "theorysolver/lasolver/solver.h"

#include <algorithm>

namespace qorv::lasolver {

bool Solver::is_fixed(int var) const {
    const VariableBounds* b = bounds.lookup(var);
    return b && !b->lower().is_infinite() && !b->upper().is_infinite() && b->lower() == b->upper();
}

void Solver::append_fixed_reasons(int x, int skip, std::vector<int>& reasons) const {
    for (const Equation::VarCoeff& en : tableau.row(x).get_entries()) {
        if (en.var == x || en.var == skip) continue;
        const VariableBounds& b = *bounds.lookup(en.var);
        reasons.push_back(b.get_lower_constraint_index());
        reasons.push_back(b.get_upper_constraint_index());
    }
}

bool Solver::are_equal(int x, int y) const {
    const DNumber* a = values.lookup(x);
    const DNumber* b = values.lookup(y);
    return a && b && *a == *b;
}

bool Solver::check_fixed_eq(int x, const DNumber& v) {
    const VarSet& same = fixed_vars_by_value[v];
    for (int i : same) {
        if (i == x || !is_important(i)) continue;
        const VariableBounds& bx = bounds[x];
        const VariableBounds& bi = bounds[i];
        important_eqs.push_back(ImportantEqImpl{
            std::min(x, i), std::max(x, i),
            {bx.get_lower_constraint_index(), bx.get_upper_constraint_index(), bi.get_lower_constraint_index(),
             bi.get_upper_constraint_index()}});
        ++stats.implied_equalities;
        return true;
    }
    return false;
}

// Reads the row of basic x as x = y + k, y its only entry that is not fixed.
// Fixed variables are read at their bound, which is their value: a non-basic
// variable never lies outside its bounds.
bool Solver::check_eq_row(int x) {
    QNumber kx, kk;
    int y = 0;
    for (const Equation::VarCoeff& en : tableau.row(x).get_entries()) {
        if (en.var == x) continue;
        if (is_fixed(en.var)) {
            const DNumber& v = bounds[en.var].lower();
            kx += en.coeff * v.get_x();
            kk += en.coeff * v.get_k();
            continue;
        }
        if (y != 0 || en.coeff != 1) return false;
        y = en.var;
    }
    if (y == 0) return false;
    if (is_important(y) && kx.is_zero() && kk.is_zero()) {
        ImportantEqImpl eq{std::min(x, y), std::max(x, y), {}};
        append_fixed_reasons(x, y, eq.reasons);
        important_eqs.push_back(std::move(eq));
        ++stats.implied_equalities;
        return true;
    }
    offset_rows[VarNumPair{y, DNumber(kx, kk)}].insert(x);
    return false;
}

bool Solver::reads_offset_row(int x, int y, QNumber& offset_x, QNumber& offset_k, bool& has_y) const {
    offset_x = 0;
    offset_k = 0;
    has_y = false;
    for (const Equation::VarCoeff& en : tableau.row(x).get_entries()) {
        if (en.var == x) continue;
        if (en.var == y) {
            if (en.coeff != 1) return false;
            has_y = true;
        } else if (is_fixed(en.var)) {
            const DNumber& v = bounds.lookup(en.var)->lower();
            offset_x += en.coeff * v.get_x();
            offset_k += en.coeff * v.get_k();
        } else {
            return false;
        }
    }
    return true;
}

bool Solver::check_eq_offset_rows() {
    if (offset_rows_stale) {
        for (int b : tableau.get_basic_variables())
            if (is_important(b)) check_eq_row(b);
        offset_rows_stale = false;
    }
    bool recorded = false;
    QNumber x1, k1, x2, k2;
    bool y1 = false, y2 = false;
    for (const auto& [key, filed] : offset_rows) {
        for (int a : filed) {
            if (!tableau.is_basic(a) || !is_important(a)) continue;
            // A row filed earlier may have changed with a pivot since. The
            // pair rests on the bounds of the current rows only, so both must
            // read "= y + offset" (or both "= offset") with one offset: when
            // y's coefficient moved off 1, the fixed entries alone would not
            // explain the equality.
            if (!reads_offset_row(a, key.var, x1, k1, y1)) continue;
            for (int b : filed) {
                if (b <= a || !tableau.is_basic(b) || !is_important(b)) continue;
                if (!reads_offset_row(b, key.var, x2, k2, y2) || y1 != y2 || x1 != x2 || k1 != k2) continue;
                ImportantEqImpl eq{a, b, {}};
                append_fixed_reasons(a, key.var, eq.reasons);
                append_fixed_reasons(b, key.var, eq.reasons);
                important_eqs.push_back(std::move(eq));
                ++stats.implied_equalities;
                recorded = true;
            }
        }
    }
    return recorded;
}

}  // namespace qorv::lasolver
