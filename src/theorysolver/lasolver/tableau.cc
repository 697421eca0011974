/*
 * Keeps the rows of a simplex tableau and its column index in step while the basis changes.
 * Equations are stored first and become rows either at once or when the first check builds the
 * matrix. Each change of a row goes through add_row, remove_row or substitute_var, which also
 * update the column sets. Those sets then tell a pivot which rows to rewrite and elimination which
 * row is shortest.
 */
#include "theorysolver/lasolver/tableau.h"

#include <algorithm>

namespace qorv::lasolver {

void Tableau::add_equation(const Equation& e, bool now) {
    equations.push_back(e);
    // The stored copy is passed, not the argument, because rows keep its address.
    if (now) do_add_equation(equations.back());
}

bool Tableau::check() {
    if (!initialized) {
        build_initial_matrix();
        // Set after the build, since do_add_equation reduces rows against the basis once this is
        // true.
        initialized = true;
    }
    return true;
}

void Tableau::build_initial_matrix() {
    ++num_builds;
    if (!equations.empty()) {
        int max_basic = 0;
        for (const Equation& e : equations) max_basic = std::max(max_basic, e.get_basic_var());
        rows.reserve(unsigned(max_basic) + 1);
    }
    // Not initialised yet: every row enters as told (slack definitions, whose
    // basic variables occur in no other row).
    for (Equation& e : equations) do_add_equation(e);
}

void Tableau::do_add_equation(Equation& e) {
    const int b = e.get_basic_var();
    if (initialized) {
        scratch_vars.clear();
        // Collected before substituting, because each substitution rewrites the entries walked
        // here.
        for (const Equation::VarCoeff& vc : e.get_entries())
            if (vc.var != b && is_basic(vc.var)) scratch_vars.push_back(vc.var);
        // Rows hold non-basic variables only, so no substitution brings a
        // basic variable back.
        for (int x : scratch_vars) e.substitute_var(x, row(x), nullptr, &merge_scratch);
    }
    add_row(b, e);
}

void Tableau::add_row(int b, Equation& e) {
    rows[b] = &e;
    for (const Equation::VarCoeff& vc : e.get_entries())
        if (vc.var > 0 && vc.var != b) columns[vc.var].insert(b);
}

void Tableau::remove_from_column(int u, int b) {
    VarSet* col = columns.lookup(u);
    if (!col) return;
    col->erase(b);
    // An emptied column is dropped, so get_all_variables does not report a variable that no row
    // contains.
    if (col->empty()) columns.erase(u);
}

Equation* Tableau::remove_row(int b) {
    Equation* e = *rows.lookup(b);
    for (const Equation::VarCoeff& vc : e->get_entries())
        if (vc.var > 0 && vc.var != b) remove_from_column(vc.var, b);
    rows.erase(b);
    return e;
}

// The row leaves the index first, so the substitution cannot hit the row it substitutes. With s =
// x + y and t = 2x, pivot(s, x) gives x = s - y and t = 2s - 2y; the columns of s and y then hold
// t and x, and x has none.
void Tableau::pivot(int leaving, int entering) {
    Equation* e = remove_row(leaving);
    e->change_basic_var(entering);
    substitute_var(entering, *e);
    add_row(entering, *e);
}

void Tableau::substitute_var(int v, const Equation& def) {
    const VarSet* col_v = columns.lookup(v);
    if (!col_v) return;
    for (int r : *col_v) {
        // Columns of other variables change below; v's own set does not, and
        // chunk storage never moves, so the walk over it stays valid.
        for (const Equation::VarCoeff& vc : def.get_entries())
            if (vc.var > 0 && vc.var != v) columns[vc.var].insert(r);
        cancelled.clear();
        row(r).substitute_var(v, def, &cancelled, &merge_scratch);
        for (int u : cancelled) remove_from_column(u, r);
    }
    // Erased after the loop, which still walks this set.
    columns.erase(v);
}

void Tableau::eliminate_variables(const VarSet& vars) {
    eliminated.reserve(eliminated.size() + size_t(vars.size()));
    for (int x : vars) {
        if (is_basic(x)) {
            // A recorded row is in no column any more, so later pivots leave it alone and it may
            // mention variables eliminated after it.
            eliminated.emplace_back(x, remove_row(x));
            continue;
        }
        int best = 0;
        int best_size = 0;
        // Pivoting on the shortest row adds the fewest entries to the others. Sizes 5, 3, 3 select
        // the second row, as ties keep the lower id. Without any row, x is skipped and not
        // recorded.
        for (int r : column(x)) {
            const int n = row(r).size();
            if (best == 0 || n < best_size) {
                best = r;
                best_size = n;
            }
        }
        if (best > 0) {
            pivot(best, x);
            eliminated.emplace_back(x, remove_row(x));
        }
    }
    std::vector<int> empty_columns;
    for (auto it = columns.keys_begin(); it != columns.keys_end(); ++it)
        if (columns.lookup(*it)->empty()) empty_columns.push_back(*it);
    for (int u : empty_columns) columns.erase(u);
}

void Tableau::compact() {
    Columns old;
    old.swap(columns);
    for (auto it = old.keys_begin(); it != old.keys_end(); ++it) {
        // Reinserting sizes the bits by the members: 3 and 70 need 71 bits, two words, however
        // long the old set was.
        VarSet& fresh = columns[*it];
        for (int r : *old.lookup(*it)) fresh.insert(r);
    }
    for (Equation& e : equations)
        if (e.size() > 0 && double(e.capacity()) / double(e.size()) >= 1.2) e.shrink_to_fit();
    // Cleared first because shrink_to_fit keeps room for the current elements.
    merge_scratch.clear();
    merge_scratch.shrink_to_fit();
}

std::vector<int> Tableau::get_basic_variables() const {
    std::vector<int> vars;
    vars.reserve(size_t(num_rows()));
    for (int v = 0; v < rows.size(); v++)
        if (rows.contains(v)) vars.push_back(v);
    return vars;
}

std::vector<int> Tableau::get_all_variables() const {
    std::vector<int> vars = get_basic_variables();
    // No variable appears twice, since basic variables have no column.
    vars.reserve(vars.size() + size_t(columns.size()));
    for (auto it = columns.keys_begin(); it != columns.keys_end(); ++it) vars.push_back(*it);
    return vars;
}

// Without a column, both ends come from the same empty set and the range is empty.
VarSet::ReprIterator Tableau::basics_of_begin(int v) const { return column(v).begin(); }

VarSet::ReprIterator Tableau::basics_of_end(int v) const { return column(v).end(); }

std::string Tableau::to_str() const {
    std::string s = "ROWS:\n";
    for (int n : get_basic_variables()) {
        const Equation* e = *rows.lookup(n);
        s += "s: " + std::to_string(n) + " <--> ";
        s += e ? e->to_str(false) : " NULL! ";
        s += "\n";
    }
    s += "\nCOLS:\n";
    return s;
}

}  // namespace qorv::lasolver
