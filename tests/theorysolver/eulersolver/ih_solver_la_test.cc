// The inequality handler over the linear-arithmetic simplex: how the
// substituted inequalities become bounds and rows of the relaxation, what
// each level decides, and the bounded elimination with its derived
// inequalities and conflicts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ih_probe.h"
#include "ih_store.h"
#include "theorysolver/eulersolver/integer_handler/ih_elimination.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

using Handler = StoreOf<ProbeLA>;

TEST_F(Handler, NothingToDecideMakesNoRelaxation) {
    int level = 2;
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    le({}, -2, 1);  // -2 <= 0
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(s.runs_seen, 0);
}

TEST_F(Handler, SingleVariableInequalitiesAreBounds) {
    le({{1, k.x(1)}}, -5, 1);  // x1 <= 5
    le({{-1, k.x(1)}}, 2, 2);  // x1 >= 2
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    ASSERT_EQ(s.runs_seen, 1);
    EXPECT_TRUE(s.rows.empty());
    const int x1 = s.std_vars_seen.at(1);
    ASSERT_EQ(s.told.size(), 2u);
    EXPECT_EQ(s.told[1].var, x1);
    EXPECT_TRUE(s.told[1].upper);
    EXPECT_EQ(s.told[1].bound, "<5,0>");
    EXPECT_EQ(s.told[2].var, x1);
    EXPECT_FALSE(s.told[2].upper);
    EXPECT_EQ(s.told[2].bound, "<2,0>");
    EXPECT_EQ(s.last_max_told_id, 2);
}

TEST_F(Handler, EqualLinearPartsShareOneRow) {
    le({{1, k.x(1)}, {1, k.x(2)}}, -3, 1);  // x1 + x2 <= 3
    le({{1, k.x(1)}, {1, k.x(2)}}, 1, 2);   // x1 + x2 <= -1
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    ASSERT_EQ(s.rows.size(), 1u);
    const int x1 = s.std_vars_seen.at(1), x2 = s.std_vars_seen.at(2);
    EXPECT_EQ(s.rows.begin()->first, "1*x" + std::to_string(x1) + " + 1*x" + std::to_string(x2) + " = 0");
    const auto [row_var, code] = s.rows.begin()->second;
    EXPECT_EQ(row_var, 3);
    EXPECT_EQ(code, -1);
    // The row told is x1 + x2 - s = 0: the model keeps s at x1 + x2.
    ASSERT_EQ(s.model.count(row_var), 1u);
    EXPECT_EQ(s.model[row_var], s.model[x1] + s.model[x2]);
    EXPECT_TRUE(s.model[row_var] <= qorv::QNumber(-1));
    EXPECT_EQ(s.told[1].var, row_var);
    EXPECT_EQ(s.told[2].var, row_var);
    EXPECT_EQ(s.told[1].bound, "<3,0>");
    EXPECT_EQ(s.told[2].bound, "<-1,0>");
    EXPECT_TRUE(s.told[1].upper && s.told[2].upper);
}

TEST_F(Handler, RelaxationConflictAtLevelOne) {
    le({{1, k.x(1)}, {1, k.x(2)}}, 0, 1);     // x1 + x2 <= 0
    le({{-1, k.x(1)}, {-1, k.x(2)}}, 1, 2);   // x1 + x2 >= 1
    le({{1, k.x(3)}}, 0, 3);
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 1);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    std::sort(ineqs.begin(), ineqs.end());
    EXPECT_EQ(ineqs, (std::vector<int>{1, 2}));
    EXPECT_TRUE(eqs.empty());
    EXPECT_EQ(s.stats.eliminations, 0u);
}

// 2 x1 + 3 x2 + 1 = 0 leaves x2 = 2 a1 - 1 without tracking monome; the
// bounds x2 <= 4 and x2 >= 4 become a1 <= 2 and a1 >= 3, a conflict of the
// relaxation that rests on the equality all the same.
TEST_F(Handler, RelaxationConflictCarriesTheEqualitiesItRestsOn) {
    eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    le({{1, k.x(2)}}, -4, 3);
    le({{-1, k.x(2)}}, 4, 5);
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 1);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(eqs, (std::vector<int>{7}));
    std::sort(ineqs.begin(), ineqs.end());
    EXPECT_EQ(ineqs, (std::vector<int>{3, 5}));
}

