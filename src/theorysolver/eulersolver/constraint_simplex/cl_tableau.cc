/*
 * Keeps the rows of the tableau and the reverse index by column in step while rows are added,
 * taken out and rewritten. A pivot would take a row out with RemoveRow, replace the entering
 * variable elsewhere with SubstituteOut and put the solved row back with addRow. SubstituteOut
 * hands the tableau to the row being rewritten, whose changes come back through
 * NoteRemovedVariable and NoteAddedVariable. A column exists only while some row uses its
 * variable, so the erasing code drops it once it is empty. The rest prints this state.
 */
#include "theorysolver/eulersolver/constraint_simplex/cl_tableau.h"

#include <ostream>

// Stores the pointer without freeing an earlier row of v. The column of v must already be gone,
// since nothing here takes v out of external_parametric_vars.
void ClTableau::addRow(ClVariable v, ClLinearExpression* expr) {
    ++rows_added;
    rows[v] = expr;
    for (const auto& term : expr->Terms()) {
        ClVariable t = term.first;
        columns[t].insert(v);
        if (t->IsExternal() && !RowExpression(t)) external_parametric_vars.insert(t);
    }
    if (v->IsExternal()) external_basic_vars.insert(v);
}

ClLinearExpression* ClTableau::RemoveRow(ClVariable v) {
    auto row = rows.find(v);
    ClLinearExpression* expr = row->second;
    for (const auto& term : expr->Terms()) {
        ClVariable t = term.first;
        auto column = columns.find(t);
        if (column == columns.end()) continue;
        column->second.erase(v);
        // With its last use gone, t is no longer parametric either. If x occurs only in the row a
        // = 3 + x, removing a drops the column of x as well.
        if (column->second.empty()) {
            columns.erase(column);
            external_parametric_vars.erase(t);
        }
    }
    infeasible_rows.erase(v);
    if (v->IsExternal()) {
        external_basic_vars.erase(v);
        external_parametric_vars.erase(v);
    }
    rows.erase(row);
    return expr;
}

// Constants stay as they are, so a row keeps its value only where v is 0, and infeasible_rows
// needs no update.
ClVariable ClTableau::RemoveColumn(ClVariable v) {
    auto column = columns.find(v);
    if (column == columns.end()) return v;
    for (ClVariable b : column->second) {
        ClLinearExpression* row = RowExpression(b);
        if (row) row->Terms().erase(v);
    }
    if (v->IsExternal()) {
        external_basic_vars.erase(v);
        external_parametric_vars.erase(v);
    }
    columns.erase(column);
    return v;
}

void ClTableau::SubstituteOut(ClVariable old_var, const ClLinearExpression& expr) {
    auto column = columns.find(old_var);
    if (column == columns.end()) return;
    // The rewriting below changes other columns only; this one stays put.
    for (ClVariable b : column->second) {
        ClLinearExpression* row = RowExpression(b);
        row->SubstituteOut(old_var, expr, b, *this);
        // Substituting x = -4 + y into b = 5 + 2x gives b = -3 + 2y, so a restricted b is
        // recorded. Nothing is withdrawn here when a constant is 0 or more; RemoveRow does that.
        if (b->IsRestricted() && sgn(row->Constant()) < 0) infeasible_rows.insert(b);
    }
    columns.erase(column);
    if (old_var->IsExternal()) external_parametric_vars.erase(old_var);
}

void ClTableau::NoteRemovedVariable(ClVariable v, ClVariable s) {
    auto column = columns.find(v);
    if (column == columns.end()) return;  // s was not there: nothing to undo
    column->second.erase(s);
    if (column->second.empty()) {
        columns.erase(column);
        external_basic_vars.erase(v);
        external_parametric_vars.erase(v);
    }
}

void ClTableau::NoteAddedVariable(ClVariable v, ClVariable s) {
    columns[v].insert(s);
    // A variable that has a row counts as basic and must stay out of the parametric set.
    if (v->IsExternal() && !RowExpression(v)) external_parametric_vars.insert(v);
}

std::ostream& PrintTo(std::ostream& out, const ClTableauRowsMap& rows) {
    for (const auto& [v, expr] : rows) {
        out << v << " <-=-> ";
        if (expr)
            expr->PrintOn(out);
        else
            out << "NilExpr";
        out << "\n";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const ClTableauRowsMap& rows) {
    return PrintTo(out, rows);
}

std::ostream& PrintTo(std::ostream& out, const ClTableauColumnsMap& columns) {
    for (const auto& [v, column] : columns) out << v << " -> " << column << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const ClTableauColumnsMap& columns) {
    return PrintTo(out, columns);
}

std::ostream& ClTableau::PrintOn(std::ostream& out) const {
    out << "Tableau:\n" << rows;
    out << "Columns:\n" << columns;
    out << "Infeasible rows: " << infeasible_rows << "\n";
    out << "External basic variables: " << external_basic_vars << "\n";
    out << "External parametric variables: " << external_parametric_vars << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const ClTableau& tableau) {
    return tableau.PrintOn(out);
}

std::ostream& ClTableau::PrintInternalInfo(std::ostream& out) const {
    // The cast comes before the subtraction because size() is unsigned: a tableau without rows
    // prints -1 instead of a huge number.
    return out << "ncns:" << static_cast<long>(rows.size()) - 1 << "; cols:" << columns.size()
               << "; infrows:" << infeasible_rows.size()
               << "; ebvars:" << external_basic_vars.size()
               << "; epvars:" << external_parametric_vars.size();
}

std::ostream& ClTableau::printExternalVariablesTo(std::ostream& out) const {
    out << "Parametric: ";
    for (ClVariable v : external_parametric_vars) out << v << " ";
    out << "\nBasic: ";
    for (ClVariable v : external_basic_vars) out << v << " ";
    return out << "\n";
}
