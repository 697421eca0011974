// ClSimplexSolver: an incremental simplex over exact rationals that keeps a
// growing and shrinking set of required linear inequalities, one solution for
// the client's variables, and, when an addition makes the set infeasible,
// names the constraints to blame (ExCLRequiredFailureWithExplanation).
//
// Each constraint lives in the tableau through its marker (the slack of an
// inequality). A new constraint is solved for a suitable variable when one
// exists; otherwise a phase-one step minimises an artificial variable equal to
// the new row and fails when the minimum is not 0. Removal pivots the marker
// into the basis and drops its row. Nothing is ever rebuilt: an addition
// rewrites only the rows that use its variables, a pivot only the rows in the
// entering column. All loops go in handle order, so every choice is the first
// candidate in variable creation order (Bland's rule, which makes the simplex
// end); constraints are kept in creation order too, so the search and the
// explanations do not depend on where anything was allocated.
#pragma once

#include <iosfwd>
#include <map>

#include "theorysolver/eulersolver/constraint_simplex/cl_constraint.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_errors.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_tableau.h"

class ClSolver {
public:
    ClSolver() = default;
    ClSolver(const ClSolver&) = delete;
    ClSolver& operator=(const ClSolver&) = delete;
    virtual ~ClSolver() = default;

    virtual ClSolver& AddConstraint(ClConstraint* cn) = 0;
    virtual ClSolver& RemoveConstraint(ClConstraint* cn) = 0;
    // False when the addition threw ExCLRequiredFailure or ExCLTooDifficult.
    virtual bool AddConstraintNoException(ClConstraint* cn);
    // False when the removal threw ExCLConstraintNotFound.
    virtual bool RemoveConstraintNoException(ClConstraint* cn);
    virtual ClSolver& Solve() { return *this; }
    // False when solving threw ExCLTooDifficult or ExCLRequiredFailure.
    virtual bool SolveNoException();
    virtual void Resolve() {}
    virtual std::ostream& PrintOn(std::ostream& out) const = 0;
};

class ClSimplexSolver : public ClSolver, public ClTableau {
public:
    typedef std::map<const ClConstraint*, ClVariable, ClConstraintOrder> ClConstraintToVarMap;
    typedef std::map<ClVariable, const ClConstraint*> ClVarToConstraintMap;

    // What the solver did so far; a solver that never rebuilds its tableau has
    // RowsAdded() == direct_additions + 2 * phase_one_steps + pivots.
    struct Stats {
        long pivots = 0;
        long direct_additions = 0;  // solved for a subject at once
        long phase_one_steps = 0;   // through an artificial variable (held or failed)
        long failed_additions = 0;
    };

    ClSimplexSolver();
    // Deletes every row, the markers of the constraints still held and the
    // objective; the client's variables and constraints stay.
    ~ClSimplexSolver() override;

    // Adds cn or throws: ExCLStrictInequalityNotAllowed, ExCLReadOnlyNotAllowed
    // (solver unchanged), ExCLRequiredFailureWithExplanation when
    // explanations_on is set and the held set plus cn is infeasible, else
    // ExCLRequiredFailure; after a failure the solver holds exactly what it
    // held before.
    ClSimplexSolver& AddConstraint(ClConstraint* cn) override;
    // Removes a held constraint (ExCLConstraintNotFound otherwise).
    ClSimplexSolver& RemoveConstraint(ClConstraint* cn) override;
    ClSimplexSolver& RemoveConstraintInternal(const ClConstraint* cn);
    ClSimplexSolver& Solve() override;
    // Writes the basic solution into the client's variables: 0 for the
    // parametric ones, the row constant for the basic ones.
    void SetExternalVariables();
    // Throws ExCLConstraintNotFound for a constraint that is not held; answers
    // true, with a note on standard error when cn does not hold.
    bool FIsConstraintSatisfied(const ClConstraint* cn) const;
    std::ostream& PrintOn(std::ostream& out) const override;
    std::ostream& PrintInternalInfo(std::ostream& out) const;

    // Selects ExCLRequiredFailureWithExplanation over ExCLRequiredFailure.
    bool explanations_on = false;

    const ClConstraintToVarMap& MarkerOf() const { return marker_of; }
    const ClVarToConstraintMap& ConstraintOfMarker() const { return constraint_of_marker; }
    ClVariable Objective() const { return objective; }
    bool ValuesStale() const { return values_stale; }
    const Stats& Statistics() const { return stats; }

protected:
    // cn's expression over parametric variables plus its new marker, with a
    // constant >= 0; records the marker.
    ClLinearExpression* NewExpression(const ClConstraint* cn);
    // The variable to solve expr = 0 for, or clvNil. May negate expr; throws
    // when expr holds only dummies and a nonzero constant.
    ClVariable ChooseSubject(ClLinearExpression& expr);
    // Adds expr as the row of its subject (taking it from the holder) or
    // answers false and leaves it there.
    bool TryAddingDirectly(cl_auto_ptr<ClLinearExpression>& expr);
    // Phase one: minimises an artificial variable equal to expr (owned from
    // now on). On success the artificial variable and objective are gone; on
    // failure `e` holds the explanation, the objective is gone and the
    // artificial variable is left in `artificial` for RemoveArtificial after
    // the marker's removal.
    bool AddWithArtificialVariable(ClLinearExpression* expr, ExCLRequiredFailureWithExplanation& e,
                                   ClVariable& artificial);
    void RemoveArtificial(ClVariable artificial);
    // Adds to e the constraint of v and of every marker in expr.
    void BuildExplanation(ExCLRequiredFailureWithExplanation& e, ClVariable v,
                          const ClLinearExpression& expr) const;
    // Primal simplex minimising the row of z: first improving variable, first
    // smallest ratio. Throws ExCLInternalError when unbounded.
    void Optimize(ClVariable z);
    void DualOptimize();
    // entering becomes basic in place of leaving.
    void Pivot(ClVariable entering, ClVariable leaving);
    // The basic variable to pivot out for a marker without a row, or clvNil
    // when the marker occurs in no row.
    ClVariable ChooseMarkerExit(ClVariable marker);
    // Among the rows of `column` whose basic variable `eligible` accepts, with
    // c the coefficient of v and k the constant: the smallest -k / c over
    // c < 0 when `decreasing`, else the smallest k / c over c != 0; the first
    // in handle order on ties, clvNil when no row qualifies.
    ClVariable MinRatioRow(const ClVarSet& column, ClVariable v,
                           bool (ClAbstractVariable::*eligible)() const, bool decreasing);

private:
    ClConstraintToVarMap marker_of;
    ClVarToConstraintMap constraint_of_marker;
    ClVariable objective;
    int slack_counter = 0;
    int artificial_counter = 0;
    int dummy_counter = 0;
    bool values_stale = false;
    Stats stats;
    mpq_class ratio, min_ratio;  // scratch of the ratio tests
};

std::ostream& operator<<(std::ostream& out, const ClSimplexSolver& solver);
