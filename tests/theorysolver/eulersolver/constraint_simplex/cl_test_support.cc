/*
 * Checks solver results from outside, so that tests need not trust the solver's own answers.
 * CheckTableau reads the rows, columns, external sets and marker maps and collects every
 * contradiction as text, while CheckModel has the solver write its solution and then asks each
 * held constraint about it. For infeasibility, Dense turns constraints into coefficient vectors
 * over a common variable list, and FourierMotzkinInfeasible decides the system by exact
 * elimination without using the tableau. Pool owns the variables and constraints that tests create
 * and has to outlive their use.
 */
#include "cl_test_support.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace cl_test {

ClLinearExpression Make(const mpq_class& constant,
                        std::initializer_list<std::pair<ClVariable, mpq_class>> terms) {
    ClLinearExpression e(constant);
    for (const auto& [v, c] : terms) e.AddVariable(v, c);
    return e;
}

namespace {

// External, a marker of a held constraint, or the objective (as a row only).
bool Known(const ClSimplexSolver& solver, ClVariable v) {
    // A phase-one variable left behind is neither external nor a marker, which is how the checker
    // notices it.
    return v->IsExternal() || solver.ConstraintOfMarker().count(v) != 0;
}

std::string Name(ClVariable v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

// Walks the rows and checks each term against the columns, then walks the columns and checks each
// entry against the rows, since either index alone could hold a stale entry. The external sets are
// rebuilt on the way and compared at the end.
std::string CheckTableau(const ClSimplexSolver& solver) {
    std::ostringstream bad;
    const ClTableauRowsMap& rows = solver.Rows();
    const ClTableauColumnsMap& columns = solver.Columns();
    ClVarSet basic_external, parametric_external;

    const ClLinearExpression* objective_row = solver.RowExpression(solver.Objective());
    if (!objective_row || !objective_row->IsConstant() || sgn(objective_row->Constant()) != 0)
        bad << "objective row is not the empty row; ";
    for (const auto& [b, row] : rows) {
        if (b == solver.Objective()) continue;
        if (!row) {
            bad << "null row " << Name(b) << "; ";
            continue;
        }
        if (!Known(solver, b)) bad << "unknown basic variable " << Name(b) << "; ";
        if (b->IsExternal()) basic_external.insert(b);
        // With all parametric variables at 0, a basic variable equals its row's constant, so a
        // negative one breaks the restriction to values >= 0.
        if (b->IsRestricted() && sgn(row->Constant()) < 0)
            bad << "negative row " << Name(b) << "; ";
        if (columns.count(b)) bad << "basic variable with a column " << Name(b) << "; ";
        for (const auto& [t, c] : row->Terms()) {
            if (!Known(solver, t)) bad << "unknown variable " << Name(t) << " in a row; ";
            if (sgn(c) == 0) bad << "zero term " << Name(t) << " in row " << Name(b) << "; ";
            // A basic variable must have been substituted out of every other row.
            if (rows.count(t)) bad << "basic " << Name(t) << " in row " << Name(b) << "; ";
            auto column = columns.find(t);
            if (column == columns.end() || !column->second.count(b))
                bad << "row " << Name(b) << " missing from the column of " << Name(t) << "; ";
            if (t->IsExternal() && !rows.count(t)) parametric_external.insert(t);
        }
    }
    for (const auto& [t, column] : columns) {
        if (column.empty()) bad << "empty column " << Name(t) << "; ";
        for (ClVariable b : column) {
            const ClLinearExpression* row = solver.RowExpression(b);
            if (!row || !row->Terms().count(t))
                bad << "column " << Name(t) << " names " << Name(b) << " without the term; ";
        }
    }
    if (basic_external != solver.ExternalBasicVars()) bad << "external_basic_vars wrong; ";
    if (parametric_external != solver.ExternalParametricVars())
        bad << "external_parametric_vars wrong; ";
    if (!solver.InfeasibleRows().empty()) bad << "infeasible rows left; ";
    // Markers: one per held constraint, each basic or used by a row.
    if (solver.MarkerOf().size() != solver.ConstraintOfMarker().size())
        bad << "marker maps differ in size; ";
    for (const auto& [cn, m] : solver.MarkerOf()) {
        auto back = solver.ConstraintOfMarker().find(m);
        if (back == solver.ConstraintOfMarker().end() || back->second != cn)
            bad << "marker maps are not inverse; ";
        if (!rows.count(m) && !columns.count(m)) bad << "marker " << Name(m) << " is nowhere; ";
    }
    return bad.str();
}

// Not const, because the solution is written into the variables first. Each constraint then judges
// itself by those values, independently of the tableau.
std::string CheckModel(ClSimplexSolver& solver) {
    solver.SetExternalVariables();
    std::ostringstream bad;
    for (const auto& entry : solver.MarkerOf())
        if (!entry.first->FIsSatisfied()) bad << *entry.first << " violated; ";
    return bad.str();
}

DenseInequality Dense(const ClConstraint& cn, const std::vector<ClVariable>& vars) {
    DenseInequality d;
    ClLinearExpression e = cn.Expression();
    d.constant = e.Constant();
    // A term whose variable is missing from vars would be dropped silently, changing the
    // inequality.
    for (ClVariable v : vars) d.coeffs.push_back(e.CoefficientFor(v));
    return d;
}

namespace {

struct FmRow {
    std::vector<mpq_class> coeffs;
    mpq_class constant;
    uint64_t history;  // which input inequalities were combined
};

// Scales the row so that its first nonzero coefficient is +1 or -1.
void Normalise(FmRow& r) {
    // The factor is positive, so the direction of the inequality survives: -2x + 4 >= 0 becomes -x
    // + 2 >= 0. A row without variables is left alone, as only the sign of its constant counts.
    for (const mpq_class& c : r.coeffs) {
        if (sgn(c) == 0) continue;
        mpq_class scale = 1 / abs(c);
        for (mpq_class& d : r.coeffs) d *= scale;
        r.constant *= scale;
        return;
    }
}

}  // namespace

bool FourierMotzkinInfeasible(const std::vector<DenseInequality>& system) {
    // The history has one bit per input, hence the limit. Beyond it false means "not decided", not
    // "feasible".
    if (system.size() > 64) return false;
    size_t n = system.empty() ? 0 : system[0].coeffs.size();
    std::vector<FmRow> rows;
    for (size_t i = 0; i < system.size(); i++)
        rows.push_back({system[i].coeffs, system[i].constant, uint64_t(1) << i});
    std::vector<bool> eliminated(n, false);
    // Each round removes one variable. After n rounds only constant rows remain, and if none of
    // them is negative the system has a solution.
    for (size_t step = 0;; step++) {
        // Constant rows decide; duplicates keep the tightest (least constant).
        std::map<std::vector<mpq_class>, FmRow> distinct;
        for (FmRow& r : rows) {
            Normalise(r);
            bool constant_row = std::all_of(r.coeffs.begin(), r.coeffs.end(),
                                            [](const mpq_class& c) { return sgn(c) == 0; });
            if (constant_row) {
                if (sgn(r.constant) < 0) return true;
                continue;
            }
            // Rows with equal coefficients differ only in the constant: x - 3 >= 0 implies x - 2
            // >= 0, so -3 wins. On a tie the shorter history is kept, since long histories are
            // discarded below.
            auto [it, fresh] = distinct.emplace(r.coeffs, r);
            const FmRow& kept = it->second;
            bool tighter = r.constant < kept.constant ||
                           (r.constant == kept.constant &&
                            __builtin_popcountll(r.history) < __builtin_popcountll(kept.history));
            if (!fresh && tighter) it->second = r;
        }
        if (step == n) return false;
        rows.clear();
        for (auto& entry : distinct) rows.push_back(entry.second);
        // Eliminate the variable with the fewest new rows.
        size_t best = n;
        size_t best_cost = SIZE_MAX;
        for (size_t j = 0; j < n; j++) {
            if (eliminated[j]) continue;
            size_t pos = 0, neg = 0;
            for (const FmRow& r : rows) {
                int s = sgn(r.coeffs[j]);
                if (s > 0) ++pos;
                if (s < 0) ++neg;
            }
            // A variable that occurs with one sign only costs 0: its rows can always be met by
            // moving it far enough, so they simply disappear.
            if (pos * neg < best_cost) {
                best = j;
                best_cost = pos * neg;
            }
        }
        eliminated[best] = true;
        std::vector<FmRow> next;
        for (const FmRow& r : rows)
            if (sgn(r.coeffs[best]) == 0) next.push_back(r);
        for (const FmRow& p : rows) {
            if (sgn(p.coeffs[best]) <= 0) continue;
            for (const FmRow& q : rows) {
                if (sgn(q.coeffs[best]) >= 0) continue;
                // The union of the inputs behind both rows; an input used by both counts once.
                uint64_t history = p.history | q.history;
                // Chernikov: a combination of more than step + 2 inputs is redundant.
                if (static_cast<size_t>(__builtin_popcountll(history)) > step + 2) continue;
                // Both factors are positive, so the sum is a valid consequence and the chosen
                // variable cancels. For x - 3 >= 0 and -x + 2 >= 0 both are 1, and the sum is -1
                // >= 0, which the next round reports as infeasible.
                mpq_class a = -q.coeffs[best], b = p.coeffs[best];
                FmRow r{std::vector<mpq_class>(n), a * p.constant + b * q.constant, history};
                for (size_t j = 0; j < n; j++) r.coeffs[j] = a * p.coeffs[j] + b * q.coeffs[j];
                r.coeffs[best] = 0;
                next.push_back(std::move(r));
            }
        }
        rows.swap(next);
    }
}

Pool::~Pool() {
    // Constraints go before the variables they refer to.
    for (ClLinearInequality* cn : constraints) delete cn;
    for (ClVariable v : vars) delete v.get_pclv();
}

ClVariable Pool::Var(const std::string& name, const mpq_class& value) {
    // The caller gets a handle to the same variable; the pool stays its owner.
    vars.push_back(ClVariable(name, value));
    return vars.back();
}

ClLinearInequality* Pool::Own(ClLinearInequality* cn) {
    // Takes ownership of a heap object. Handing in the same pointer twice would delete it twice.
    constraints.push_back(cn);
    return cn;
}

}  // namespace cl_test
