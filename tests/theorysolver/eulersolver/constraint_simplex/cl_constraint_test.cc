// Constraint-simplex constraints: both ClLinearInequality constructors, the
// satisfaction test, membership in a solver and the printed forms.
#include <gtest/gtest.h>

#include <sstream>

#include "cl_test_support.h"

namespace {
namespace QORV_UNITY_ID {

using cl_test::Str;

using Expr = ClLinearExpression;

// Checks that an inequality built with a supported operator is stored as one expression compared
// with zero, plus a strict flag that tells > from >=. The two table-driven tests read that form
// back coefficient by coefficient, and the later ones rely on it while changing a variable's
// value, adding to a solver and printing. GoogleTest builds a new fixture for each test, so each
// one asks its own pool for x and y.
class ClConstraintTest : public ::testing::Test {
protected:
    cl_test::Pool pool;
    // Must stay below pool: members are initialized in declaration order, and these initializers
    // call it.
    ClVariable x = pool.Var("x"), y = pool.Var("y");
};

TEST_F(ClConstraintTest, VariableAndExpressionConstructor) {
    struct Case {
        ClCnRelation op;
        mpq_class constant, x_coeff;
        bool strict;
    } cases[] = {
        {CN_LESS_EQUAL, 5, -1, false},     // x <= 5: 5 - x
        {CN_GREATER_EQUAL, -5, 1, false},  // x >= 5: x - 5
        {CN_GREATER, -5, 1, true},         // x > 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ClLinearInequality cn(x, c.op, Expr(5));
        Expr e = cn.Expression();
        EXPECT_EQ(e.Constant(), c.constant);
        EXPECT_EQ(e.CoefficientFor(x), c.x_coeff);
        // The 5 has to end up in the constant, leaving x as the only term.
        EXPECT_EQ(e.Terms().size(), 1u);
        EXPECT_EQ(cn.IsStrictInequality(), c.strict);
        EXPECT_TRUE(cn.IsInequality());
        EXPECT_EQ(cn.AddCount(), 0);
        EXPECT_TRUE(cn.ReadOnlyVars().empty());
    }
    // This constructor rejects CN_LESS, while the two-expression one accepts it. Without the
    // ADD_FAILURE after the call, a constructor that returned normally would pass unnoticed.
    try {
        ClLinearInequality bad(x, CN_LESS, Expr(5));
        ADD_FAILURE() << "no exception";
    } catch (const ExCLEditMisuse& e) {
        EXPECT_EQ(e.description(), "Cannot use that operator for ClLinearInequality objects");
    }
}

TEST_F(ClConstraintTest, TwoExpressionConstructor) {
    Expr e1(x, 1, 1), e2(y, 2, 0);  // 1 + x and 2y
    struct Case {
        ClCnRelation op;
        mpq_class constant, x_coeff, y_coeff;
        bool strict;
    } cases[] = {
        {CN_GREATER_EQUAL, 1, 1, -2, false},  // e1 - e2
        {CN_GREATER, 1, 1, -2, true},
        {CN_LESS_EQUAL, -1, -1, 2, false},  // e2 - e1
        {CN_LESS, -1, -1, 2, true},
        {static_cast<ClCnRelation>(0), 0, 0, 2, false},  // other codes keep e2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ClLinearInequality cn(e1, c.op, e2);
        Expr e = cn.Expression();
        EXPECT_EQ(e.Constant(), c.constant);
        // With operator code 0 the expression is just 2y, so asking for the absent x must give 0.
        EXPECT_EQ(e.CoefficientFor(x), c.x_coeff);
        EXPECT_EQ(e.CoefficientFor(y), c.y_coeff);
        EXPECT_EQ(cn.IsStrictInequality(), c.strict);
    }
}

TEST_F(ClConstraintTest, SatisfactionFollowsCurrentValues) {
    ClLinearInequality strict(x, CN_GREATER, Expr(5));
    ClLinearInequality loose(x, CN_GREATER_EQUAL, Expr(5));
    // At 5 the stored x - 5 is exactly 0, the one value where > and >= disagree.
    x->ChangeValue(5);
    EXPECT_FALSE(strict.FIsSatisfied());
    EXPECT_TRUE(loose.FIsSatisfied());
    x->ChangeValue(mpq_class(11, 2));
    EXPECT_TRUE(strict.FIsSatisfied());
    x->ChangeValue(mpq_class(9, 2));
    EXPECT_FALSE(loose.FIsSatisfied());
    // The expression can be replaced.
    loose.setExpression(Expr(x, 1, 0));
    // x is still 9/2, so the new expression x + 0 is positive and the same constraint now holds.
    EXPECT_TRUE(loose.FIsSatisfied());
}

TEST_F(ClConstraintTest, InSolverTracksAdditionsAndRemovals) {
    ClSimplexSolver solver;
    ClLinearInequality cn(x, CN_LESS_EQUAL, Expr(5));
    EXPECT_FALSE(cn.FIsInSolver());
    solver.AddConstraint(&cn);
    EXPECT_TRUE(cn.FIsInSolver());
    EXPECT_EQ(cn.AddCount(), 1);
    // The number in ta{} agrees with AddCount: 1 here, 0 for the constraint in the next test,
    // which is never added.
    EXPECT_EQ(Str(cn), "ta{1} RO{  } (5 + -1*[x:0] >= 0)");
    solver.RemoveConstraint(&cn);
    EXPECT_FALSE(cn.FIsInSolver());
}

TEST_F(ClConstraintTest, PrintedMapOfConstraints) {
    ClLinearInequality cn(x, CN_GREATER_EQUAL, Expr(0));
    ClConstraintToVarSetMap map{{&cn, ClVarSet{x}}};
    // The address changes between runs, so the expected text is built from the live object.
    std::ostringstream address;
    address << static_cast<const void*>(&cn);
    EXPECT_EQ(Str(map), "CN: " + address.str() + "ta{0} RO{  } (1*[x:0] >= 0):: { [x:0] }\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
