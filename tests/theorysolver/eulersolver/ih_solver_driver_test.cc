// The check of the integer-solver core around its stages: conflicts of the
// substitution stage, the base filters, the values of eliminated variables,
// the exact-simplex conflict builder, and what happens when the inequality
// handler gives up (the model file, only when the log asks for debug dumps)
// or answers nonsense.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_dump.h"
#include "core/logger.h"
#include "ih_store.h"
#include "scratch_dir.h"
#include "support/child_process.h"
#include "support/fresh_process.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

using Driver = StoreOf<IhSolver>;

TEST_F(Driver, SubstitutionStageConflictNamesItsEqualitiesInOrder) {
    eq({{1, k.x(1)}, {-2, k.x(2)}}, 0, 5);  // x1 := 2 x2 - z5
    le({{1, k.x(1)}}, -1, 6);                // x1 <= 1 becomes x2 <= 0, by rounding on 5
    eq({{1, k.x(2)}}, -1, 3);                // x2 = 1
    int level = 2;
    ASSERT_EQ(s.solve(level, 0, 0), 0);
    EXPECT_EQ(level, 0);
    // 1 <= 0 after both substitutions; each equality is named by a tracking
    // monome and by a dependency, and enters the conflict once.
    EXPECT_EQ(copy(6), "-1/2*z5 -1*z3 | 1");
    EXPECT_EQ(s.substituted_inequalities[6]->subst_deps, (std::vector<int>{3, 5}));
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

// Each case on a fresh core: its constraints added in order, the equality
// and substitution stages run, then the trivial filter and the subsumption
// filter; the substituted copies show what the filters read.
TEST(IhSolverDriver, Filters) {
    IhKit k;
    struct Con {
        Terms terms;
        mpq_class constant;
        IhRelation rel;
        unsigned id;
    };
    struct Case {
        const char* name;
        std::vector<Con> cons;
        std::map<unsigned, std::string> copies;
        int trivial, subsumed;
        std::vector<unsigned> marked;
    };
    const std::vector<Case> cases = {
        {"the later of two equal parts, its constant no larger",
         {{{{1, k.x(1)}}, 5, IH_REL_LEQ, 1}, {{{1, k.x(1)}}, 3, IH_REL_LEQ, 2}},
         {{1, "1*x1 | 5"}, {2, "1*x1 | 3"}},
         0,
         1,
         {2}},
        {"the weaker one first", {{{{1, k.x(1)}}, 3, IH_REL_LEQ, 1}, {{{1, k.x(1)}}, 5, IH_REL_LEQ, 2}}, {}, 0, 0, {}},
        {"no integer variable left",
         {{{{2, k.x(1)}, {3, k.x(2)}}, 1, IH_REL_EQ, 3},  // x1 := -x2 - a1 - 1/2 z3, x2 := 2 a1 - 1
          {{{mpq_class(-1, 2), k.z(3)}}, -2, IH_REL_LEQ, 4},  // read as a copy whose integer part cancelled
          {{{1, k.x(1)}, {1, k.x(2)}}, 0, IH_REL_LEQ, 5}},
         {{4, "-1/2*z3 | -2"}, {5, "-1*a1 -1/2*z3 | 0"}},
         1,
         0,
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<IhConstraint>> owned;  // outlive the core
        IhSolver s(0);
        for (unsigned i = 1; i <= 2; i++) {
            s.std_vars.resize(i + 1, nullptr);
            s.std_vars[i] = k.x(i);
        }
        for (const Con& con : c.cons) {
            owned.emplace_back(IhKit::constraint(con.terms, con.constant, con.rel, con.id));
            s.add_constraint(owned.back().get());
        }
        int level = 0;
        ASSERT_EQ(s.solve(level, 0, 0), 1);
        for (const auto& [id, copy] : c.copies) EXPECT_EQ(full_text(*s.substituted_inequalities[id]->poly), copy);
        s.filtered_out.assign(s.substituted_inequalities.size(), false);
        EXPECT_EQ(s._Trivial_Inequalities_Filtering(), c.trivial);
        EXPECT_EQ(s._Subsumption_Filtering(), c.subsumed);
        std::vector<unsigned> marked;
        for (unsigned id = 0; id < s.filtered_out.size(); id++)
            if (s.filtered_out[id]) marked.push_back(id);
        EXPECT_EQ(marked, c.marked);
    }
}

// The eliminated variables take their values from the free one, though
// x1's substitution, made first, reads x2, whose own is made later.
TEST(IhSolverDriver, StoredSolutionFollowsTheSubstitutions) {
    IhKit k;
    struct Case {
        const char* name;
        std::vector<std::pair<Terms, mpq_class>> equalities;  // ids 1, 2, ...
        std::vector<std::string> substitutions;              // of x1, x2
        IhVariable* free;                                     // null: a1
        std::vector<mpq_class> values;                        // of x1, x2 with the free one at 3
    };
    const std::vector<Case> cases = {
        {"x2 := x3 + 1",
         {{{{1, k.x(1)}, {-2, k.x(2)}}, 0}, {{{1, k.x(2)}, {-1, k.x(3)}}, -1}},
         {"2*x2 -1*z1 | 0", "1*x3 -1*z2 | 1"},
         k.x(3),
         {8, 4}},
        {"x2 := 2 a1 - 1", {{{{2, k.x(1)}, {3, k.x(2)}}, 1}}, {"-1*x2 -1*a1 -1/2*z1 | 0", "2*a1 | -1"}, nullptr, {-8, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<IhConstraint>> owned;
        IhSolver s(0);
        for (unsigned i = 1; i <= 3; i++) {
            s.std_vars.resize(i + 1, nullptr);
            s.std_vars[i] = k.x(i);
            k.x(i)->value = 0;
        }
        unsigned id = 1;
        for (const auto& [terms, constant] : c.equalities) {
            owned.emplace_back(IhKit::constraint(terms, constant, IH_REL_EQ, id++));
            s.add_constraint(owned.back().get());
        }
        int level = 0;
        ASSERT_EQ(s.solve(level, 0, 0), 1);
        EXPECT_EQ(full_text(*s.std_substitutions.at(1)), c.substitutions[0]);
        EXPECT_EQ(full_text(*s.std_substitutions.at(2)), c.substitutions[1]);
        IhVariable* free = c.free != nullptr ? c.free : s.aux_vars.at(1);
        free->value = 3;
        s._store_solution();
        EXPECT_EQ(k.x(1)->value, c.values[0]);
        EXPECT_EQ(k.x(2)->value, c.values[1]);
        for (const auto& e : owned) EXPECT_EQ(e->poly->evaluate(), 0) << text(*e);  // tracking values are 0
    }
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

// The one file of `dir` whose name starts with `stem`; empty when there is
// none or more than one.
std::string only_file(const ScratchDir& dir, const std::string& stem) {
    const std::vector<std::string> found = dir.files(stem);
    return found.size() == 1 ? found[0] : "";
}

// Run alone in a fresh process, where s is the first solver (instance 1)
// and `second` the second: the file names are those of a process's first
// timeouts. The working directory is a fresh one, and so is the temporary
// directory (TEMP).
TEST_F(Driver, DISABLED_GivingUpWritesTheModelFile) {
    ScratchDir dir;
    ScratchDir temp;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ASSERT_EQ(setenv("TEMP", temp.path.c_str(), 1), 0);
    qorv::Logger& log = qorv::the_logger();
    eq({{2, k.x(1)}, {3, k.x(2)}}, 1, 7);
    le({{1, k.x(1)}, {1, k.x(2)}}, 0, 9);
    le({{1, k.x(3)}}, -4, 10);
    int level = 1;
    // Unasked (the verbosity a library caller can set), nothing is written.
    for (int verbosity : {0, 1}) {
        log.verbosity = verbosity;
        testing::internal::CaptureStdout();
        ASSERT_EQ(s.solve(level, 0, 0), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(s.dump_counter, 3);
    EXPECT_TRUE(dir.files().empty()) << "a file in the working directory";
    EXPECT_TRUE(temp.files().empty());
    // Asked for debug dumps: a fresh file in the temporary directory, named
    // on the log.
    log.verbosity = qorv::DEBUG_DUMP_LEVEL;
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.solve(level, 0, 0), 2);
    const std::string written = only_file(temp, "model-3-cluster-1-");
    ASSERT_NE(written, "");
    EXPECT_EQ(written.substr(written.size() - 5), ".qorv");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: (DEBUG) wrote " + written + "\n");
    EXPECT_EQ(s.dump_counter, 4);
    EXPECT_EQ(ScratchDir::read(written),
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
    // A second solver has its own number, and with no constraint at level 1
    // answers what the handler does.
    IhSolver second(0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(second.solve(level, 0, 0), 2);
    const std::string other = only_file(temp, "model-1-cluster-2-");
    ASSERT_NE(other, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: (DEBUG) wrote " + other + "\n");
    EXPECT_EQ(ScratchDir::read(other),
              "# Standard variables\nVAR  : INTEGER\n\n# Auxiliary variables\nVAR  : INTEGER\n\n"
              "# Equality constraints\n\n# Inequality constraints\n\n# Original Inequality constraints\n\n");
    // A file that cannot be made is reported as such, and the check goes on.
    ASSERT_EQ(setenv("TEMP", (temp.path + "/missing").c_str(), 1), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.solve(level, 0, 0), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EU: (DEBUG) could not open model-4-cluster-1-*.qorv\n");
    EXPECT_EQ(s.dump_counter, 5);
    EXPECT_TRUE(dir.files().empty()) << "a file in the working directory";
    log.verbosity = 0;
}

TEST(IhSolverDriver, GivingUpWritesTheModelFile) {
    const qorv::test::ChildResult r = qorv::test::run_fresh("Driver.DISABLED_GivingUpWritesTheModelFile");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