TEST_F(Handler, LevelsAndIntegralModels) {
    // x1 = 1/2 over the rationals; the coefficients 2 and -2 offer no
    // elimination with a unit coefficient.
    le({{2, k.x(1)}}, -1, 1);
    le({{-2, k.x(1)}}, 1, 2);
    int level = 1;
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(s.stats.eliminations, 0u);
    level = 2;
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(s.stats.eliminations, 1u);
    EXPECT_EQ(s.stats.combinations, 0u);
    EXPECT_EQ(s.stats.elimination_conflicts, 0u);
    s.remove_inequality(2);
    s.remove_inequality(1);
    // An integral rational model ends the run without elimination.
    le({{1, k.x(1)}, {1, k.x(2)}}, -3, 3);
    le({{-1, k.x(1)}}, 1, 4);
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(s.stats.integral_models, 1u);
    EXPECT_EQ(s.stats.eliminations, 1u);
}

// x1 + x2 >= 1/2 and x1 - x2 <= 1/2 put the rational model on a vertex
// with halves; the same inequalities tightened by half their coefficient
// sums still have a rational point, and rounding it gives integral values
// that satisfy both (and a thin strip has no such point).
TEST_F(Handler, TheCubeTestRoundsToAnIntegralPoint) {
    le({{-2, k.x(1)}, {-2, k.x(2)}}, 1, 1);
    le({{2, k.x(1)}, {-2, k.x(2)}}, -1, 2);
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    ASSERT_TRUE(s.integral_model);
    EXPECT_EQ(s.stats.integral_models + s.stats.rounded_models, 1u);
    const mpq_class x1 = k.x(1)->value, x2 = k.x(2)->value;
    EXPECT_EQ(x1.get_den(), 1);
    EXPECT_EQ(x2.get_den(), 1);
    EXPECT_LE(-2 * x1 - 2 * x2 + 1, 0);
    EXPECT_LE(2 * x1 - 2 * x2 - 1, 0);
    s.remove_inequality(2);
    s.remove_inequality(1);
    le({{2, k.x(1)}}, -1, 3);  // x1 = 1/2
    le({{-2, k.x(1)}}, 1, 4);
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_FALSE(s.integral_model);
}

// 0 <= x1 - x2 <= 1/2 and x1 + x2 >= 1/2: the rational model is fractional
// and the strip too thin for the cube test, but branching on the
// relaxation reaches an integral point before any elimination.
TEST_F(Handler, SearchFindsAnIntegralPointInAThinStrip) {
    le({{2, k.x(1)}, {-2, k.x(2)}}, -1, 1);
    le({{-2, k.x(1)}, {2, k.x(2)}}, 0, 2);
    le({{-2, k.x(1)}, {-2, k.x(2)}}, 1, 3);
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_FALSE(s.integral_model);
    level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    ASSERT_TRUE(s.integral_model);
    EXPECT_EQ(s.stats.searched_models, 1u);
    EXPECT_EQ(s.stats.eliminations, 0u);
    const mpq_class x1 = k.x(1)->value, x2 = k.x(2)->value;
    EXPECT_EQ(x1.get_den(), 1);
    EXPECT_EQ(x2.get_den(), 1);
    EXPECT_LE(2 * x1 - 2 * x2 - 1, 0);
    EXPECT_LE(-2 * x1 + 2 * x2, 0);
    EXPECT_LE(-2 * x1 - 2 * x2 + 1, 0);
}

