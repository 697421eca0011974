// The constraint simplex against exact checks on random systems under random
// additions and removals: every accepted addition is confirmed by the values
// the solver writes (they satisfy every held constraint), every refused one by
// its explanation (held constraints and the new one only, infeasible by
// itself under Fourier-Motzkin elimination), every addition by a fresh
// linear-arithmetic simplex over the held set, and a share of all additions
// by z3. The tableau invariants are checked after every operation. Degenerate
// families must end; a large system is added and removed without rebuilding.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "cl_random_systems.h"
#include "cl_test_support.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/lasolver/solver.h"

namespace {
namespace QORV_UNITY_ID {

using cl_test::RandomSystem;

struct Tally {
    long additions = 0, refused = 0, removals = 0, explained = 0, pivots = 0, la_checks = 0;
};

// Whether the constraints (each e >= 0) are feasible, by a fresh
// lasolver::Solver: one slack row s_k = terms of e and the bound
// s_k >= -constant of e per constraint, all pushed, one check.
bool LaFeasible(const RandomSystem& sys, const std::vector<const ClConstraint*>& cns) {
    using qorv::DNumber;
    using qorv::qnumber_from_number;
    qorv::lasolver::Solver la(false, 0);
    la.fully_incremental = true;
    auto var_id = [&](ClVariable v) {
        auto it = std::find(sys.vars.begin(), sys.vars.end(), v);
        return 1 + int(it - sys.vars.begin());
    };
    const int first_slack = int(sys.vars.size()) + 1;
    int id = 0;
    for (const ClConstraint* cn : cns) {
        const ClLinearExpression e = cn->Expression();
        if (e.IsConstant()) {
            if (e.Constant() < 0) return false;
            continue;
        }
        qorv::lasolver::Equation row;
        const int slack = first_slack + id;
        for (const auto& [v, c] : e.Terms()) row.add_var(qnumber_from_number(c), var_id(v));
        row.add_var(qorv::QNumber(-1), slack);
        row.set_basic_var(slack);
        la.tell_equation(-1 - id, row);
        la.tell_lower_bound(id + 1, slack, DNumber(qnumber_from_number(-e.Constant()), 0));
        ++id;
    }
    for (int k = 1; k <= id; k++)
        if (!la.push_constraint(k)) return false;
    return la.check();
}

// Runs one random add/remove sequence over `sys`; each addition is also
// written as an SMT-LIB 2 script with its expected answer when `scripts` is
// given.
void RunSequence(RandomSystem& sys, int num_ops, Tally& tally, std::vector<std::string>* scripts,
                 std::vector<std::string>* expected) {
    ClSimplexSolver solver;
    solver.explanations_on = true;
    std::vector<const ClConstraint*> held;
    std::vector<ClConstraint*> unheld;
    for (auto& cn : sys.constraints) unheld.push_back(cn.get());
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(sys.rng); };

