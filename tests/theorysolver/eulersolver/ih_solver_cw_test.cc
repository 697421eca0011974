// The inequality handler over the constraint simplex: the pipeline and its
// filters, the elimination and the branch and cut, each on small systems
// whose answer, conflict or point is known; the mended faults (tags of
// derived constraints, the choice at the largest draw, a failing point
// check, the values left by a consistent answer).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ih_store.h"
#include "theorysolver/eulersolver/integer_handler/ih_elimination.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

using Handler = StoreOf<IhSolverCW>;
using CwHandler = Handler;

std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Starts a run by hand: copies made, nothing filtered, a fresh simplex.
void start_run(IhSolverCW& s) {
    ASSERT_TRUE(s.substitute_inequalities());
    s.filtered_out.assign(s.substituted_inequalities.size(), false);
    s.cw_solver = new ClSimplexSolver();
    s.cw_solver->explanations_on = true;
}

std::set<const ClConstraint*> held(const IhSolverCW& s) {
    std::set<const ClConstraint*> out;
    for (const auto& [c, marker] : s.cw_solver->MarkerOf()) out.insert(c);
    return out;
}

// Every active inequality holds at the variables' values (after the
// substitutions).
void expect_model(Handler& h) {
    h.s._store_solution();
    for (uint32_t id : h.s.ineq_stack) {
        IhPolynome* p = h.s.inequalities[id]->poly;
        p->for_each([](const IhMonome& m) { EXPECT_EQ(mpz_cmp_ui(m.var->value.get_den_mpz_t(), 1), 0); });
        EXPECT_LE(sgn(p->evaluate()), 0) << "inequality " << id << " violated";
    }
}

// ---- the pipeline ----------------------------------------------------------------------

TEST_F(CwHandler, TriviallyFilteredMakesNoSimplex) {
    int level = 2;
    EXPECT_EQ(s.solve(level, 0, 0), 1);  // empty stack
    le({}, -2, 1);                       // -2 <= 0
    k.x(1)->value = 7;
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(s.stats.runs, 0u);
    EXPECT_EQ(k.x(1)->value, 7);  // nothing stored
}

TEST_F(CwHandler, RelaxationConflictAtTranslation) {
    le({{1, k.x(1)}}, 1, 4);   // x1 + 1 <= 0
    le({{-1, k.x(1)}}, 0, 5);  // -x1 <= 0
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 1);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(sorted(ineqs), (std::vector<int>{4, 5}));
    EXPECT_TRUE(eqs.empty());
    EXPECT_EQ(s.stats.relaxation_conflicts, 1u);
}

// 2 x1 + 3 x2 + 1 = 0 leaves x2 = 2 a1 - 1 without tracking monome: the
// relaxation conflict of the bounds on x2 still names the equality.
TEST_F(CwHandler, RelaxationConflictCarriesTheEqualities) {
    eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    le({{1, k.x(2)}}, -4, 3);
    le({{-1, k.x(2)}}, 4, 5);
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(eqs, (std::vector<int>{7}));
    EXPECT_EQ(sorted(ineqs), (std::vector<int>{3, 5}));
}

TEST_F(CwHandler, LevelOneStoresZeros) {
    le({{-1, k.x(1)}, {1, k.x(2)}}, 3, 1);  // x1 - x2 >= 3
    le({{-1, k.x(2)}}, 5, 2);               // x2 >= 5
    k.x(1)->value = 11;
    k.x(2)->value = 12;
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(k.x(1)->value, 0);
    EXPECT_EQ(k.x(2)->value, 0);
}

struct RealFilterCase {
    int c5, c6, c7;  // constants of x1 + x2 + c5, x1 + c6, x2 + c7 (all <= 0)
    bool filtered;
};