// A slab 4 <= -x1 - 3 x2 + 2 x3 <= 5 (too thin for the cube test) in a
// cone that is unbounded below in x2 and x3 and above in x1: the rational
// model is fractional (sevenths), and each split on its nearer side only
// moves the vertex one step further out along the cone. The search tries
// the other sides of its first splits and finds an integral point (such as
// x1 = 7, x2 = -10, x3 = -9) instead of spending its nodes on the one ray.
TEST_F(Handler, SearchTriesBothSidesOnAnUnboundedCone) {
    le({{3, k.x(1)}, {2, k.x(2)}, {1, k.x(3)}}, 6, 1);
    le({{1, k.x(1)}, {3, k.x(2)}, {-1, k.x(3)}}, -1, 2);
    le({{-1, k.x(1)}, {-3, k.x(2)}, {3, k.x(3)}}, 3, 3);
    le({{-1, k.x(1)}, {-3, k.x(2)}, {2, k.x(3)}}, -5, 4);
    le({{-1, k.x(1)}, {-2, k.x(2)}, {3, k.x(3)}}, 2, 5);
    le({{-1, k.x(1)}, {-2, k.x(2)}, {2, k.x(3)}}, 4, 6);
    le({{1, k.x(1)}, {3, k.x(2)}, {-2, k.x(3)}}, 4, 7);
    le({{-1, k.x(1)}}, 7, 8);  // x1 >= 7
    le({{1, k.x(3)}}, 8, 9);   // x3 <= -8
    le({{1, k.x(2)}}, 10, 10); // x2 <= -10
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    ASSERT_TRUE(s.integral_model);
    EXPECT_EQ(s.stats.searched_models, 1u);
    EXPECT_EQ(s.stats.eliminations, 0u);
    const mpq_class x1 = k.x(1)->value, x2 = k.x(2)->value, x3 = k.x(3)->value;
    EXPECT_EQ(x1.get_den(), 1);
    EXPECT_EQ(x2.get_den(), 1);
    EXPECT_EQ(x3.get_den(), 1);
    EXPECT_LE(3 * x1 + 2 * x2 + x3 + 6, 0);
    EXPECT_LE(x1 + 3 * x2 - x3 - 1, 0);
    EXPECT_LE(-x1 - 3 * x2 + 3 * x3 + 3, 0);
    EXPECT_LE(-x1 - 3 * x2 + 2 * x3 - 5, 0);
    EXPECT_LE(-x1 - 2 * x2 + 3 * x3 + 2, 0);
    EXPECT_LE(-x1 - 2 * x2 + 2 * x3 + 4, 0);
    EXPECT_LE(x1 + 3 * x2 - 2 * x3 + 4, 0);
    EXPECT_LE(-x1 + 7, 0);
    EXPECT_LE(x3 + 8, 0);
    EXPECT_LE(x2 + 10, 0);
}

// x1 - 2 x2 <= 0 and -x1 + 2 x3 + 1 <= 0 combine into -x2 + x3 + 1 <= 0
// (after dividing by 2 and rounding), which is asserted; with
// 2 x2 - 2 x3 - 1 <= 0 (x2 - x3 <= 1/2) it contradicts the relaxation.
TEST_F(Handler, EliminationDerivesTightenedInequalities) {
    le({{1, k.x(1)}, {-2, k.x(2)}}, 0, 1);
    le({{-1, k.x(1)}, {2, k.x(3)}}, 1, 2);
    le({{2, k.x(4)}}, -1, 3);  // x4 = 1/2 keeps the rational model fractional
    le({{-2, k.x(4)}}, 1, 4);
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(s.stats.eliminations, 1u);
    const int base = s.last_max_told_id + 1;
    EXPECT_EQ(base, 5);
    // The inputs (at most 3 integer monomes each) are asserted again from
    // base on, then the derived inequality: ids without a gap.
    std::vector<int> derived_ids;
    // (Bounds of the integral-point search, from 1 << 30 on, are left out.)
    for (const auto& [id, bound] : s.told)
        if (id >= base && id < (1 << 30)) derived_ids.push_back(id);
    ASSERT_GE(derived_ids.size(), 5u);
    for (size_t i = 0; i < derived_ids.size(); i++) EXPECT_EQ(derived_ids[i], base + (int)i);
    const std::string row = "-1*x" + std::to_string(s.std_vars_seen.at(2)) + " + 1*x" + std::to_string(s.std_vars_seen.at(3)) + " = 0";
    const std::string reversed = "1*x" + std::to_string(s.std_vars_seen.at(3)) + " + -1*x" + std::to_string(s.std_vars_seen.at(2)) + " = 0";
    ASSERT_TRUE(s.rows.count(row) || s.rows.count(reversed)) << "no row -x2 + x3";
    const int row_var = s.rows.count(row) ? s.rows[row].first : s.rows[reversed].first;
    EXPECT_EQ(s.told[base + 4].var, row_var);
    EXPECT_TRUE(s.told[base + 4].upper);
    EXPECT_EQ(s.told[base + 4].bound, "<-1,0>");

    le({{2, k.x(2)}, {-2, k.x(3)}}, -1, 10);
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 2);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    std::sort(ineqs.begin(), ineqs.end());
    EXPECT_EQ(ineqs, (std::vector<int>{1, 2, 10}));
    EXPECT_TRUE(eqs.empty());
    EXPECT_EQ(s.stats.elimination_conflicts, 1u);
}

