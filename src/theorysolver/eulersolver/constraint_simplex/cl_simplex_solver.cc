/*
 * Keeps a set of linear constraints solvable by holding them as rows of a simplex tableau, each
 * traceable through its own marker variable. AddConstraint rewrites a constraint over the
 * parametric variables, tries to give it a row directly and otherwise runs a phase-one simplex
 * with an artificial variable; a failure is undone and thrown, with an explanation if enabled.
 * RemoveConstraint makes the marker basic and drops its row. Both only mark the external values
 * stale, so Solve must run before the variables' values are read.
 */
#include "theorysolver/eulersolver/constraint_simplex/cl_simplex_solver.h"

#include <iostream>

// Refused strict or read-only constraints also give false, since their exceptions derive from
// ExCLTooDifficult. An explanation is lost here, and an ExCLInternalError still reaches the
// caller.
bool ClSolver::AddConstraintNoException(ClConstraint* cn) {
    try {
        AddConstraint(cn);
        return true;
    } catch (const ExCLRequiredFailure&) {
        return false;
    } catch (const ExCLTooDifficult&) {
        return false;
    }
}

bool ClSolver::RemoveConstraintNoException(ClConstraint* cn) {
    try {
        RemoveConstraint(cn);
        return true;
    } catch (const ExCLConstraintNotFound&) {
        return false;
    }
}

bool ClSolver::SolveNoException() {
    try {
        Solve();
        return true;
    } catch (const ExCLTooDifficult&) {
        return false;
    } catch (const ExCLRequiredFailure&) {
        return false;
    }
}

ClSimplexSolver::ClSimplexSolver() : objective(new ClObjectiveVariable("Z")) {
    // The objective's row never gets terms; it bypasses addRow's indexing.
    rows[objective] = new ClLinearExpression(0);
}

ClSimplexSolver::~ClSimplexSolver() {
    // Rows, markers and the objective belong to the solver; the constraints and the client's
    // variables do not and are left alone.
    for (const auto& row : rows) delete row.second;
    for (const auto& entry : constraint_of_marker) delete entry.first.get_pclv();
    delete objective.get_pclv();
}

// --- adding ----------------------------------------------------------------

ClSimplexSolver& ClSimplexSolver::AddConstraint(ClConstraint* cn) {
    // Both refusals come before anything is registered, so they leave the solver unchanged.
    if (cn->IsStrictInequality()) throw ExCLStrictInequalityNotAllowed();
    if (!cn->ReadOnlyVars().empty()) throw ExCLReadOnlyNotAllowed();
    cl_auto_ptr<ClLinearExpression> expr(NewExpression(cn));
    // Set before the attempt because even a failing addition can pivot the tableau.
    values_stale = true;
    bool added;
    try {
        added = TryAddingDirectly(expr);
    } catch (const ExCLRequiredFailure&) {
        ++stats.failed_additions;
        // NewExpression has already registered the marker, so it must be withdrawn although no row
        // was added. The bare rethrow keeps the dynamic type and with it a possible explanation.
        RemoveConstraintInternal(cn);
        throw;
    }
    if (added) {
        ++stats.direct_additions;
    } else {
        ++stats.phase_one_steps;
        ExCLRequiredFailureWithExplanation e;
        ClVariable artificial = clvNil;
        if (!AddWithArtificialVariable(expr.release(), e, artificial)) {
            ++stats.failed_additions;
            // e is already filled: once cn's marker is unregistered it could no longer be traced
            // back to cn.
            RemoveConstraintInternal(cn);
            RemoveArtificial(artificial);
            if (explanations_on) throw e;
            throw ExCLRequiredFailure();
        }
    }
    // Counted only on success, which is why the failure paths call RemoveConstraintInternal and
    // not RemoveConstraint, which decrements.
    ++cn->add_count;
    return *this;
}

