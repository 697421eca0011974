// The constraint-simplex tableau: rows, the column index, the external sets,
// infeasible rows and the printed forms.
#include <gtest/gtest.h>

#include <sstream>

#include "cl_test_support.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_simplex_solver.h"

namespace {
namespace QORV_UNITY_ID {

using cl_test::Make;

using Expr = ClLinearExpression;

class ClTableauTest : public ::testing::Test {
protected:
    // The tests allocate the expressions and the fixture frees those still in the tableau. A row
    // taken out with RemoveRow therefore belongs to the test, which must delete it or add it
    // again.
    ~ClTableauTest() override {
        for (const auto& row : t.Rows()) delete row.second;
    }
    cl_test::Pool pool;
    ClVariable x = pool.Var("x"), z = pool.Var("z"), fb = pool.Var("fb");
    // The handles on the next line point at these objects, so the slacks must be declared first.
    // y, b and c are thus restricted and not external, unlike the pool's x, z and fb.
    ClSlackVariable s1{1, "s"}, s2{2, "s"}, s3{3, "s"};
    ClVariable y{&s1}, b{&s2}, c{&s3};
    ClTableau t;
};

TEST_F(ClTableauTest, AddRowIndexesTermsAndRemoveRowUndoesIt) {
    // The row is b = 3 + 2x - y. Both terms get a column naming b, but only x is external and
    // joins the parametric set.
    Expr* row = new Expr(Make(3, {{x, 2}, {y, -1}}));
    t.addRow(b, row);
    EXPECT_EQ(t.Columns().at(x), ClVarSet{b});
    EXPECT_EQ(t.Columns().at(y), ClVarSet{b});
    EXPECT_EQ(t.ExternalParametricVars(), ClVarSet{x});
    EXPECT_TRUE(t.ExternalBasicVars().empty());  // b is a slack

    Expr* removed = t.RemoveRow(b);
    // The very same pointer comes back, not a copy, which lets the test reuse it as the row of fb.
    EXPECT_EQ(removed, row);
    EXPECT_TRUE(t.Columns().empty());
    EXPECT_TRUE(t.ExternalParametricVars().empty());
    EXPECT_TRUE(t.Rows().empty());

    // An external basic variable joins external_basic_vars, and leaves with its row.
    t.addRow(fb, removed);
    EXPECT_EQ(t.ExternalBasicVars(), ClVarSet{fb});
    delete t.RemoveRow(fb);
    EXPECT_TRUE(t.ExternalBasicVars().empty());
    // Counts additions over the tableau's life, not the rows present, of which there are none by
    // now.
    EXPECT_EQ(t.RowsAdded(), 2);
}

// The rows are b = 1 + 2z + y and c = 2 - z. Dropping z just deletes its terms, as if z were 0,
// and leaves b = 1 + y and c = 2 with their constants untouched.
TEST_F(ClTableauTest, RemoveColumnErasesTermsWithoutRewriting) {
    t.addRow(b, new Expr(Make(1, {{z, 2}, {y, 1}})));
    t.addRow(c, new Expr(Make(2, {{z, -1}})));
    std::ostringstream before;
    t.PrintOn(before);
    ClVariable unused = pool.Var("u");
    // A variable without a column is handed back and the tableau stays as it was.
    EXPECT_EQ(t.RemoveColumn(unused), unused);
    std::ostringstream same;
    t.PrintOn(same);
    EXPECT_EQ(before.str(), same.str());

    EXPECT_EQ(t.RemoveColumn(z), z);
    EXPECT_FALSE(t.ColumnsHasKey(z));
    EXPECT_FALSE(t.ExternalParametricVars().count(z));
    EXPECT_EQ(t.RowExpression(b)->Terms().size(), 1u);
    EXPECT_EQ(t.RowExpression(b)->Constant(), 1);
    EXPECT_TRUE(t.RowExpression(c)->IsConstant());
    EXPECT_EQ(t.RowExpression(c)->Constant(), 2);
}

TEST_F(ClTableauTest, SubstituteOutRewritesTheColumnAndFlagsNegativeRestrictedRows) {
    // b (restricted) = 1 + x, fb (unrestricted) = 1 + x; x := -2 + y.
    t.addRow(b, new Expr(Make(1, {{x, 1}})));
    t.addRow(fb, new Expr(Make(1, {{x, 1}})));
    // Both rows become 1 + (-2 + y) = -1 + y. Only b is flagged, because an unrestricted variable
    // such as fb may be negative.
    t.SubstituteOut(x, Make(-2, {{y, 1}}));
    EXPECT_EQ(t.InfeasibleRows(), ClVarSet{b});
    EXPECT_FALSE(t.ColumnsHasKey(x));
    EXPECT_FALSE(t.ExternalParametricVars().count(x));
    EXPECT_EQ(t.Columns().at(y), (ClVarSet{b, fb}));
    EXPECT_EQ(t.RowExpression(fb)->Constant(), -1);
    // RemoveRow clears the flag.
    delete t.RemoveRow(b);
    EXPECT_TRUE(t.InfeasibleRows().empty());

    // A variable without a column: nothing happens, even to the external sets.
    ClVarSet basic = t.ExternalBasicVars();
    // fb is basic and occurs in no row as a term, so there is no column to rewrite and its own row
    // keeps the constant -1.
    t.SubstituteOut(fb, Make(7, {}));
    EXPECT_EQ(t.ExternalBasicVars(), basic);
    EXPECT_EQ(t.RowExpression(fb)->Constant(), -1);
}

TEST_F(ClTableauTest, NoteRemovedVariableDropsEmptyColumns) {
    t.addRow(b, new Expr(Make(1, {{x, 1}})));
    t.addRow(c, new Expr(Make(1, {{x, 1}})));
    // The column of x shrinks from {b, c} to {c}. x counts as external parametric until the last
    // row has left its column, which the second call brings about.
    t.NoteRemovedVariable(x, b);
    EXPECT_EQ(t.Columns().at(x), ClVarSet{c});
    EXPECT_TRUE(t.ExternalParametricVars().count(x));
    t.NoteRemovedVariable(x, c);
    EXPECT_FALSE(t.ColumnsHasKey(x));
    EXPECT_FALSE(t.ExternalParametricVars().count(x));
}

TEST_F(ClTableauTest, PrintedForms) {
    t.addRow(b, new Expr(Make(3, {{x, 2}})));
    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(),
              "Tableau:\n[s2:slack] <-=-> 3 + 2*[x:0]\n"
              "Columns:\n[x:0] -> { [s2:slack] }\n"
              "Infeasible rows: {  }\n"
              "External basic variables: {  }\n"
              "External parametric variables: { [x:0] }\n");
    std::ostringstream info;
    t.PrintInternalInfo(info);
    EXPECT_EQ(info.str(), "ncns:0; cols:1; infrows:0; ebvars:0; epvars:1");
    std::ostringstream ext;
    t.printExternalVariablesTo(ext);
    EXPECT_EQ(ext.str(), "Parametric: [x:0] \nBasic: \n");
    // The null handle sorts before every other, so it prints first although it is listed second. A
    // null expression must print too, not crash.
    ClTableauRowsMap with_null{{c, nullptr}, {clvNil, nullptr}};
    std::ostringstream nulls;
    nulls << with_null;
    EXPECT_EQ(nulls.str(), "clvNil <-=-> NilExpr\n[s3:slack] <-=-> NilExpr\n");
}

// The objective's row exists from construction on, with constant 0 and no terms, so it adds no
// column. The solver's info also appends the external variable lists, which the plain tableau
// prints separately.
TEST(ClSimplexSolverInfo, EmptySolverHoldsOnlyTheObjectiveRow) {
    ClSimplexSolver solver;
    std::ostringstream info;
    solver.PrintInternalInfo(info);
    EXPECT_EQ(info.str(), "ncns:0; cols:0; infrows:0; ebvars:0; epvars:0\nParametric: \nBasic: \n");
    std::ostringstream out;
    out << solver;
    EXPECT_EQ(out.str(),
              "Tableau:\n[Z:obj] <-=-> 0\nColumns:\nInfeasible rows: {  }\n"
              "External basic variables: {  }\nExternal parametric variables: {  }\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
