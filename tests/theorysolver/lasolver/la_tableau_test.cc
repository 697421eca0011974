// Tableau: the lazy initial matrix, rows added after it, pivots, elimination
// and compaction, with the row/column invariant checked after each step.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "theorysolver/lasolver/tableau.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

using Terms = std::vector<std::pair<QNumber, int>>;

// basic = sum of terms, as the tableau stores it.
Equation def_of(int basic, const Terms& terms) {
    // The definition is stored as an equation equal to zero: s1 = x + y becomes x + y - s1 = 0,
    // which is why the basic variable has coefficient -1.
    Equation e;
    for (const auto& [c, v] : terms) e.add_var(c, v);
    e.add_var(-1, basic);
    e.set_basic_var(basic);
    return e;
}

// Gives the terms back in stored order without the basic variable. The tests compare them as a
// sequence, so they also fix the order by ascending variable id.
Terms rhs_of(const Equation& e) {
    Terms out;
    for (const auto& vc : e.get_entries())
        if (vc.var != e.get_basic_var()) out.emplace_back(vc.coeff, vc.var);
    return out;
}

// Lists the basic variables whose rows contain v, in the order in which the column holds them.
std::vector<int> column_of(const Tableau& t, int v) {
    std::vector<int> out;
    for (auto it = t.basics_of_begin(v); it != t.basics_of_end(v); ++it) out.push_back(*it);
    return out;
}

// Rows hold non-basic variables only, with the basic one at -1, and the
// columns are exactly the transposed rows.
void expect_consistent(const Tableau& t) {
    // The rows are transposed into expected sets first, and each set is erased once its column has
    // been compared. What is left at the end belongs to a variable that occurs in a row but is not
    // listed by the tableau.
    std::map<int, std::set<int>> expected;
    for (int b : t.get_basic_variables()) {
        const Equation& e = t.row(b);
        EXPECT_EQ(e.get_basic_var(), b);
        EXPECT_EQ(e.get_coefficient(b), QNumber(-1));
        for (const auto& vc : e.get_entries()) {
            if (vc.var == b) continue;
            EXPECT_FALSE(t.is_basic(vc.var)) << vc.var << " in the row of " << b;
            expected[vc.var].insert(b);
        }
        EXPECT_EQ(t.column_size(b), 0) << "basic " << b << " has a column";
    }
    std::vector<int> all = t.get_all_variables();
    for (int v : all) {
        if (t.is_basic(v)) continue;
        const std::vector<int> col = column_of(t, v);
        EXPECT_EQ(std::set<int>(col.begin(), col.end()), expected[v]) << "column of " << v;
        // A non-basic variable that no longer occurs in a row must also vanish from the list of
        // variables.
        EXPECT_FALSE(col.empty());
        expected.erase(v);
    }
    EXPECT_TRUE(expected.empty()) << "a variable in a row has no column";
}

constexpr int x = 1, y = 2, z = 3, s1 = 10, s2 = 11, s3 = 12;

TEST(LaTableau, RowsToldBeforeTheFirstCheckEnterAsTold) {
    Tableau t(0);
    t.add_equation(def_of(s1, {{1, x}, {1, y}}), false);
    t.add_equation(def_of(s2, {{1, x}, {-1, y}}), false);
    // Told rows wait until the first check builds the matrix. The second check finds it built and
    // must not build it again.
    EXPECT_EQ(t.num_rows(), 0);
    EXPECT_TRUE(t.check());
    EXPECT_TRUE(t.check());
    EXPECT_EQ(t.num_builds, 1);
    EXPECT_EQ(column_of(t, x), (std::vector<int>{s1, s2}));
    EXPECT_EQ(column_of(t, y), (std::vector<int>{s1, s2}));
    EXPECT_EQ(t.get_all_variables(), (std::vector<int>{s1, s2, x, y}));
    expect_consistent(t);
}

TEST(LaTableau, EmptyTableauChecksAndPrints) {
    Tableau t(0);
    EXPECT_TRUE(t.check());
    EXPECT_EQ(t.num_rows(), 0);
    EXPECT_EQ(t.to_str(), "ROWS:\n\nCOLS:\n");
    // Asking for the column of an unknown variable gives an empty range.
    EXPECT_TRUE(column_of(t, 5).empty());
}

TEST(LaTableau, RowAddedAfterInitialisationIsReducedAgainstTheBasis) {
    Tableau t(0);
    t.add_equation(def_of(s1, {{1, x}, {1, y}}), false);
    t.check();
    // s1 is basic by now and may not appear in another row, so it is replaced by x + y, turning s3
    // = s1 + z into s3 = x + y + z.
    t.add_equation(def_of(s3, {{1, s1}, {1, z}}), true);
    EXPECT_EQ(rhs_of(t.row(s3)), (Terms{{1, x}, {1, y}, {1, z}}));
    EXPECT_EQ(column_of(t, x), (std::vector<int>{s1, s3}));
    EXPECT_EQ(column_of(t, z), (std::vector<int>{s3}));
    EXPECT_TRUE(column_of(t, s1).empty());
    expect_consistent(t);
}