TEST_F(CwHandler, RealRelaxationFilter) {
    unsigned base = 0;
    for (const RealFilterCase& t : {RealFilterCase{0, 1, 1, true}, RealFilterCase{-2, -1, -1, false}}) {
        le({{1, k.x(1)}, {1, k.x(2)}}, t.c5, base + 5);
        le({{1, k.x(1)}}, t.c6, base + 6);
        le({{1, k.x(2)}}, t.c7, base + 7);
        start_run(s);
        ASSERT_TRUE(s._Translate_Constraints());
        std::vector<int> order;
        for (const ClConstraint* c : s.cw_constraints) order.push_back(c->id - (int)base);
        EXPECT_EQ(order, (std::vector<int>{7, 6, 5}));
        EXPECT_EQ(s._Real_Relaxation_Filtering(), t.filtered ? 1 : 0);
        EXPECT_EQ(s.filtered_out[base + 5], t.filtered);
        EXPECT_FALSE(s.filtered_out[base + 6] || s.filtered_out[base + 7]);  // bounds are never tried
        EXPECT_EQ(held(s).size(), t.filtered ? 2u : 3u);
        s._CW_Clear();
        s._Clear_Inequalities_Handler();
        TearDown();
        base += 10;
    }
}

TEST_F(CwHandler, PureVariableFilterRounds) {
    le({{1, k.x(1)}, {1, k.x(2)}}, -3, 1);  // x1 + x2 - 3 <= 0
    le({{-1, k.x(2)}}, 0, 2);               // -x2 <= 0
    start_run(s);
    ASSERT_TRUE(s._Translate_Constraints());
    EXPECT_EQ(s._Pure_Variable_Filtering(), 1);
    EXPECT_TRUE(s.filtered_out[1]);
    EXPECT_EQ(s._Pure_Variable_Filtering(), 1);
    EXPECT_TRUE(s.filtered_out[2]);
    EXPECT_EQ(s._Pure_Variable_Filtering(), 0);
    EXPECT_TRUE(held(s).empty());
    s._Clear_Inequalities_Handler();
    // The whole handler answers at the pure filter, with values that hold.
    int level = 2;
    k.x(1)->value = 40;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(k.x(2)->value, 0);
    EXPECT_EQ(k.x(1)->value, 3);
    expect_model(*this);
}

// 2x + 2y <= -1 is x + y + 1 <= 0 over the integers; the pure filter
// decides it, and the values must satisfy it.
TEST_F(CwHandler, PureFilteredAnswerLeavesAModel) {
    IhConstraint* c = make({{2, k.x(1)}, {2, k.x(2)}}, 1, IH_REL_LEQ, 1);
    c->poly->normalize();
    c->tighten();
    ASSERT_EQ(s.add_constraint(c), 0);
    le({{1, k.x(3)}, {-1, k.x(1)}}, 2, 2);  // x3 - x1 + 2 <= 0
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    expect_model(*this);
}

TEST_F(CwHandler, PrintVariables) {
    testing::internal::CaptureStdout();
    s.print_CW_variables();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: No variables to print\n\n");
    s._CW_get_var(k.x(2));
    s._CW_get_var(k.a(1));
    testing::internal::CaptureStdout();
    s.print_CW_variables();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: CW Variable list\n[x2:0] [a1:0] \n");
    s.cw_solver = new ClSimplexSolver();  // so that the handles are released
    s._Clear_Inequalities_Handler();
}

// ---- elimination --------------------------------------------------------------------------