    for (int op = 0; op < num_ops; op++) {
        bool add = !unheld.empty() && (held.empty() || pick(100) < 65);
        if (add) {
            size_t k = pick(unheld.size());
            ClConstraint* cn = unheld[k];
            ++tally.additions;
            std::vector<const ClConstraint*> all = held;
            all.push_back(cn);
            const std::string script = sys.Smt2(all);
            qorv::test::note_case(script);
            if (scripts) scripts->push_back(script);
            const bool la_feasible = LaFeasible(sys, all);
            ++tally.la_checks;
            try {
                solver.AddConstraint(cn);
                held.push_back(cn);
                unheld.erase(unheld.begin() + k);
                if (expected) expected->push_back("sat");
                ASSERT_TRUE(la_feasible) << "accepted, but infeasible for the linear-arithmetic simplex:\n"
                                         << sys.Smt2(all);
            } catch (const ExCLRequiredFailureWithExplanation& e) {
                ++tally.refused;
                if (expected) expected->push_back("unsat");
                ASSERT_FALSE(la_feasible) << "refused, but feasible for the linear-arithmetic simplex:\n"
                                          << sys.Smt2(all);
                std::vector<cl_test::DenseInequality> why;
                for (const ClConstraint* c : e.explanation()) {
                    bool known = c == cn || std::find(held.begin(), held.end(), c) != held.end();
                    ASSERT_TRUE(known) << "explanation names a constraint that is not held";
                    why.push_back(cl_test::Dense(*c, sys.vars));
                }
                ASSERT_TRUE(cl_test::FourierMotzkinInfeasible(why))
                    << "explanation of " << e.explanation().size() << " constraints is feasible";
                tally.explained += long(e.explanation().size());
                ASSERT_EQ(cn->AddCount(), 0);
            }
        } else {
            size_t k = pick(held.size());
            ClConstraint* cn = const_cast<ClConstraint*>(held[k]);
            solver.RemoveConstraint(cn);
            ++tally.removals;
            held.erase(held.begin() + k);
            unheld.push_back(cn);
        }
        ASSERT_EQ(solver.MarkerOf().size(), held.size());
        ASSERT_EQ(cl_test::CheckTableau(solver), "") << "after operation " << op << "\n" << solver;
        ASSERT_EQ(cl_test::CheckModel(solver), "") << "after operation " << op;
    }
    tally.pivots += solver.Statistics().pivots;
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const qorv::test::OracleBounds kBounds = qorv::test::OracleBounds::decided(0.95);

TEST(ClSimplexOracle, RandomSequencesAgreeWithExactChecksAndZ3) {
    const int sequences = qorv::test::scaled(2000);
    const int z3_sequences = std::min(sequences, qorv::test::scaled(200));
    Tally tally;
    std::vector<std::string> scripts, expected;
    for (int i = 0; i < sequences; i++) {
        if (!qorv::test::begin_case(i)) continue;
        std::mt19937_64 shape(1000 + i);
        int n = std::uniform_int_distribution<int>(2, 10)(shape);
        int m = std::uniform_int_distribution<int>(1, 40)(shape);
        RandomSystem sys(77 + i, n, m, 4);
        bool with_z3 = i < z3_sequences;
        RunSequence(sys, 2 * m + 4, tally, with_z3 ? &scripts : nullptr,
                    with_z3 ? &expected : nullptr);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "sequence " << i << " (n=" << n << ", m=" << m << ")";
            return;
        }
    }
    std::vector<std::string> answers = qorv::test::z3_check(scripts, kBounds, "QF_LRA");
    ASSERT_EQ(answers.size(), expected.size());
    int disagreements = 0;
    for (size_t i = 0; i < answers.size(); i++)
        if (!qorv::test::agrees(expected[i], answers[i])) {
            if (++disagreements <= 3)
                ADD_FAILURE() << "z3 says " << answers[i] << ":\n" << scripts[i];
        }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(tally.refused, tally.additions / 20);  // the systems do get infeasible
    std::cout << "sequences " << sequences << ", additions " << tally.additions << " ("
              << tally.refused << " refused, mean explanation "
              << double(tally.explained) / std::max(1L, tally.refused) << "), removals "
              << tally.removals << ", pivots " << tally.pivots << ", lasolver checked " << tally.la_checks
              << ", z3 checked " << answers.size()
              << ", disagreements " << disagreements << "\n";
}

// Many constraints through one vertex, then cuts that move off it: phase one
// pivots through degenerate vertices and must end.
TEST(ClSimplexOracle, DegenerateFamiliesEnd) {
    const int families = qorv::test::scaled(40);
    long pivots = 0, additions = 0, max_pivots = 0;
    for (int f = 0; f < families; f++) {
        if (!qorv::test::begin_case(f)) continue;
        std::mt19937_64 rng(5000 + f);
        int n = std::uniform_int_distribution<int>(3, 8)(rng);
        cl_test::Pool pool;
        std::vector<ClVariable> vars;
        for (int i = 0; i < n; i++) vars.push_back(pool.Var("x" + std::to_string(i)));
        ClSimplexSolver solver;
        solver.explanations_on = true;
        auto random_form = [&](mpq_class constant) {
            ClLinearExpression e(constant);
            for (ClVariable v : vars)
                e.AddVariable(v, std::uniform_int_distribution<int>(-3, 3)(rng));
            if (e.IsConstant()) e.AddVariable(vars[0], 1);
            return e;
        };
        // Through the origin: e >= 0 with no constant, 60 of them.
        for (int k = 0; k < 60; k++) {
            ClLinearInequality* cn = pool.Own(
                new ClLinearInequality(random_form(0), CN_GREATER_EQUAL, ClLinearExpression(0)));
            long before = solver.Statistics().pivots;
            solver.AddConstraintNoException(cn);
            max_pivots = std::max(max_pivots, solver.Statistics().pivots - before);
            ++additions;
        }
        // Cuts off the origin: e >= 1.
        for (int k = 0; k < 20; k++) {
            ClLinearInequality* cn = pool.Own(
                new ClLinearInequality(random_form(-1), CN_GREATER_EQUAL, ClLinearExpression(0)));
            long before = solver.Statistics().pivots;
            solver.AddConstraintNoException(cn);
            max_pivots = std::max(max_pivots, solver.Statistics().pivots - before);
            ++additions;
            ASSERT_EQ(cl_test::CheckTableau(solver), "");
            ASSERT_EQ(cl_test::CheckModel(solver), "");
        }
        pivots += solver.Statistics().pivots;
    }
    std::cout << "degenerate families " << families << ": " << additions << " additions, " << pivots
              << " pivots (" << double(pivots) / additions << " per addition, at most "
              << max_pivots << ")\n";
}

// 2,000 constraints over 200 variables (bounds and two-variable relations,
// as branching and cuts make them) added, then removed in random order: the
// tableau is only ever changed in place, and it ends empty.
TEST(ClSimplexOracle, LargeSystemAddedAndRemovedWithoutRebuild) {
    const int num_constraints = 2000, num_vars = 200;
    std::mt19937_64 rng(99);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    cl_test::Pool pool;
    std::vector<ClVariable> vars;
    std::vector<int> point;
    for (int i = 0; i < num_vars; i++) {
        vars.push_back(pool.Var("x" + std::to_string(i)));
        point.push_back(uniform(-5, 5));
    }
    ClSimplexSolver solver;
    solver.explanations_on = true;
    std::vector<ClConstraint*> held;
    for (int k = 0; k < num_constraints; k++) {
        ClLinearExpression e(0);
        int at_point = 0;
        for (int t = uniform(1, 2); t > 0; t--) {
            int v = uniform(0, num_vars - 1), c = uniform(-3, 3);
            if (c == 0) c = 1;
            e.AddVariable(vars[v], c);
            at_point += c * point[v];
        }
        e.Set_constant(uniform(0, 9) == 0 ? uniform(-10, 10) : -at_point + uniform(0, 4));
        ClLinearInequality* cn =
            pool.Own(new ClLinearInequality(e, CN_GREATER_EQUAL, ClLinearExpression(0)));
        size_t rows_before = solver.Rows().size();
        long added_before = solver.RowsAdded(), pivots_before = solver.Statistics().pivots;
        if (solver.AddConstraintNoException(cn)) held.push_back(cn);
        // An addition makes at most one row more, and adds rows only for
        // itself (one, or two in phase one) and one per pivot.
        ASSERT_LE(solver.Rows().size(), rows_before + 1);
        ASSERT_LE(solver.RowsAdded() - added_before,
                  2 + solver.Statistics().pivots - pivots_before);
        if (k % 250 == 0) {
            ASSERT_EQ(cl_test::CheckTableau(solver), "");
            ASSERT_EQ(cl_test::CheckModel(solver), "");
        }
    }
    const ClSimplexSolver::Stats& st = solver.Statistics();
    EXPECT_EQ(solver.RowsAdded(), st.direct_additions + 2 * st.phase_one_steps + st.pivots);
    ASSERT_EQ(cl_test::CheckTableau(solver), "");
    ASSERT_EQ(cl_test::CheckModel(solver), "");
    EXPECT_GT(st.failed_additions, 0);
    EXPECT_GT(st.pivots, 100);
    const long pivots_after_adding = st.pivots;
    std::shuffle(held.begin(), held.end(), rng);
    for (size_t i = 0; i < held.size(); i++) {
        solver.RemoveConstraint(held[i]);
        if (i % 250 == 0) {
            ASSERT_EQ(cl_test::CheckTableau(solver), "");
            ASSERT_EQ(cl_test::CheckModel(solver), "");
        }
    }
    // Removal pivots only; every row it drops was there.
    EXPECT_EQ(solver.RowsAdded(), st.direct_additions + 2 * st.phase_one_steps + st.pivots);
    EXPECT_EQ(solver.Rows().size(), 1u);
    EXPECT_TRUE(solver.Columns().empty());
    EXPECT_TRUE(solver.ExternalBasicVars().empty());
    EXPECT_TRUE(solver.ExternalParametricVars().empty());
    EXPECT_TRUE(solver.ConstraintOfMarker().empty());
    std::cout << num_constraints << " constraints over " << num_vars
              << " variables: " << held.size() << " held, " << st.failed_additions << " refused, "
              << pivots_after_adding << " pivots adding (" << st.phase_one_steps
              << " phase-one steps), " << st.pivots - pivots_after_adding << " pivots removing\n";
}

}  // namespace QORV_UNITY_ID
}  // namespace
