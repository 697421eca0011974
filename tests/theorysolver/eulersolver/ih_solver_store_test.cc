// The integer solver's constraint store: adding and removing constraints,
// Euler reduction with its substitutions and their sources, substitution
// into inequalities with tightening, the recorded dependencies of reduced
// and substituted copies, and the equality and substitution stages of a
// check with their conflicts.
#include <gtest/gtest.h>

#include "ih_kit.h"
#include "ih_store.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

mpq_class q(const char* text) { return mpq_class(text); }

using Store = StoreOf<IhSolver>;

TEST_F(Store, EqualitySevenAndInequalityNine) {
    IhConstraint* e7 = eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    EXPECT_EQ(full_text(*e7->poly), "2*x1 3*x2 1*z7 | 1");
    ASSERT_TRUE(s.do_euler_reduction(0));
    EXPECT_EQ(subst(1), "-1*x2 -1*a1 -1/2*z7 | 0");
    EXPECT_EQ(subst(2), "2*a1 | -1");
    EXPECT_EQ(s.std_subst_source[1], 7);
    EXPECT_EQ(s.std_subst_source[2], 7);
    EXPECT_EQ(s.subst_order, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(s.aux_counter, 1u);
    ASSERT_EQ(s.aux_vars.size(), 2u);
    EXPECT_EQ(s.aux_vars[1]->id, 1u);
    EXPECT_EQ(s.aux_vars[1]->type, IH_VAR_AUXILIARY);

    le({{1, k.x(1)}, {1, k.x(2)}}, 0, 9);
    ASSERT_TRUE(s.substitute_inequalities());
    EXPECT_EQ(copy(9), "-1*a1 -1/2*z7 | 0");
    EXPECT_EQ(text(*s.substituted_inequalities[9]), "-1*a1 <= 0");
}

TEST_F(Store, EqualityVerdicts) {
    struct Case {
        Terms terms;
        mpq_class constant;
        bool consistent;
    };
    const std::vector<Case> cases = {
        {{{1, k.x(1)}, {1, k.x(2)}}, q("1/2"), false},  // 2x1 + 2x2 + 1 = 0 normalised
        {{}, 0, true},
        {{}, 3, false},
        {{{6, k.x(1)}, {9, k.x(2)}}, 4, false},  // gcd 3 does not divide 4
        {{{6, k.x(1)}, {9, k.x(2)}}, 3, true},
    };
    unsigned id = 1;
    for (const Case& c : cases) {
        IhSolver fresh(0);
        std::unique_ptr<IhConstraint> e(IhKit::constraint(c.terms, c.constant, IH_REL_EQ, id++));
        if (e->poly->integer_count() != 0) e->poly->normalize();
        fresh.add_constraint(e.get());
        EXPECT_EQ(fresh.do_euler_reduction(0), c.consistent) << full_text(*e->poly);
        if (!c.consistent) {
            EXPECT_TRUE(fresh.subst_order.empty());
        }
        fresh.remove_equality((int)e->id);
    }
}

TEST_F(Store, EqualityInconsistentAfterSubstitution) {
    eq({{1, k.x(1)}, {-2, k.x(2)}}, 0, 1);
    eq({{1, k.x(1)}}, -1, 2);
    ASSERT_TRUE(s.do_euler_reduction(0));
    EXPECT_EQ(subst(1), "2*x2 -1*z1 | 0");
    EXPECT_FALSE(s.do_euler_reduction(1));
    EXPECT_EQ(full_text(*s.reduced_equalities[2]->poly), "1*x2 1/2*z2 -1/2*z1 | -1/2");
    // The verdict stands at the next check.
    EXPECT_FALSE(s.do_euler_reduction(1));
    int level = 2;
    EXPECT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 0);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(eqs, (std::vector<int>{2, 1}));
    EXPECT_TRUE(ineqs.empty());
}

TEST_F(Store, ConstantEqualityAfterSubstitution) {
    eq({{1, k.x(1)}, {-1, k.x(2)}}, 0, 1);
    eq({{2, k.x(1)}, {-2, k.x(2)}}, 0, 2);
    eq({{1, k.x(1)}, {-1, k.x(2)}}, 3, 3);
    testing::internal::CaptureStdout();
    s.verbose = 1;
    EXPECT_TRUE(s.do_euler_reduction(0));
    const size_t substitutions = s.subst_order.size();
    EXPECT_TRUE(s.do_euler_reduction(1));
    EXPECT_EQ(s.subst_order.size(), substitutions);
    EXPECT_FALSE(s.do_euler_reduction(2));
    s.verbose = 0;
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.find(" is inconsistent !"), std::string::npos) << trace;
    EXPECT_NE(trace.find("EU: Adding substitution x1 --> 1*x2"), std::string::npos) << trace;
}

