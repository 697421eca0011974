// The check of the integer-solver core around its stages: conflicts of the
// substitution stage, the base filters, the values of eliminated variables,
// the exact-simplex conflict builder, and what happens when the inequality
// handler gives up (the model file) or answers nonsense.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ih_store.h"
#include "scratch_dir.h"
#include "support/child_process.h"

namespace ih_test {
namespace {

using Driver = StoreOf<IhSolver>;

TEST_F(Driver, SubstitutionStageConflictNamesItsEqualitiesInOrder) {
    eq({{1, k.x(1)}, {-2, k.x(2)}}, 0, 5);  // x1 := 2 x2 - z5
    le({{1, k.x(1)}}, -1, 6);                // x1 <= 1 becomes x2 <= 0, by rounding on 5
    eq({{1, k.x(2)}}, -1, 3);                // x2 = 1
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 0);
    std::vector<int> eqs, ineqs;
    s.get_conflict(eqs, ineqs);
    EXPECT_EQ(ineqs, (std::vector<int>{6}));
    EXPECT_EQ(eqs, (std::vector<int>{3, 5}));
}

TEST_F(Driver, LevelZeroLeavesInequalitiesUndecided) {
    le({{1, k.x(1)}}, 0, 1);
    le({{-1, k.x(1)}}, 1, 2);
    int level = 0;
    EXPECT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(level, 0);
    IhSolver empty(0);
    EXPECT_EQ(empty.solve(level, 0, 0), 1);
}

TEST_F(Driver, Filters) {
    le({{1, k.x(1)}}, 5, 1);   // position 0: x1 + 5 <= 0
    le({{1, k.x(1)}}, 3, 2);   // position 1: x1 + 3 <= 0, implied by position 0
    le({}, -2, 3);             // -2 <= 0: no integer variable
    le({{-1, k.x(2)}}, 0, 4);  // -x2 <= 0
    int level = 0;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    s.filtered_out.assign(s.substituted_inequalities.size(), false);
    EXPECT_EQ(s._Trivial_Inequalities_Filtering(), 1);
    EXPECT_EQ(s._Subsumption_Filtering(), 1);
    EXPECT_EQ(s.filtered_out, (std::vector<bool>{false, false, true, true, false}));
    // The other order: the earlier one is the weaker; nothing is marked.
    IhSolver other(0);
    auto a = std::unique_ptr<IhConstraint>(IhKit::constraint({{1, k.x(1)}}, 3, IH_REL_LEQ, 1));
    auto b = std::unique_ptr<IhConstraint>(IhKit::constraint({{1, k.x(1)}}, 5, IH_REL_LEQ, 2));
    other.add_constraint(a.get());
    other.add_constraint(b.get());
    ASSERT_EQ(other.solve(level, 0, 0), 1);
    other.filtered_out.assign(other.substituted_inequalities.size(), false);
    EXPECT_EQ(other._Subsumption_Filtering(), 0);
    other.remove_inequality(2);
    other.remove_inequality(1);
}

TEST_F(Driver, StoredSolutionFollowsTheSubstitutions) {
    eq({{1, k.x(1)}, {-2, k.x(2)}}, 0, 1);   // x1 := 2 x2 - z1
    eq({{1, k.x(2)}, {-1, k.x(3)}}, -1, 2);  // x2 := x3 + 1 - z2
    k.x(3)->value = 3;
    int level = 0;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    EXPECT_EQ(subst(2), "1*x3 -1*z2 | 1");
    EXPECT_EQ(k.x(2)->value, 4);
    EXPECT_EQ(k.x(1)->value, 8);
}

TEST_F(Driver, SimplexConflictBuilder) {
    le({{1, k.x(1)}, {1, k.z(4)}}, 0, 1);                  // tracking of equality 4
    le({{-1, k.x(1)}, {mpq_class(1, 2), k.z(7)}}, 1, 2);  // and of 7
    le({{1, k.x(2)}, {1, k.z(9)}}, 0, 3);
    int level = 0;
    ASSERT_EQ(s.solve(level, 0, 0), 1);
    // Infeasible over the rationals: the row found infeasible explains it.
    s.ineq_conflict = {1, 2};
    s.eq_conflict.clear();
    s._build_minimal_conflict(true, true);
    EXPECT_EQ(s.eq_conflict, (std::vector<int32_t>{4, 7}));
    // Feasible, expected so: every row's equalities.
    s.ineq_conflict = {1, 3};
    s.eq_conflict.clear();
    s._build_minimal_conflict(false, true);
    EXPECT_EQ(s.eq_conflict, (std::vector<int32_t>{4, 9}));
    EXPECT_TRUE(s._check_feasible_relaxation() == false);
    // A contradiction between the simplex and the caller ends the process.
    for (bool expect_infeasible : {true, false}) {
        s.ineq_conflict = expect_infeasible ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1, 2};
        const qorv::test::ChildResult r = qorv::test::run_in_child([&] { s._build_minimal_conflict(expect_infeasible, true); });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Arisolver Error: this tableaux is ") + (expect_infeasible ? "feasible" : "infeasible") +
                             " in the reals !\n");
        EXPECT_NE(r.out.find("  Simplex Tableaux "), std::string::npos);
    }
    s.ineq_conflict.clear();
    s.eq_conflict.clear();
}