// Of the combinations that go on to the next pass, one per integer part
// stays: the largest constant (the strongest), the oldest among equals.
TEST(LaElimination, RedundantCombinations) {
    IhKit k;
    const Terms parts[2] = {{{1, k.x(1)}, {1, k.x(2)}, {1, k.x(3)}, {1, k.x(4)}},
                            {{1, k.x(1)}, {1, k.x(2)}, {1, k.x(3)}, {-1, k.x(4)}}};
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> combinations;  // (part, constant), oldest first
        std::vector<bool> dropped;
    };
    const std::vector<Case> cases = {
        {"the older, weaker one goes", {{0, -3}, {0, -1}}, {true, false}},
        {"the newer, weaker one goes", {{0, -1}, {0, -3}}, {false, true}},
        {"of equal ones the newer goes", {{0, 2}, {0, 2}}, {false, true}},
        {"other parts stay", {{0, 2}, {1, 5}}, {false, false}},
        {"one per part", {{0, 1}, {1, 1}, {0, 4}, {1, 0}, {0, 4}}, {true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<IhPolynome>> list;
        for (const auto& [part, constant] : c.combinations) {
            Terms terms = parts[part];
            terms.emplace_back(1, k.z((unsigned)list.size() + 1));  // tracking monomes differ
            list.emplace_back(IhKit::poly(terms, constant));
        }
        size_t steps = 0;
        EXPECT_EQ(redundant_combinations(list, [&] { steps++; }), c.dropped) << c.name;
        EXPECT_EQ(steps, list.size()) << c.name;
    }
}

// x1 + ... + x5 <= 0 with x5 >= 2 and with x5 >= 5 gives x1 + ... + x4 + 2
// and + 5: four wide, not asserted, they go on to pass 2, where only the
// stronger is left (the combining trace shows a working set of 1). x6 = 1/2
// keeps the rational model fractional.
TEST_F(Handler, EliminationKeepsTheStrongestOfEqualParts) {
    le({{1, k.x(1)}, {1, k.x(2)}, {1, k.x(3)}, {1, k.x(4)}, {1, k.x(5)}}, 0, 1);
    le({{-1, k.x(5)}}, 2, 2);
    le({{-1, k.x(5)}}, 5, 3);
    le({{2, k.x(6)}}, -1, 4);
    le({{-2, k.x(6)}}, 1, 5);
    s.handler_verbose = 1;
    int level = 2;
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.stats.eliminations, 1u);
    EXPECT_NE(out.find("Combining Constraints....:      1 /      4 /  2"), std::string::npos) << out;
    EXPECT_EQ(out.find("Combining Constraints....:      2 /      4 /  2"), std::string::npos) << out;
    EXPECT_NE(out.find("SAT (     0 /   2 )"), std::string::npos) << out;
}

TEST_F(Handler, VerboseRunPrintsItsProgress) {
    le({{1, k.x(1)}, {-2, k.x(2)}}, 0, 1);
    le({{-1, k.x(1)}, {2, k.x(3)}}, 1, 2);
    le({{2, k.x(2)}, {-2, k.x(3)}}, -1, 3);
    s.handler_verbose = 1;
    int level = 2;
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("EU: Trivial Inequalities Filtering...........: Removed = 0 of 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\rEU: Performing FME. Combining Constraints....:"), std::string::npos) << out;
    EXPECT_NE(out.find("\rEU: FME perfomed.............................: UNS ("), std::string::npos) << out;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