TEST(CwElimination, PivotAndWeakness) {
    IhKit k;
    struct PivotCase {
        int cp, cq;
        bool pivot;
    };
    for (const PivotCase& t : {PivotCase{1, -3, true}, PivotCase{-3, 1, true}, PivotCase{2, -3, false},
                               PivotCase{1, 3, false}, PivotCase{-1, -1, false}}) {
        std::unique_ptr<IhPolynome> p(IhKit::poly({{t.cp, k.x(1)}, {1, k.x(2)}}));
        std::unique_ptr<IhPolynome> q(IhKit::poly({{t.cq, k.x(1)}, {1, k.x(3)}}));
        EXPECT_EQ(elimination_pivot(p.get(), q.get()), t.pivot ? k.x(1) : nullptr) << t.cp << " " << t.cq;
    }
    std::unique_ptr<IhPolynome> tracked(IhKit::poly({{1, k.z(4)}, {-1, k.x(1)}}));
    std::unique_ptr<IhPolynome> other(IhKit::poly({{-1, k.z(4)}, {1, k.x(1)}}));
    EXPECT_EQ(elimination_pivot(tracked.get(), other.get()), k.x(1));  // tracking monomes never pivot
    struct WeakCase {
        int c1, c2, constant;
        bool weak;
    };
    for (const WeakCase& t : {WeakCase{1, 1, -5, true}, WeakCase{2, 1, -1, false}, WeakCase{1, 1, 5, false},
                              WeakCase{5, 1, -5, false}}) {
        std::unique_ptr<IhPolynome> d(IhKit::poly({{t.c1, k.x(1)}, {t.c2, k.x(2)}, {9, k.z(3)}}, t.constant));
        EXPECT_EQ(elimination_is_weak(d.get()), t.weak) << t.c1 << " " << t.c2 << " " << t.constant;
    }
}

TEST_F(CwHandler, EliminationWithNothingToCombine) {
    s.handler_verbose = 1;
    le({}, -1, 1);
    start_run(s);
    s.filtered_out[1] = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s._FME());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\rEU: FME perfomed.............................: SAT (     0 /   0 )         \n");
    s._Clear_Inequalities_Handler();
}

// x1 - x2 <= 0 (1) and -3 x1 + 3 x3 + 1 <= 0 (2) combine over x1 (pivots
// 1 and -3) into -x2 + x3 + 1 <= 0 after rounding, which contradicts
// 3 x2 - 3 x3 - 1 <= 0 (7) while the three are feasible over the reals.
// With 2 x1 - 2 x2 in (1) no pivot qualifies.
TEST_F(CwHandler, EliminationConflictThroughADerivedConstraint) {
    unsigned base = 0;
    for (int a : {1, 2}) {
        le({{a, k.x(1)}, {-a, k.x(2)}}, 0, base + 1);
        le({{-3, k.x(1)}, {3, k.x(3)}}, 1, base + 2);
        le({{3, k.x(2)}, {-3, k.x(3)}}, -1, base + 7);
        start_run(s);
        ASSERT_TRUE(s._Translate_Constraints());
        const std::set<const ClConstraint*> before = held(s);
        const bool found = !s._FME();
        EXPECT_EQ(held(s), before);  // the simplex holds what it held
        EXPECT_EQ(found, a == 1);
        if (found) {
            EXPECT_EQ(sorted(s.ineq_conflict), (std::vector<int>{1, 2, 7}));
            EXPECT_TRUE(s.eq_conflict.empty());
        }
        s._Clear_Inequalities_Handler();
        TearDown();
        base += 10;
    }
}

// Constraint ids are literal codes plus one, so inequality ids pass 10000
// with 5000 SAT variables; derived tags must not be read as inequalities.
TEST_F(CwHandler, DerivedTagsStayApartFromLargeInequalityIds) {
    le({{1, k.x(1)}, {-1, k.x(2)}}, 0, 10001);
    le({{-3, k.x(1)}, {3, k.x(3)}}, 1, 10002);
    le({{3, k.x(2)}, {-3, k.x(3)}}, -1, 10007);
    start_run(s);
    ASSERT_TRUE(s._Translate_Constraints());
    EXPECT_GT(s.derived_tag_base(), 10007);
    ASSERT_FALSE(s._FME());
    EXPECT_EQ(sorted(s.ineq_conflict), (std::vector<int>{10001, 10002, 10007}));
    s._Clear_Inequalities_Handler();
}