TEST_F(Store, ReAddingAnIdKeepsItsTrackingMonome) {
    IhConstraint* e = eq({{1, k.x(1)}, {1, k.x(2)}}, 0, 4);
    IhConstraint* i = le({{1, k.x(3)}}, -2, 6);
    ASSERT_TRUE(s.do_euler_reduction(0));
    s.remove_inequality(6);
    s.remove_equality(4);
    EXPECT_FALSE(s.is_present(4));
    EXPECT_EQ(s.add_constraint(e), 1);
    EXPECT_EQ(s.add_constraint(i), 1);
    EXPECT_TRUE(s.is_present(4));
    EXPECT_EQ(s.eq_stack, (std::vector<uint32_t>{4}));
    EXPECT_EQ(full_text(*e->poly), "1*x1 1*x2 1*z4 | 0");
}

TEST_F(Store, RemovalUndoesExactlyWhatDependsOnTheEquality) {
    eq({{1, k.x(1)}, {-1, k.x(2)}}, 0, 1);  // x1 := x2 - z1
    eq({{1, k.x(3)}, {-1, k.x(4)}}, 0, 2);  // x3 := x4 - z2
    le({{1, k.x(1)}}, -5, 10);
    le({{1, k.x(3)}}, -5, 11);
    le({{1, k.x(5)}}, -5, 12);
    ASSERT_TRUE(s.do_euler_reduction(0));
    ASSERT_TRUE(s.do_euler_reduction(1));
    ASSERT_TRUE(s.substitute_inequalities());
    IhConstraint* untouched10 = s.substituted_inequalities[10];
    IhConstraint* untouched12 = s.substituted_inequalities[12];
    // Take the inequalities off the top first, as the front end would
    // when they came last; then put them back and remove equality 2.
    s.remove_inequality(12);
    s.remove_inequality(11);
    s.remove_inequality(10);
    for (unsigned id : {10u, 11u, 12u}) EXPECT_EQ(s.substituted_inequalities[id], nullptr);
    for (unsigned id : {10u, 11u, 12u}) s.add_constraint(s.inequalities[id]);
    ASSERT_TRUE(s.substitute_inequalities());
    untouched10 = s.substituted_inequalities[10];
    untouched12 = s.substituted_inequalities[12];
    s.remove_equality(2);
    EXPECT_EQ(s.subst_order, (std::vector<int32_t>{1}));
    EXPECT_EQ(s.std_substitutions[3], nullptr);
    EXPECT_NE(s.std_substitutions[1], nullptr);
    EXPECT_EQ(s.substituted_inequalities[11], nullptr);
    EXPECT_EQ(s.substituted_inequalities[10], untouched10);
    EXPECT_EQ(s.substituted_inequalities[12], untouched12);
    ASSERT_TRUE(s.substitute_inequalities());
    EXPECT_EQ(copy(11), "1*x3 | -5");
    // Never reduced: only popped.
    eq({{1, k.x(6)}}, -1, 3);
    s.remove_equality(3);
    EXPECT_FALSE(s.is_present(3));
    EXPECT_EQ(s.subst_order, (std::vector<int32_t>{1}));
}

TEST_F(Store, InequalityWithoutIntegerVariables) {
    eq({{1, k.x(1)}, {-1, k.x(2)}}, 0, 1);
    le({{1, k.x(1)}, {-1, k.x(2)}}, 0, 5);  // becomes -z1 <= 0: holds
    le({{1, k.x(1)}, {-1, k.x(2)}}, 1, 6);  // becomes 1 - z1 <= 0: false
    le({{1, k.x(3)}}, 0, 7);
    ASSERT_TRUE(s.do_euler_reduction(0));
    EXPECT_FALSE(s.substitute_inequalities());
    EXPECT_EQ(s.ineq_conflict, (std::vector<int32_t>{6}));
    EXPECT_EQ(s.substituted_inequalities[7], nullptr);  // not looked at
    int level = 0;
    EXPECT_EQ(s.solve(level, 0, 0), 0);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(eqs, (std::vector<int>{1}));
    EXPECT_EQ(ineqs, (std::vector<int>{6}));
}