TEST_F(Driver, GivingUpWritesTheModelFile) {
    ScratchDir dir;
    eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    le({{1, k.x(1)}, {1, k.x(2)}}, 0, 9);
    le({{1, k.x(3)}}, -4, 10);
    const std::string first = "model-1-cluster-" + std::to_string(s.instance_number) + ".qorv";
    int level = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.solve(level, 0, 0), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: (DEBUG) wrote " + first + "\n");
    EXPECT_EQ(s.dump_counter, 2);
    EXPECT_EQ(ScratchDir::read(first),
              "# Standard variables\n"
              "VAR x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12 : INTEGER\n\n"
              "# Auxiliary variables\n"
              "VAR a1 : INTEGER\n\n"
              "# Equality constraints\n"
              "FORMULA 2*x1 + 3*x2 + 1 = 0 # c7\n\n"
              "# Inequality constraints\n"
              "FORMULA 1*x3 + -4 <= 0 # c10\n"
              "FORMULA -1*a1 <= 0 # c9\n\n"
              "# Original Inequality constraints\n"
              "FORMULA 1*x3 + -4 <= 0 # c10\n"
              "FORMULA 1*x1 + 1*x2 <= 0 # c9\n\n");
    // The next timeout writes the next file; a second solver has its own number.
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.solve(level, 0, 0), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ScratchDir::read("model-2-cluster-" + std::to_string(s.instance_number) + ".qorv").empty());
    IhSolver second(0);
    EXPECT_EQ(second.instance_number, s.instance_number + 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(second.solve(level, 0, 0), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScratchDir::read("model-1-cluster-" + std::to_string(second.instance_number) + ".qorv"),
              "# Standard variables\nVAR  : INTEGER\n\n# Auxiliary variables\nVAR  : INTEGER\n\n"
              "# Equality constraints\n\n# Inequality constraints\n\n# Original Inequality constraints\n\n");
    // A file that cannot be opened is reported as such, and the check goes on.
    const std::string blocked = "model-3-cluster-" + std::to_string(s.instance_number) + ".qorv";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.solve(level, 0, 0), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: (DEBUG) could not open " + blocked + "\n");
    EXPECT_EQ(s.dump_counter, 4);
}

struct NonsenseHandler : IhSolver {
    NonsenseHandler() : IhSolver(0) {}
    int _Inequalities_Handler(int&) override { return 3; }
};

TEST(IhSolverDriver, WrongHandlerAnswerIsFatal) {
    const qorv::test::ChildResult r = qorv::test::run_in_child([] {
        NonsenseHandler s;
        int level = 1;
        s.solve(level, 0, 0);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Arisolver Error: wrong result \n"
              "File: theorysolver/eulersolver/integer_handler/IhSolver\n"
              "Line: 1010\n");
}

}  // namespace
}  // namespace ih_test