ClLinearExpression* ClSimplexSolver::NewExpression(const ClConstraint* cn) {
    const ClLinearExpression cn_expr = cn->Expression();
    cl_auto_ptr<ClLinearExpression> expr(new ClLinearExpression(cn_expr.Constant()));
    for (const auto& [v, c] : cn_expr.Terms()) {
        // A basic variable may not occur in another row, so its own row takes its place: 3*x with
        // x = 2 + y contributes 6 + 3*y.
        if (const ClLinearExpression* row = RowExpression(v))
            expr->AddExpression(*row, c);
        else
            expr->AddVariable(v, c);
    }
    ClVariable marker = clvNil;
    // The marker turns the constraint into an equation: expr >= 0 becomes expr - s = 0 with slack
    // s, anything else becomes expr + d = 0 with a dummy. It is also how the constraint is found
    // again for removal and explanations.
    if (cn->IsInequality()) {
        cl_auto_ptr<ClSlackVariable> slack(new ClSlackVariable(++slack_counter, "s"));
        expr->setVariable(ClVariable(slack.get()), -1);
        marker = ClVariable(slack.release());
    } else {
        cl_auto_ptr<ClDummyVariable> dummy(new ClDummyVariable(++dummy_counter, "d"));
        expr->setVariable(ClVariable(dummy.get()), 1);
        marker = ClVariable(dummy.release());
    }
    marker_of.insert_or_assign(cn, marker);  // not [ ]: a default handle is a new variable
    constraint_of_marker[marker] = cn;
    // The later steps need a constant that is not negative, because with all parametric variables
    // at 0 it is the starting value of the new basic variable. An equation may be negated freely:
    // -5 + x - s = 0 becomes 5 - x + s = 0.
    if (sgn(expr->Constant()) < 0) expr->MultiplyMe(-1);
    return expr.release();
}

// Picks the variable the new equation is solved for. An unrestricted one is preferred, as its row
// may have a constant of either sign. Next comes a restricted non-dummy that is new to the tableau
// and has a negative coefficient: the constant is not negative, so solving 6 - 2*s + t = 0 for s
// gives the feasible value 3. clvNil sends the caller to the artificial variable.
ClVariable ClSimplexSolver::ChooseSubject(ClLinearExpression& expr) {
    ClVariable subject = clvNil;
    bool found_unrestricted = false;
    bool found_new_restricted = false;
    for (const auto& [v, c] : expr.Terms()) {
        if (found_unrestricted) {
            // A second unrestricted variable that is new to the tableau wins.
            if (!v->IsRestricted() && !ColumnsHasKey(v)) return v;
        } else if (!v->IsRestricted()) {
            subject = v;
            found_unrestricted = true;
        } else if (!found_new_restricted && !v->IsDummy() && sgn(c) < 0 && !ColumnsHasKey(v)) {
            subject = v;
            found_new_restricted = true;
        }
    }
    if (!subject.IsNil()) return subject;

    // Every variable is restricted: only an expression of dummies is left to try.
    mpq_class coeff = 0;
    for (const auto& [v, c] : expr.Terms()) {
        if (!v->IsDummy()) return clvNil;
        if (!ColumnsHasKey(v)) {
            subject = v;
            coeff = c;
        }
    }
    // Dummies stand for 0, so a leftover constant is a contradiction: 3 + d1 + d2 = 0 cannot hold.
    if (sgn(expr.Constant()) != 0) {
        if (!explanations_on) throw ExCLRequiredFailure();
        ExCLRequiredFailureWithExplanation e;
        BuildExplanation(e, clvNil, expr);
        throw e;
    }
    if (sgn(coeff) > 0) expr.MultiplyMe(-1);
    return subject;
}

// Moves the expression into the tableau on success; on false or an exception the caller still owns
// it.
bool ClSimplexSolver::TryAddingDirectly(cl_auto_ptr<ClLinearExpression>& expr) {
    ClVariable subject = ChooseSubject(*expr);
    if (subject.IsNil()) return false;
    expr->NewSubject(subject);
    // If the subject already occurs in other rows it must be replaced there before it becomes
    // basic.
    if (ColumnsHasKey(subject)) SubstituteOut(subject, *expr);
    addRow(subject, expr.release());
    return true;
}

// Phase one: av = expr starts at a value that is not negative, and az, a copy of the same
// expression, is minimized. The constraint fits exactly when the minimum is 0. With az = 3 + s1 +
// s2 nothing can lower az, so it stays at 3 and the constraints marked by s1 and s2 are blamed. On
// failure av is handed back through artificial for the caller to remove.
bool ClSimplexSolver::AddWithArtificialVariable(ClLinearExpression* expr,
                                                ExCLRequiredFailureWithExplanation& e,
                                                ClVariable& artificial) {
    ClVariable av(new ClSlackVariable(++artificial_counter, "a"));
    ClVariable az(new ClObjectiveVariable("az"));
    addRow(az, new ClLinearExpression(*expr));
    addRow(av, expr);
    Optimize(az);

    const ClLinearExpression* az_row = RowExpression(az);
    bool feasible = sgn(az_row->Constant()) == 0;
    if (feasible) {
        // The artificial variable is 0: take it out of the basis if it is
        // there, then out of every row.
        if (const ClLinearExpression* av_row = RowExpression(av)) {
            if (av_row->IsConstant()) {
                delete RemoveRow(av);
            } else {
                // av's row has constant 0 here, so any nonzero coefficient will do: the entering
                // variable takes the value 0 and no other row's constant changes.
                ClVariable entering = av_row->AnyPivotableVariable();
                if (entering.IsNil()) {
                    BuildExplanation(e, av, *av_row);
                    feasible = false;
                } else {
                    Pivot(entering, av);
                }
            }
        }
        if (feasible) {
            RemoveColumn(av);
            delete av.get_pclv();
            av = clvNil;
        }
    } else {
        BuildExplanation(e, az, *az_row);
    }
    delete RemoveRow(az);
    delete az.get_pclv();
    artificial = av;
    return feasible;
}

