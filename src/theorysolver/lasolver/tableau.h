// Tableau: the sparse simplex tableau of the linear-arithmetic solver. One row
// per basic variable, over non-basic variables only; one column per
// non-basic variable (the set of basic variables whose rows contain it). The
// tableau owns every row it was given; rows never move once stored, so the
// solver may hold row pointers across pivots. The initial matrix is built
// lazily by the first check(); later rows are reduced against the basis as
// they enter. The tableau knows nothing of bounds or values.
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "theorysolver/lasolver/equation.h"
#include "theorysolver/lasolver/var_containers.h"

namespace qorv::lasolver {

class Tableau {
public:
    using Columns = VarSparseEraseableMap<VarSet, 512>;

    explicit Tableau(int /*verbosity*/) {}
    Tableau(const Tableau&) = delete;
    Tableau& operator=(const Tableau&) = delete;

    // Stores a copy of e (head = its basic variable, coefficient -1); with
    // now, the copy also becomes a row at once (reduced against the basis
    // when the tableau is initialised).
    void add_equation(const Equation& e, bool now);
    // Builds the initial matrix on the first call; always true.
    bool check();
    void build_initial_matrix();
    void do_add_equation(Equation& e);
    // Row of b := e; b joins the column of every other positive entry.
    void add_row(int b, Equation& e);
    // Takes the row of b out of the rows and columns; it stays stored.
    Equation* remove_row(int b);
    // leaving (basic) and entering (an entry of its row) trade places.
    void pivot(int leaving, int entering);
    // Replaces v by def (v's coefficient -1 there) in every row containing v.
    void substitute_var(int v, const Equation& def);
    // Removes the variables of vars from the tableau, recording the rows
    // that define them in `eliminated`.
    void eliminate_variables(const VarSet& vars);
    // Gives back the spare memory of columns (bit vectors longer than their
    // members need) and of shrunken rows.
    void compact();

    // Basic variables in increasing order, then variables with a column.
    std::vector<int> get_all_variables() const;
    VarSet::ReprIterator basics_of_begin(int v) const;
    VarSet::ReprIterator basics_of_end(int v) const;
    std::string to_str() const;
    bool assert_valid() const { return true; }

    bool is_basic(int v) const { return rows.contains(v); }
    // The row of a basic variable (precondition: v is basic).
    Equation& row(int v) const { return **rows.lookup(v); }
    // The column of v, or the always-empty set.
    const VarSet& column(int v) const {
        const VarSet* c = columns.lookup(v);
        return c ? *c : no_rows;
    }
    int column_size(int v) const { return column(v).size(); }
    int num_rows() const { return rows.get_num_present(); }
    bool is_initialized() const { return initialized; }
    const std::vector<std::pair<int, Equation*>>& get_eliminated() const { return eliminated; }
    // Basic variables in increasing order.
    std::vector<int> get_basic_variables() const;

    // Times the initial matrix was built (once at most).
    int num_builds = 0;

private:
    void remove_from_column(int u, int b);

    VarMap<Equation*, true, true> rows;
    Columns columns;
    std::vector<std::pair<int, Equation*>> eliminated;
    std::list<Equation> equations;
    bool initialized = false;
    std::vector<int> cancelled;
    VarSet no_rows;
    // Merge buffer of the row updates: swapped with each updated row's
    // entries, so pivots recycle row storage instead of allocating.
    std::vector<Equation::VarCoeff> merge_scratch;
    std::vector<int> scratch_vars;
};

}  // namespace qorv::lasolver
