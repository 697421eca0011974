// ClTableau: the row form of the constraint simplex. Each basic variable has a
// row (an expression over parametric variables that it equals); `columns` is
// the reverse index from a parametric variable to the basic variables whose
// rows use it; two sets track the client's variables by role. ClSimplexSolver
// derives from it and changes it only through these operations and the noting
// operations of ClLinearExpression.
//
// Invariants: b is in the column of t exactly when t has a term in row b; a
// basic variable occurs in no row; an external variable is in
// external_basic_vars exactly while it has a row and in
// external_parametric_vars only while it has none.
#pragma once

#include <iosfwd>
#include <map>
#include <set>

#include "theorysolver/eulersolver/constraint_simplex/cl_linear_expression.h"

typedef std::map<ClVariable, ClVarSet> ClTableauColumnsMap;
typedef std::map<ClVariable, ClLinearExpression*> ClTableauRowsMap;

class ClTableau {
public:
    ClTableau() = default;
    ClTableau(const ClTableau&) = delete;
    ClTableau& operator=(const ClTableau&) = delete;
    virtual void AssertValid() const {}
    // Releases the containers, not the row expressions (their owner does).
    virtual ~ClTableau() = default;

    // Makes expr (owned from now on) the row of v and indexes its terms.
    void addRow(ClVariable v, ClLinearExpression* expr);
    // Takes v's row out (v must have one) and hands it to the caller.
    ClLinearExpression* RemoveRow(ClVariable v);
    // Erases v's term from every row that uses it (no rewriting); answers v.
    ClVariable RemoveColumn(ClVariable v);
    // Replaces old_var by expr in every row that uses it; restricted rows whose
    // constant turns negative join infeasible_rows.
    void SubstituteOut(ClVariable old_var, const ClLinearExpression& expr);
    // Reports from row rewriting: v has left / entered the row of basic variable s.
    void NoteRemovedVariable(ClVariable v, ClVariable s);
    void NoteAddedVariable(ClVariable v, ClVariable s);

    std::ostream& PrintOn(std::ostream& out) const;
    // "ncns:<rows-1>; cols:..; infrows:..; ebvars:..; epvars:..", no line end.
    std::ostream& PrintInternalInfo(std::ostream& out) const;
    std::ostream& printExternalVariablesTo(std::ostream& out) const;

    const ClTableauRowsMap& Rows() const { return rows; }
    const ClTableauColumnsMap& Columns() const { return columns; }
    const ClVarSet& InfeasibleRows() const { return infeasible_rows; }
    const ClVarSet& ExternalBasicVars() const { return external_basic_vars; }
    const ClVarSet& ExternalParametricVars() const { return external_parametric_vars; }

    bool ColumnsHasKey(ClVariable v) const { return columns.count(v) != 0; }
    // v's row, or null when v is not basic.
    ClLinearExpression* RowExpression(ClVariable v) const {
        auto it = rows.find(v);
        return it == rows.end() ? nullptr : it->second;
    }
    // Number of addRow calls so far: a solver that never rebuilds adds one
    // row per direct addition, two per phase-one step and one per pivot.
    long RowsAdded() const { return rows_added; }

protected:
    ClTableauColumnsMap columns;
    ClTableauRowsMap rows;
    ClVarSet infeasible_rows;
    ClVarSet external_basic_vars;
    ClVarSet external_parametric_vars;
    long rows_added = 0;
};

std::ostream& operator<<(std::ostream& out, const ClTableau& tableau);
std::ostream& PrintTo(std::ostream& out, const ClTableauRowsMap& rows);
std::ostream& operator<<(std::ostream& out, const ClTableauRowsMap& rows);
std::ostream& PrintTo(std::ostream& out, const ClTableauColumnsMap& columns);
std::ostream& operator<<(std::ostream& out, const ClTableauColumnsMap& columns);