void ClSimplexSolver::RemoveArtificial(ClVariable artificial) {
    if (artificial.IsNil()) return;
    // With the failed constraint's marker projected out the artificial
    // variable is free: its row can go, and it has no term left in any row.
    if (RowExpression(artificial))
        delete RemoveRow(artificial);
    else
        RemoveColumn(artificial);
    delete artificial.get_pclv();
}

// Blames each constraint whose marker is v or a term of expr; other variables are skipped.
// ChooseSubject passes clvNil because its expression has no subject yet.
void ClSimplexSolver::BuildExplanation(ExCLRequiredFailureWithExplanation& e, ClVariable v,
                                       const ClLinearExpression& expr) const {
    auto it = constraint_of_marker.find(v);
    if (it != constraint_of_marker.end()) e.AddConstraint(it->second);
    for (const auto& term : expr.Terms()) {
        it = constraint_of_marker.find(term.first);
        if (it != constraint_of_marker.end()) e.AddConstraint(it->second);
    }
}

// --- simplex ---------------------------------------------------------------

void ClSimplexSolver::Optimize(ClVariable z) {
    const ClLinearExpression* z_row = RowExpression(z);  // z stays basic throughout
    for (;;) {
        ClVariable entering = clvNil;
        for (const auto& [v, c] : z_row->Terms()) {
            if (sgn(c) < 0 && v->IsPivotable()) {
                entering = v;
                break;
            }
        }
        if (entering.IsNil()) return;

        ClVariable leaving =
            MinRatioRow(columns[entering], entering, &ClAbstractVariable::IsPivotable, true);
        // No row limits the entering variable, so z could fall forever.
        if (leaving.IsNil()) throw ExCLInternalError("objective function is unbounded!");
        Pivot(entering, leaving);
    }
}

void ClSimplexSolver::DualOptimize() {
    const ClLinearExpression* z_row = RowExpression(objective);
    while (!infeasible_rows.empty()) {
        ClVariable x = *infeasible_rows.begin();
        infeasible_rows.erase(infeasible_rows.begin());
        const ClLinearExpression* row = RowExpression(x);
        // An entry can be out of date: an earlier pivot may have made x parametric or repaired its
        // constant.
        if (!row || sgn(row->Constant()) >= 0) continue;
        ClVariable entering = clvNil;
        for (const auto& [v, c] : row->Terms()) {
            // Only a positive coefficient helps: in x = -4 + 2*v, raising v to 2 brings x up to 0.
            if (sgn(c) <= 0 || !v->IsPivotable()) continue;
            // The smallest ratio keeps the objective's coefficients from turning negative; with no
            // terms in that row each ratio is 0 and the first candidate wins.
            ratio = z_row->CoefficientFor(v) / c;
            if (entering.IsNil() || ratio < min_ratio) {
                entering = v;
                min_ratio.swap(ratio);
            }
        }
        if (entering.IsNil()) throw ExCLInternalError("ratio == nil (DBL_MAX)");
        Pivot(entering, x);
    }
}

// Finds the row that limits a change of v. With decreasing set, only rows that shrink as v grows
// count: for b1 = 6 - 2*v and b2 = 4 - v the ratios are 3 and 4, so b1 reaches 0 first and is
// chosen. Otherwise k / c is compared for any nonzero c. The member numbers ratio and min_ratio
// serve as scratch and are overwritten.
ClVariable ClSimplexSolver::MinRatioRow(const ClVarSet& column, ClVariable v,
                                        bool (ClAbstractVariable::*eligible)() const,
                                        bool decreasing) {
    ClVariable best = clvNil;
    for (ClVariable b : column) {
        if (!(b.get_pclv()->*eligible)()) continue;
        const ClLinearExpression* row = RowExpression(b);
        const mpq_class& c = row->CoefficientFor(v);
        // Rows hold no zero coefficients; the test only guards the division.
        if (decreasing ? sgn(c) >= 0 : sgn(c) == 0) continue;
        mpq_div(ratio.get_mpq_t(), row->Constant().get_mpq_t(), c.get_mpq_t());
        if (decreasing) mpq_neg(ratio.get_mpq_t(), ratio.get_mpq_t());
        if (best.IsNil() || ratio < min_ratio) {  // strictly: the first wins ties
            best = b;
            min_ratio.swap(ratio);
        }
    }
    return best;
}