// x1 + ... + x5 <= 0 with x5 >= 2 and with x5 >= 5 gives x1 + ... + x4 + 2
// and + 5 (each twice): four wide, so they go on to pass 2, where only the
// tightest is left (the combining trace shows a working set of 1).
TEST_F(CwHandler, RedundancyKeepsTheTightest) {
    s.handler_verbose = 1;
    le({{1, k.x(1)}, {1, k.x(2)}, {1, k.x(3)}, {1, k.x(4)}, {1, k.x(5)}}, 0, 1);
    le({{-1, k.x(5)}}, 2, 2);
    le({{-1, k.x(5)}}, 5, 3);
    start_run(s);
    ASSERT_TRUE(s._Translate_Constraints());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s._FME());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Combining Constraints....:      1 /      2 /  2"), std::string::npos) << out;
    EXPECT_EQ(out.find("Combining Constraints....:      2 /      2 /  2"), std::string::npos) << out;
    EXPECT_NE(out.find("SAT (     0 /   2 )"), std::string::npos) << out;
    s._Clear_Inequalities_Handler();
}

// ---- branch and cut ---------------------------------------------------------------------

struct BranchCase {
    int coeff, constant;  // coeff x1 + constant <= 0
    int point;            // the integer point found
};

TEST_F(CwHandler, BranchOrderAndPoints) {
    // x1 <= 5/2 gets x1 <= 2 first; x1 >= 5/2 refuses it and gets x1 >= 3;
    // x1 <= -1/2 gets x1 <= -1; x1 >= -1/2 gets x1 >= 0.
    unsigned id = 1;
    for (const BranchCase& t : {BranchCase{2, -5, 2}, BranchCase{-2, 5, 3}, BranchCase{2, 1, -1},
                                BranchCase{-2, -1, 0}}) {
        le({{t.coeff, k.x(1)}}, t.constant, id);
        start_run(s);
        ASSERT_TRUE(s._Translate_Constraints());
        const std::set<const ClConstraint*> before = held(s);
        std::vector<bool> used(s.inequalities.size(), false);
        int budget = 0;
        ASSERT_EQ(s._CW_Branch_and_Cut(budget, true, used), 1);
        EXPECT_EQ(k.x(1)->value, t.point);
        EXPECT_EQ(used[id], t.coeff < 0) << "a refused upper bound names the inequality";
        EXPECT_EQ(held(s), before);
        EXPECT_EQ(budget, 0);
        s._Clear_Inequalities_Handler();
        TearDown();
        id++;
    }
}

TEST_F(CwHandler, BranchIntegralAtOnce) {
    le({{1, k.x(1)}}, -4, 1);
    start_run(s);
    ASSERT_TRUE(s._Translate_Constraints());
    s.handler_verbose = 1;
    std::vector<bool> used(s.inequalities.size(), false);
    int budget = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s._CW_Branch_and_Cut(budget, true, used), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Nodes explored...........:     0"), std::string::npos) << out;
    EXPECT_EQ(budget, 5);
    s._Clear_Inequalities_Handler();
}

TEST_F(CwHandler, BranchBothRootBoundsRefused) {
    le({{2, k.x(1)}}, -1, 1);  // 2 x1 = 1
    le({{-2, k.x(1)}}, 1, 2);
    start_run(s);
    ASSERT_TRUE(s._Translate_Constraints());
    const std::set<const ClConstraint*> before = held(s);
    std::vector<bool> used(s.inequalities.size(), false);
    int budget = 0;
    EXPECT_EQ(s._CW_Branch_and_Cut(budget, true, used), 0);
    EXPECT_EQ(budget, 2);
    EXPECT_TRUE(used[1] && used[2]);
    EXPECT_EQ(held(s), before);
    s._Clear_Inequalities_Handler();
}

// 2 x1 - 2 x2 = 1 has no integer point and no bound: the search only ends
// by its budget.
TEST_F(CwHandler, BranchBudget) {
    le({{2, k.x(1)}, {-2, k.x(2)}}, -1, 1);
    le({{-2, k.x(1)}, {2, k.x(2)}}, 1, 2);
    start_run(s);
    ASSERT_TRUE(s._Translate_Constraints());
    const std::set<const ClConstraint*> before = held(s);
    std::vector<bool> used(s.inequalities.size(), false);
    int budget = 50;
    EXPECT_EQ(s._CW_Branch_and_Cut(budget, true, used), 2);
    EXPECT_EQ(budget, 50);
    EXPECT_EQ(held(s), before);
    s._Clear_Inequalities_Handler();
}