TEST(LaTableau, PivotExchangesBasicAndNonBasic) {
    Tableau t(0);
    t.add_equation(def_of(s1, {{1, x}, {1, y}}), false);
    t.add_equation(def_of(s2, {{1, x}, {-1, y}}), false);
    t.check();
    // Solving s1 = x + y for x gives x = s1 - y. Put into s2 = x - y, this makes s2 = s1 - 2y, so
    // the column of s1 takes over the rows that x had.
    t.pivot(s1, x);
    EXPECT_TRUE(t.is_basic(x));
    EXPECT_FALSE(t.is_basic(s1));
    EXPECT_EQ(rhs_of(t.row(x)), (Terms{{-1, y}, {1, s1}}));
    EXPECT_EQ(rhs_of(t.row(s2)), (Terms{{-2, y}, {1, s1}}));
    EXPECT_TRUE(column_of(t, x).empty());
    EXPECT_EQ(column_of(t, s1), (std::vector<int>{x, s2}));
    expect_consistent(t);
    EXPECT_EQ(t.to_str(), "ROWS:\ns: 1 <--> -1*x2 + 1*x10 = 0\ns: 11 <--> -2*x2 + 1*x10 = 0\n\nCOLS:\n");
}

TEST(LaTableau, SubstituteVarWithoutColumnDoesNothing) {
    Tableau t(0);
    t.add_equation(def_of(s1, {{1, x}}), false);
    t.check();
    // No row contains z, so neither a row nor a column for y may appear.
    t.substitute_var(z, def_of(z, {{1, y}}));
    EXPECT_EQ(rhs_of(t.row(s1)), (Terms{{1, x}}));
    expect_consistent(t);
}

// x occurs in rows of three, two and two terms, and row 6 is used. From 6 = 2x + y follows x =
// -1/2 y + 1/2 x6, which is recorded as the definition of x and leaves the tableau. Variable 6
// becomes non-basic and enters rows 4 and 9 in place of x.
TEST(LaTableau, EliminatingANonBasicPivotsIntoTheShortestRow) {
    Tableau t(0);
    t.add_equation(def_of(4, {{1, x}, {1, y}, {1, z}}), false);
    t.add_equation(def_of(6, {{2, x}, {1, y}}), false);
    t.add_equation(def_of(9, {{1, x}, {1, z}}), false);
    t.check();
    VarSet vars;
    vars.insert(x);
    t.eliminate_variables(vars);
    ASSERT_EQ(t.get_eliminated().size(), 1u);
    EXPECT_EQ(t.get_eliminated()[0].first, x);
    const Equation& def = *t.get_eliminated()[0].second;
    EXPECT_EQ(def.get_basic_var(), x);
    EXPECT_EQ(rhs_of(def), (Terms{{QNumber(-1, 2), y}, {QNumber(1, 2), 6}}));
    EXPECT_TRUE(column_of(t, x).empty());
    EXPECT_FALSE(t.is_basic(x));
    EXPECT_FALSE(t.is_basic(6));
    EXPECT_EQ(column_of(t, 6), (std::vector<int>{4, 9}));
    expect_consistent(t);
}

// A basic variable needs no pivot: its row is taken out as it stands. y occurred in that row alone
// and loses its column, while x stays through s2.
TEST(LaTableau, EliminatingBasicOrUnusedVariables) {
    Tableau t(0);
    t.add_equation(def_of(s1, {{1, x}, {1, y}}), false);
    t.add_equation(def_of(s2, {{1, x}}), false);
    t.check();
    VarSet vars;
    vars.insert(s1);
    vars.insert(z);  // in no row: nothing recorded
    t.eliminate_variables(vars);
    ASSERT_EQ(t.get_eliminated().size(), 1u);
    EXPECT_EQ(t.get_eliminated()[0].first, s1);
    EXPECT_TRUE(column_of(t, y).empty());
    EXPECT_EQ(column_of(t, x), (std::vector<int>{s2}));
    expect_consistent(t);
}

TEST(LaTableau, CompactKeepsRowsAndColumns) {
    Tableau t(0);
    // Neighbouring rows share variables: row 100 uses 1 to 3 and row 101 uses 2 to 4, so pivots
    // change rows beyond their own.
    for (int i = 0; i < 40; i++) t.add_equation(def_of(100 + i, {{1, 1 + i}, {i + 1, 2 + i}, {1, 3 + i}}), false);
    t.check();
    // Pivots on every second row enter the odd variables in ascending order, so each one is still
    // non-basic when its turn comes.
    for (int i = 0; i < 20; i++) t.pivot(100 + 2 * i, 1 + 2 * i);
    const std::vector<int> before = t.get_all_variables();
    std::map<int, std::vector<int>> columns;
    for (int v : before) columns[v] = column_of(t, v);
    t.compact();
    EXPECT_EQ(t.get_all_variables(), before);
    // Columns are compared as sequences, so compaction must keep the order of their entries as
    // well as the contents.
    for (int v : before) EXPECT_EQ(column_of(t, v), columns[v]);
    expect_consistent(t);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
