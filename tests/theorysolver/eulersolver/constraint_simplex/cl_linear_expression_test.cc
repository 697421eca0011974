// Constraint-simplex expressions: the cancelling additions, products and
// quotients, the pivoting steps with their reports to the tableau, evaluation
// and the printed form.
#include <gtest/gtest.h>

#include <sstream>

#include "cl_test_support.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_tableau.h"

namespace {
namespace QORV_UNITY_ID {

using cl_test::Make;
using cl_test::Str;

using Expr = ClLinearExpression;

// Same constant and the same terms with the same coefficients.
bool Same(const Expr& a, const Expr& b) {
    // Terms compare with their coefficients, so a term stored with coefficient 0 makes an
    // expression differ from one that lacks it.
    return a.Constant() == b.Constant() && a.Terms() == b.Terms();
}

// Each test gets a new fixture, so a value changed through x in one test does not reach another.
// The pool has to stay declared before the variables, because their initializers call it.
class ClExpressionTest : public ::testing::Test {
protected:
    cl_test::Pool pool;
    ClVariable x = pool.Var("x"), y = pool.Var("y"), z = pool.Var("z");
};

TEST_F(ClExpressionTest, AdditionsCancelAndSetVariableStoresZero) {
    Expr e(1);
    // The coefficients sum to 0 and the term is erased, which is what makes the expression
    // constant again.
    e.AddVariable(x, 2).AddVariable(x, -2);
    EXPECT_TRUE(e.IsConstant());
    e.AddVariable(y, 0);
    EXPECT_TRUE(e.IsConstant());
    // Unlike AddVariable with 0, this stores the term, so code that walks Terms() can meet a zero
    // coefficient.
    e.setVariable(y, 0);
    ASSERT_EQ(e.Terms().size(), 1u);
    EXPECT_EQ(e.Terms().begin()->second, 0);
    // Compares addresses: for an absent variable the lookup returns a reference to the shared
    // clZero, not to a fresh zero.
    EXPECT_EQ(&e.CoefficientFor(x), &clZero);
    Expr single(z, 0, 4);  // the single-term constructor also keeps a zero
    EXPECT_EQ(single.Terms().size(), 1u);

    Expr f = Make(1, {{x, 1}, {y, 2}});
    f.AddExpression(Make(2, {{x, -1}, {z, 3}}), 1);
    EXPECT_TRUE(Same(f, Make(3, {{y, 2}, {z, 3}})));
    // The argument is the receiver, so terms are erased from the same container that is being
    // added. The addition has to cope with that aliasing.
    f.AddExpression(f, -1);  // itself: everything cancels
    EXPECT_TRUE(Same(f, Expr(0)));
    f.Set_constant(5);
    f.IncrementConstant(mpq_class(1, 2));
    EXPECT_EQ(f.Constant(), mpq_class(11, 2));
}

TEST_F(ClExpressionTest, ProductsAndQuotients) {
    Expr x1 = Make(1, {{x, 1}});
    Expr two(2), zero(0), ylin = Make(0, {{y, 1}});
    // A product is linear only if one operand is constant, and the constant may stand on either
    // side.
    EXPECT_TRUE(Same(x1.Times(two), Make(2, {{x, 2}})));
    EXPECT_TRUE(Same(two.Times(x1), Make(2, {{x, 2}})));
    EXPECT_THROW(x1.Times(ylin), ExCLNonlinearExpression);
    Expr zeroed = x1.Times(mpq_class(0));
    ASSERT_EQ(zeroed.Terms().size(), 1u);  // the term stays with coefficient 0
    EXPECT_EQ(zeroed.CoefficientFor(x), 0);
    // A zero divisor raises the same exception type as a divisor with variables, so a caller
    // cannot tell them apart by type.
    EXPECT_THROW(x1.Divide(mpq_class(0)), ExCLNonlinearExpression);
    EXPECT_TRUE(Same(x1.Divide(two), Make(mpq_class(1, 2), {{x, mpq_class(1, 2)}})));
    EXPECT_THROW(x1.Divide(ylin), ExCLNonlinearExpression);
    EXPECT_THROW(x1.Divide(zero), ExCLNonlinearExpression);
    Expr four(4);
    // The receiver of DivFrom is the divisor: this is (1 + x) / 4. Hence zero fails below as a
    // zero divisor, and x1 as a divisor that is not constant.
    EXPECT_TRUE(Same(four.DivFrom(x1), Make(mpq_class(1, 4), {{x, mpq_class(1, 4)}})));
    EXPECT_THROW(zero.DivFrom(x1), ExCLNonlinearExpression);
    EXPECT_THROW(x1.DivFrom(four), ExCLNonlinearExpression);
    // A throwing product leaves its operands alone.
    EXPECT_TRUE(Same(x1, Make(1, {{x, 1}})));

    EXPECT_TRUE(Same(x1.Plus(ylin), Make(1, {{x, 1}, {y, 1}})));
    EXPECT_TRUE(Same(x1.Minus(x1), Expr(0)));
    // The receiver is subtracted from the argument: y - (1 + x) = -1 - x + y.
    EXPECT_TRUE(Same(x1.SubtractFrom(ylin), Make(-1, {{x, -1}, {y, 1}})));
    cl_auto_ptr<Expr> p(x1.P_times(3)), q(x1.P_divide(2)), r(x1.P_plus(ylin)), s(x1.P_minus(ylin));
    EXPECT_TRUE(Same(*p, Make(3, {{x, 3}})));
    EXPECT_TRUE(Same(*q, Make(mpq_class(1, 2), {{x, mpq_class(1, 2)}})));
    EXPECT_TRUE(Same(*r, Make(1, {{x, 1}, {y, 1}})));
    EXPECT_TRUE(Same(*s, Make(1, {{x, 1}, {y, -1}})));
}

TEST_F(ClExpressionTest, NewSubjectAndChangeSubject) {
    Expr e = Make(4, {{x, 2}, {y, -2}});
    // Solves 0 = 4 + 2x - 2y for y. The result is the reciprocal of y's coefficient, 1 / -2; y
    // leaves, and the rest is multiplied by the negated reciprocal 1/2, giving 2 + x.
    EXPECT_EQ(e.NewSubject(y), mpq_class(-1, 2));
    EXPECT_TRUE(Same(e, Make(2, {{x, 1}})));
    // Row z = 4 + 2x - 2y solved for y: y = 2 + x - z/2.
    Expr row = Make(4, {{x, 2}, {y, -2}});
    // The old subject comes first, the new one second. It works as NewSubject does, and then z
    // enters with the returned reciprocal -1/2.
    row.ChangeSubject(z, y);
    EXPECT_TRUE(Same(row, Make(2, {{x, 1}, {z, mpq_class(-1, 2)}})));
}

TEST_F(ClExpressionTest, AnyPivotableVariable) {
    // A try block rather than EXPECT_THROW, because the description text is checked too.
    try {
        Expr(3).AnyPivotableVariable();
        ADD_FAILURE() << "no exception";
    } catch (const ExCLInternalError& e) {
        EXPECT_EQ(e.description(),
                  "(ExCLInternalError) No pivotable variables in Constant expression");
    }
    // Terms without a pivotable variable give clvNil and no exception; only a constant expression
    // throws.
    EXPECT_EQ(Make(0, {{x, 1}, {y, 2}}).AnyPivotableVariable(), clvNil);
    ClSlackVariable s1(1, "s"), s2(2, "s");
    ClVariable a(&s1), b(&s2);
    // Which slack sorts first is left to operator<, so the expected answer is computed instead of
    // assumed. The two have opposite signs, and the sign plays no part in the choice.
    ClVariable first = a < b ? a : b;
    EXPECT_EQ(Make(0, {{x, 1}, {a, 1}, {b, -1}}).AnyPivotableVariable(), first);
}

TEST_F(ClExpressionTest, EvaluateUsesCurrentValues) {
    Expr e = Make(1, {{x, 2}});
    x->ChangeValue(mpq_class(3, 2));
    // 1 + 2 * 3/2 = 4. The expression reads the variable when evaluated, so the later change to -1
    // gives 1 - 2 = -1 without rebuilding it.
    EXPECT_EQ(e.Evaluate(), 4);
    x->ChangeValue(-1);
    EXPECT_EQ(e.Evaluate(), -1);
}

TEST_F(ClExpressionTest, PrintedForm) {
    // Terms print in variable order, which the test does not fix, so the expected text is
    // assembled for either order.
    bool xy = x < y;
    std::string x2 = "2*[x:0]", y3 = "3*[y:0]";
    std::string terms = xy ? x2 + " + " + y3 : y3 + " + " + x2;
    EXPECT_EQ(Str(Make(5, {{x, 2}, {y, 3}})), "5 + " + terms);
    // A zero constant is left out when terms follow, but printed when it is all there is.
    EXPECT_EQ(Str(Make(0, {{x, 2}, {y, 3}})), terms);
    EXPECT_EQ(Str(Expr(0)), "0");
    EXPECT_EQ(Str(Expr(mpq_class(-7, 2))), "-7/2");
    EXPECT_EQ(Str(Make(1, {{x, mpq_class(-1, 3)}})), "1 + -1/3*[x:0]");
    Expr nil_term(clvNil, 1, 0);
    EXPECT_EQ(Str(nil_term), "1*clvNil");
}

// SubstituteOut (x, 1 + y) inside the row of slack s, and what the tableau hears.
TEST_F(ClExpressionTest, SubstituteOutReportsTermsThatEnterOrLeave) {
    ClSlackVariable slack(1, "s");
    ClVariable s(&slack);
    Expr one_plus_y = Make(1, {{y, 1}});
    struct Case {
        Expr row, want;
        // Whether y should still have a column once x has been replaced.
        bool y_column_after;
    } cases[] = {
        {Make(3, {{x, 2}, {y, 5}}), Make(5, {{y, 7}}), true},  // coefficient changes only
        {Make(3, {{x, 2}, {y, -2}}), Expr(5), false},          // y cancels and leaves
        {Make(3, {{x, 2}}), Make(5, {{y, 2}}), true},          // y enters
    };
    for (Case& c : cases) {
        SCOPED_TRACE(Str(c.row));
        ClTableau t;
        Expr* row = new Expr(c.row);
        // Registers s in the column of each variable in the row, which is the state SubstituteOut
        // then has to keep in step.
        t.addRow(s, row);
        bool y_before = t.ColumnsHasKey(y);
        row->SubstituteOut(x, one_plus_y, s, t);
        EXPECT_TRUE(Same(*row, c.want));
        EXPECT_EQ(t.ColumnsHasKey(y), c.y_column_after);
        if (c.y_column_after) {
            EXPECT_EQ(t.Columns().at(y), ClVarSet{s});
            EXPECT_TRUE(t.ExternalParametricVars().count(y));
        } else {
            // Shows that y had a column before, so its absence now comes from the substitution and
            // not from a row that never held y.
            EXPECT_TRUE(y_before);
            EXPECT_FALSE(t.ExternalParametricVars().count(y));
        }
        // outvar's column is the caller's business.
        EXPECT_EQ(t.Columns().at(x), ClVarSet{s});
        // The test frees the row itself, after the last check that reads it.
        delete row;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