TEST(CwChoice, LargestDrawPicksTheLastCandidate) {
    EXPECT_EQ(IhSolverCW::real_var_position(2147483647L, 3), 2u);
    EXPECT_EQ(IhSolverCW::real_var_position(0, 3), 0u);
    EXPECT_EQ(IhSolverCW::real_var_position(2147483646L, 3), 2u);
    EXPECT_EQ(IhSolverCW::real_var_position(1073741823L, 2), 0u);
    EXPECT_EQ(IhSolverCW::real_var_position(1073741824L, 2), 1u);
}

// A point that fails the check (here an unfiltered constraint the simplex
// does not hold) takes its bound back and leaves the search undecided
// instead of treating the branch as refused.
TEST_F(CwHandler, FailedPointCheckEndsUndecided) {
    le({{-2, k.x(1)}}, 5, 1);  // x1 >= 5/2
    le({{1, k.x(1)}}, 0, 2);   // x1 <= 0, kept out of the simplex
    ASSERT_TRUE(s.substitute_inequalities());
    s.filtered_out.assign(s.substituted_inequalities.size(), false);
    s.cw_solver = new ClSimplexSolver();
    s.cw_solver->explanations_on = true;
    ClConstraint *le1 = nullptr, *le2 = nullptr;
    s._Translate_Constraint(s.substituted_inequalities[1]->poly, &le1);
    s._Translate_Constraint(s.substituted_inequalities[2]->poly, &le2);
    le1->id = 1;
    le2->id = 2;
    s.cw_constraints = {le1, le2};
    ExCLRequiredFailureWithExplanation failure;
    ASSERT_FALSE(s._CW_Add_Constraint(le1, failure));
    const std::set<const ClConstraint*> before = held(s);
    std::vector<bool> used(s.inequalities.size(), false);
    int budget = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(s._CW_Branch_and_Cut(budget, true, used), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CASSOWARY ERROR: Constraint "), std::string::npos);
    EXPECT_EQ(held(s), before);
    s.filtered_out[2] = true;  // not in the simplex
    s._CW_Clear();
    s._Clear_Inequalities_Handler();
}

// ---- the handler's integer answers --------------------------------------------------------

// x1 - 2 x2 = 0 in inequalities, with 1 <= x1 <= 1: even x1 cannot be 1.
// The real relaxation holds (x2 = 1/2), the pure filter finds nothing, the
// elimination or the branch and cut must find the conflict.
TEST_F(CwHandler, IntegerConflictNamesOnlyWhatItUses) {
    le({{1, k.x(1)}, {-2, k.x(2)}}, 0, 1);
    le({{-1, k.x(1)}, {2, k.x(2)}}, 0, 2);
    le({{1, k.x(1)}}, -1, 3);
    le({{-1, k.x(1)}}, 1, 4);
    le({{1, k.x(5)}, {1, k.x(6)}}, -9, 5);  // unrelated
    le({{-1, k.x(5)}, {1, k.x(6)}}, -9, 6);
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 2);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    for (int id : ineqs) EXPECT_LE(id, 4);
    EXPECT_FALSE(ineqs.empty());
}

TEST_F(CwHandler, BranchAndCutModelHolds) {
    le({{2, k.x(1)}, {3, k.x(2)}}, -7, 1);   // 2 x1 + 3 x2 <= 7
    le({{-2, k.x(1)}, {-3, k.x(2)}}, 6, 2);  // 2 x1 + 3 x2 >= 6
    le({{-1, k.x(1)}, {1, k.x(2)}}, 0, 3);   // x2 <= x1
    le({{1, k.x(1)}, {-1, k.x(2)}}, -2, 4);  // x1 - x2 <= 2
    eq({{1, k.x(3)}, {-1, k.x(1)}, {-1, k.x(2)}}, 0, 5);
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    expect_model(*this);
    EXPECT_EQ(k.x(3)->value, k.x(1)->value + k.x(2)->value);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