// Exchanges the two variables: leaving = 6 - 2*entering becomes entering = 3 - 1/2*leaving, and z
// = 4 - entering becomes 1 + 1/2*leaving. The row is taken out first because ChangeSubject does
// not tell the tableau; addRow then indexes it under its new subject.
void ClSimplexSolver::Pivot(ClVariable entering, ClVariable leaving) {
    ++stats.pivots;
    ClLinearExpression* expr = RemoveRow(leaving);
    expr->ChangeSubject(leaving, entering);
    SubstituteOut(entering, *expr);
    if (entering->IsExternal()) external_parametric_vars.erase(entering);
    addRow(entering, expr);
}

// --- removing --------------------------------------------------------------

ClSimplexSolver& ClSimplexSolver::RemoveConstraint(ClConstraint* cn) {
    RemoveConstraintInternal(cn);
    // Reached only if cn was registered; otherwise the exception leaves the count as it was.
    --cn->add_count;
    return *this;
}

// Also undoes failed additions, so it leaves add_count to its callers. Once the marker is basic,
// its row is the only place where it occurs, and deleting that row removes the constraint's effect
// from the tableau.
ClSimplexSolver& ClSimplexSolver::RemoveConstraintInternal(const ClConstraint* cn) {
    values_stale = true;
    auto it = marker_of.find(cn);
    if (it == marker_of.end()) throw ExCLConstraintNotFound();
    ClVariable marker = it->second;
    marker_of.erase(it);
    constraint_of_marker.erase(marker);
    if (!RowExpression(marker)) {
        ClVariable leaving = ChooseMarkerExit(marker);
        if (leaving.IsNil())
            RemoveColumn(marker);
        else
            Pivot(marker, leaving);
    }
    if (RowExpression(marker)) delete RemoveRow(marker);
    delete marker.get_pclv();  // it occurs nowhere now
    return *this;
}

ClVariable ClSimplexSolver::ChooseMarkerExit(ClVariable marker) {
    auto column = columns.find(marker);
    if (column == columns.end() || column->second.empty()) return clvNil;
    const ClVarSet& basics = column->second;
    // First the restricted rows where the marker's coefficient is negative,
    // by -k / c, then any restricted row, by k / c ...
    ClVariable leaving = MinRatioRow(basics, marker, &ClAbstractVariable::IsRestricted, true);
    if (leaving.IsNil())
        leaving = MinRatioRow(basics, marker, &ClAbstractVariable::IsRestricted, false);
    if (!leaving.IsNil()) return leaving;
    // ... else the first unrestricted row.
    for (ClVariable b : basics)
        if (b != objective) return b;
    return clvNil;
}

// --- values and printing ---------------------------------------------------

ClSimplexSolver& ClSimplexSolver::Solve() {
    // Repeated calls without a change in between cost nothing.
    if (values_stale) {
        Optimize(objective);
        SetExternalVariables();
    }
    return *this;
}

// Parametric variables are 0 in the current solution, so a basic one equals its row's constant: x
// = 5 + s gives 5. Each variable in external_basic_vars must therefore have a row.
void ClSimplexSolver::SetExternalVariables() {
    for (ClVariable v : external_parametric_vars) v->ChangeValue(clZero);
    for (ClVariable v : external_basic_vars) v->ChangeValue(RowExpression(v)->Constant());
    values_stale = false;
}

// A registered constraint yields true; comparing it with the variables' values, which Solve
// writes, only decides whether a message is printed.
bool ClSimplexSolver::FIsConstraintSatisfied(const ClConstraint* cn) const {
    if (marker_of.find(cn) == marker_of.end()) throw ExCLConstraintNotFound();
    if (!cn->FIsSatisfied())
        std::cerr << "FIsConstraintSatisfied"
                  << ": solver says satisfiable, but constraint does not" << std::endl;
    return true;
}

std::ostream& ClSimplexSolver::PrintOn(std::ostream& out) const { return ClTableau::PrintOn(out); }

std::ostream& ClSimplexSolver::PrintInternalInfo(std::ostream& out) const {
    ClTableau::PrintInternalInfo(out);
    out << "\n";
    return printExternalVariablesTo(out);
}

std::ostream& operator<<(std::ostream& out, const ClSimplexSolver& solver) {
    return solver.PrintOn(out);
}
