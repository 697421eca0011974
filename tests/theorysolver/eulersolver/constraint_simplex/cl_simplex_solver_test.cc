// The constraint-simplex solver on small cases: direct additions, phase one,
// failures with and without explanations, removals, refusals and values.
#include <gtest/gtest.h>

#include <sstream>

#include "cl_test_support.h"

namespace {
namespace QORV_UNITY_ID {

using Expr = ClLinearExpression;

// A marker's row: constant + coeff * (the marker named `name`).
::testing::AssertionResult RowIs(const ClSimplexSolver& solver, ClVariable basic,
                                 const mpq_class& constant, ClVariable param,
                                 const mpq_class& coeff) {
    // A null row becomes an assertion failure, so a variable that a pivot has made parametric
    // gives a message instead of a crash.
    const Expr* row = solver.RowExpression(basic);
    if (!row) return ::testing::AssertionFailure() << "no row";
    std::ostringstream got;
    got << *row;
    // The number of terms is compared as well as the one coefficient, so a row that kept an
    // additional term, such as a phase-one variable, does not match.
    if (row->Constant() != constant || row->Terms().size() != 1 ||
        row->CoefficientFor(param) != coeff)
        return ::testing::AssertionFailure() << "row is " << got.str();
    return ::testing::AssertionSuccess();
}

// Members are destroyed in reverse order: the solver goes first and the pool last, so x still
// exists while the solver is torn down. Constraints declared in a test body are gone before either
// of them.
class ClSolverTest : public ::testing::Test {
protected:
    // Comparing the text, not a flag, makes a failure print each broken invariant. It holds only
    // between operations, and not while one constraint is held twice.
    void ExpectClean() { EXPECT_EQ(cl_test::CheckTableau(solver), ""); }