// A constraint that reads constant <= 0 from the start is decided by its
// constant, though no substitution ever touches it.
TEST_F(Store, ConstantInequalityIsDecidedWithoutSubstitutions) {
    le({}, 1, 3);
    int level = 0;
    EXPECT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(s.ineq_conflict, (std::vector<int32_t>{3}));
    s.remove_inequality(3);
    le({}, -1, 4);
    EXPECT_EQ(s.solve(level, 0, 0), 1);
}

TEST_F(Store, SubstitutionIsIncremental) {
    eq({{1, k.x(1)}, {-2, k.x(2)}}, 0, 1);  // x1 := 2 x2 - z1
    le({{1, k.x(1)}, {1, k.x(3)}}, 0, 8);
    ASSERT_TRUE(s.do_euler_reduction(0));
    ASSERT_TRUE(s.substitute_inequalities());
    IhConstraint* c8 = s.substituted_inequalities[8];
    const std::string before = copy(8);
    EXPECT_EQ(before, "1*x3 2*x2 -1*z1 | 0");
    ASSERT_TRUE(s.substitute_inequalities());
    EXPECT_EQ(s.substituted_inequalities[8], c8);
    EXPECT_EQ(copy(8), before);
    eq({{1, k.x(3)}, {1, k.x(2)}}, 1, 2);  // x3 := -x2 - 1 - z2
    ASSERT_TRUE(s.do_euler_reduction(1));
    ASSERT_TRUE(s.substitute_inequalities());
    EXPECT_EQ(s.substituted_inequalities[8], c8);
    EXPECT_EQ(copy(8), "1*x2 -1*z1 -1*z2 | -1");
    EXPECT_EQ(c8->subst_deps, (std::vector<int>{1, 2}));
}

// 2 x1 + 3 x2 + 1 = 0 (id 7) gives x2 := 2 a1 - 1 without z7; whatever
// receives that substitution depends on 7 all the same.
struct Decisions : Store {
    void pair_of_bounds() {
        le({{1, k.x(2)}}, -4, 3);  // x2 <= 4
        le({{-1, k.x(2)}}, 4, 5);  // x2 >= 4
        eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    }
};

TEST_F(Decisions, BoundsOnX2DependOnEqualitySeven) {
    pair_of_bounds();
    int level = 0;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(copy(3), "1*a1 | -2");
    EXPECT_EQ(copy(5), "-1*a1 | 3");
    for (unsigned id : {3u, 5u}) EXPECT_EQ(s.substituted_inequalities[id]->subst_deps, (std::vector<int>{7}));
    // A handler that finds a1 <= 2, a1 >= 3 explains it with equality 7.
    s.ineq_conflict = {3, 5};
    s.eq_conflict.clear();
    s._build_minimal_conflict(true, false);
    EXPECT_EQ(s.eq_conflict, (std::vector<int32_t>{7}));
    // Removing 7 drops both copies: they are rebuilt from the bounds.
    s.remove_equality(7);
    EXPECT_EQ(s.substituted_inequalities[3], nullptr);
    EXPECT_EQ(s.substituted_inequalities[5], nullptr);
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(copy(3), "1*x2 | -4");
    EXPECT_EQ(copy(5), "-1*x2 | 4");
    EXPECT_TRUE(s.substituted_inequalities[3]->subst_deps.empty());
}

TEST_F(Decisions, EqualityReducedAfterSevenCarriesIt) {
    eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    eq({{1, k.x(2)}}, -4, 11);  // x2 = 4
    int level = 1;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(eqs, (std::vector<int>{11, 7}));
    EXPECT_EQ(s.reduced_equalities[11]->subst_deps, (std::vector<int>{7}));
}

TEST_F(Decisions, DependenciesAreTransitive) {
    eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);   // x2 := 2 a1 - 1
    eq({{1, k.x(3)}, {-1, k.x(2)}}, 0, 8);  // x3 := 2 a1 - 1 - z8, rests on 7
    le({{1, k.x(3)}}, -4, 9);
    int level = 0;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(s.substituted_inequalities[9]->subst_deps, (std::vector<int>{7, 8}));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