    cl_test::Pool pool;
    // Built from pool, so pool has to stay declared above it.
    ClVariable x = pool.Var("x");
    ClSimplexSolver solver;
};

// x is unrestricted and in no row yet, so x >= 3 can be solved for x at once: the slack s1 = x - 3
// gives x = 3 + s1, with no phase one.
TEST_F(ClSolverTest, DirectAdditionSolvesForTheUnrestrictedVariable) {
    ClLinearInequality ge3(x, CN_GREATER_EQUAL, Expr(3));
    solver.AddConstraint(&ge3);
    ClVariable s1 = solver.MarkerOf().at(&ge3);
    EXPECT_EQ(s1->Name(), "s1");
    EXPECT_TRUE(RowIs(solver, x, 3, s1, 1));  // x = 3 + s1
    EXPECT_EQ(solver.ExternalBasicVars(), ClVarSet{x});
    // Adding changes the tableau alone. x gets its value when SetExternalVariables runs: with the
    // parametric s1 at 0, x = 3 + s1 gives 3.
    EXPECT_TRUE(solver.ValuesStale());
    solver.SetExternalVariables();
    EXPECT_FALSE(solver.ValuesStale());
    EXPECT_EQ(x->Value(), 3);
    EXPECT_EQ(solver.Statistics().direct_additions, 1);
    ExpectClean();
}

// With x = 3 + s1 held, x <= 2 needs a slack s2 = 2 - x = -1 - s1. Since s1 >= 0, s2 can never
// reach 0, and the markers involved lead back to exactly these two constraints.
TEST_F(ClSolverTest, InfeasibleAdditionExplainsWithBothConstraintsAndLeavesNothing) {
    ClLinearInequality ge3(x, CN_GREATER_EQUAL, Expr(3)), le2(x, CN_LESS_EQUAL, Expr(2));
    // Has to be set before the addition that fails; it decides which exception type is thrown.
    solver.explanations_on = true;
    solver.AddConstraint(&ge3);
    // Fetched before the failing attempt, so the later row check proves that the old marker is
    // still the one in use.
    ClVariable s1 = solver.MarkerOf().at(&ge3);
    try {
        solver.AddConstraint(&le2);
        ADD_FAILURE() << "no exception";
    } catch (const ExCLRequiredFailureWithExplanation& e) {
        EXPECT_EQ(e.explanation(), (ClConstraintSet{&ge3, &le2}));
    }
    // A failed addition must not count as a use of the constraint, while the earlier one keeps its
    // count.
    EXPECT_EQ(le2.AddCount(), 0);
    EXPECT_EQ(ge3.AddCount(), 1);
    // x = 3 + s1 and the objective's empty row; a1 and s2 occur nowhere.
    EXPECT_EQ(solver.Rows().size(), 2u);
    EXPECT_TRUE(RowIs(solver, x, 3, s1, 1));
    // The one column left is that of s1.
    EXPECT_EQ(solver.Columns().size(), 1u);
    EXPECT_EQ(solver.Statistics().phase_one_steps, 1);
    EXPECT_EQ(solver.Statistics().failed_additions, 1);
    ExpectClean();
    // The failed constraint is not held.
    EXPECT_THROW(solver.RemoveConstraint(&le2), ExCLConstraintNotFound);
}

TEST_F(ClSolverTest, PlainFailureWithoutExplanations) {
    ClLinearInequality ge3(x, CN_GREATER_EQUAL, Expr(3)), le2(x, CN_LESS_EQUAL, Expr(2));
    solver.AddConstraint(&ge3);
    try {
        solver.AddConstraint(&le2);
        ADD_FAILURE() << "no exception";
    } catch (const ExCLRequiredFailure& e) {
        // The handler takes the base type and would accept the explaining exception too; the cast
        // rules that out.
        EXPECT_EQ(dynamic_cast<const ExCLRequiredFailureWithExplanation*>(&e), nullptr);
        EXPECT_EQ(e.description(),
                  "(ExCLRequiredFailure) A required constraint cannot be satisfied");
    }
    // Offering the same constraint again after a failure is allowed, and this variant turns the
    // exception into false.
    EXPECT_FALSE(solver.AddConstraintNoException(&le2));
    ExpectClean();
}

// x >= 0 gives x = s1. Then x >= 3 needs s2 = x - 3 = -3 + s1, negative while s1 is 0. Raising s1
// to 3 repairs it: s1 enters the basis as 3 + s2, and substituting that gives x = 3 + s2. One
// pivot does it all.
TEST_F(ClSolverTest, PhaseOnePivotsTheOldMarkerIn) {
    ClLinearInequality ge0(x, CN_GREATER_EQUAL, Expr(0)), ge3(x, CN_GREATER_EQUAL, Expr(3));
    solver.AddConstraint(&ge0);
    ClVariable s1 = solver.MarkerOf().at(&ge0);
    EXPECT_TRUE(RowIs(solver, x, 0, s1, 1));
    solver.AddConstraint(&ge3);
    ClVariable s2 = solver.MarkerOf().at(&ge3);
    EXPECT_TRUE(RowIs(solver, x, 3, s2, 1));   // x = 3 + s2
    EXPECT_TRUE(RowIs(solver, s1, 3, s2, 1));  // s1 = 3 + s2
    // The rows of x and s1, plus the objective's.
    EXPECT_EQ(solver.Rows().size(), 3u);
    EXPECT_EQ(solver.Statistics().pivots, 1);
    solver.SetExternalVariables();
    EXPECT_EQ(x->Value(), 3);
    ExpectClean();

    // Removing x >= 3 leaves x = s1 again (up to the tie-break).
    solver.RemoveConstraint(&ge3);
    ExpectClean();
    // No exact row is asserted, because the tie-break may choose the basic variable; the model
    // check and the row count hold either way.
    EXPECT_EQ(cl_test::CheckModel(solver), "");
    EXPECT_EQ(solver.Rows().size(), 2u);
}

// Refusal has to come before any change to the tableau. The printed form covers rows, columns,
// infeasible rows and external sets, so equal text before and after shows that nothing was half
// added.
TEST_F(ClSolverTest, RefusedConstraintsLeaveTheSolverUnchanged) {
    ClLinearInequality strict(x, CN_GREATER, Expr(1));
    std::ostringstream before;
    solver.PrintOn(before);
    EXPECT_THROW(solver.AddConstraint(&strict), ExCLStrictInequalityNotAllowed);
    EXPECT_EQ(strict.AddCount(), 0);
    // Values go stale through a change of the tableau, and a refused constraint makes none.
    EXPECT_FALSE(solver.ValuesStale());

    // The inequality x >= 0 would be accepted by itself; the entry in read_only_vars is what gets
    // it refused.
    struct ReadOnly : ClLinearInequality {
        explicit ReadOnly(ClVariable v) : ClLinearInequality(v, CN_GREATER_EQUAL, Expr(0)) {
            read_only_vars.insert(v);
        }
    } read_only(x);
    EXPECT_THROW(solver.AddConstraint(&read_only), ExCLReadOnlyNotAllowed);
    EXPECT_FALSE(solver.AddConstraintNoException(&read_only));
    std::ostringstream after;
    solver.PrintOn(after);
    EXPECT_EQ(before.str(), after.str());
    EXPECT_TRUE(solver.MarkerOf().empty());
}

TEST_F(ClSolverTest, RemovalOfWhatIsNotHeld) {
    ClLinearInequality ge0(x, CN_GREATER_EQUAL, Expr(0));
    solver.AddConstraint(&ge0);
    // This takes away the only marker of ge0, so the calls below treat it like a constraint that
    // was never added: two throw and the NoException form answers false.
    solver.RemoveConstraint(&ge0);
    EXPECT_EQ(ge0.AddCount(), 0);
    EXPECT_THROW(solver.RemoveConstraint(&ge0), ExCLConstraintNotFound);
    EXPECT_FALSE(solver.RemoveConstraintNoException(&ge0));
    EXPECT_THROW(solver.FIsConstraintSatisfied(&ge0), ExCLConstraintNotFound);
    // Everything the constraint brought is gone.
    EXPECT_EQ(solver.Rows().size(), 1u);
    EXPECT_TRUE(solver.Columns().empty());
    EXPECT_TRUE(solver.ExternalBasicVars().empty());
    ExpectClean();
}

TEST_F(ClSolverTest, SolveWritesValuesOnlyWhenStale) {
    ClLinearInequality ge3(x, CN_GREATER_EQUAL, Expr(3));
    solver.AddConstraint(&ge3);
    EXPECT_TRUE(solver.SolveNoException());
    EXPECT_EQ(x->Value(), 3);
    EXPECT_TRUE(solver.FIsConstraintSatisfied(&ge3));
    // Writes to the variable behind the solver's back. The 100 acts as a probe: it would turn back
    // into 3 if Solve wrote values again.
    x->ChangeValue(100);
    solver.Solve();  // nothing changed since: values are not rewritten
    EXPECT_EQ(x->Value(), 100);
}

// MarkerOf keeps one marker per constraint while ConstraintOfMarker keeps both, so the two maps
// differ in size here. CheckTableau reports that, which is why this test makes no ExpectClean
// call.
TEST_F(ClSolverTest, HeldConstraintAddedAgainGetsASecondMarker) {
    ClLinearInequality ge1(x, CN_GREATER_EQUAL, Expr(1));
    solver.AddConstraint(&ge1);
    ClVariable first = solver.MarkerOf().at(&ge1);
    solver.AddConstraint(&ge1);
    EXPECT_EQ(ge1.AddCount(), 2);
    EXPECT_NE(solver.MarkerOf().at(&ge1), first);  // the newer marker
    EXPECT_EQ(solver.ConstraintOfMarker().size(), 2u);
    solver.RemoveConstraint(&ge1);
    EXPECT_EQ(ge1.AddCount(), 1);
    // The older marker stays in the tableau, but removal no longer finds it.
    EXPECT_EQ(solver.ConstraintOfMarker().count(first), 1u);
    EXPECT_THROW(solver.RemoveConstraint(&ge1), ExCLConstraintNotFound);
    // The older marker still enforces x >= 1 in the tableau, so the written value satisfies the
    // constraint although it can no longer be removed.
    solver.SetExternalVariables();
    EXPECT_TRUE(ge1.FIsSatisfied());
}

TEST_F(ClSolverTest, SatisfactionCheckComplainsOnStandardError) {
    ClLinearInequality ge1(x, CN_GREATER_EQUAL, Expr(1));
    solver.AddConstraint(&ge1);
    solver.SetExternalVariables();
    ::testing::internal::CaptureStderr();
    // Nothing may be printed by this first call, since the captured text must equal a single
    // message.
    EXPECT_TRUE(solver.FIsConstraintSatisfied(&ge1));
    x->ChangeValue(0);
    // The answer follows the tableau, where x is still at least 1. The variable's own value 0 only
    // triggers the message.
    EXPECT_TRUE(solver.FIsConstraintSatisfied(&ge1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "FIsConstraintSatisfied: solver says satisfiable, but constraint does not\n");
}

TEST_F(ClSolverTest, VariableLeavingTheTableauKeepsItsValue) {
    ClVariable y = pool.Var("y");
    ClLinearInequality xy(Expr(x, 1, 0), CN_GREATER_EQUAL, Expr(y, 1, 2));  // x >= y + 2
    solver.AddConstraint(&xy);
    solver.SetExternalVariables();
    EXPECT_TRUE(xy.FIsSatisfied());
    // Taken from the variables instead of being written out as numbers, because the test does not
    // depend on which of x and y became basic.
    mpq_class x_value = x->Value(), y_value = y->Value();
    solver.RemoveConstraint(&xy);
    // With the row gone, x and y are in neither external set, so this call has to leave them alone
    // and not reset them to 0.
    solver.SetExternalVariables();
    EXPECT_EQ(x->Value(), x_value);
    EXPECT_EQ(y->Value(), y_value);
    EXPECT_TRUE(solver.ExternalParametricVars().empty());
}

TEST(ClSolverDual, DualOptimizeRepairsOrRefusesAnInfeasibleRow) {
    // Nothing in the solver's own roads calls it; a subclass reaches it.
    struct Probe : ClSimplexSolver {
        using ClSimplexSolver::DualOptimize;
        void Flag(ClVariable v) { infeasible_rows.insert(v); }
    };
    // Declared outside both blocks, so the slacks outlive each probe that refers to them.
    ClSlackVariable a(1, "p"), b(2, "p");
    ClVariable sa(&a), sb(&b);
    {
        Probe probe;
        // sa is restricted, yet its value is -2 while sb is 0. Raising sb to 2 repairs it, so the
        // pivot solves the row for sb: sb = 2 + sa.
        probe.addRow(sa, new Expr(Expr(sb, 1, -2)));  // sa = -2 + sb
        probe.Flag(sa);
        probe.DualOptimize();
        EXPECT_TRUE(probe.InfeasibleRows().empty());
        ASSERT_NE(probe.RowExpression(sb), nullptr);  // sb = 2 + sa
        EXPECT_EQ(probe.RowExpression(sb)->Constant(), 2);
        EXPECT_EQ(probe.RowExpression(sb)->CoefficientFor(sa), 1);
        EXPECT_EQ(probe.Statistics().pivots, 1);
    }
    {
        Probe probe;
        // Raising sb from 0 would only lower sa further, so no variable can enter and the search
        // for the smallest ratio ends without a candidate.
        probe.addRow(sa, new Expr(Expr(sb, -1, -2)));  // sa = -2 - sb: no way up
        probe.Flag(sa);
        try {
            probe.DualOptimize();
            ADD_FAILURE() << "no exception";
        } catch (const ExCLInternalError& e) {
            EXPECT_EQ(e.description(), "ratio == nil (DBL_MAX)");
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
