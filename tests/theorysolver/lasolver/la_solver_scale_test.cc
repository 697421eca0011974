// The simplex stays incremental at scale: on a 5000-row sparse tableau under
// a long random push/check/pop run, the matrix is built once, every bound
// push that moves a non-basic variable updates exactly the rows of its
// column, and no check evaluates a row from scratch. Propagation finds
// implications at that scale, and pushed disequalities that the assignment
// keeps cost nothing.
#include <gtest/gtest.h>

#include <random>

#include "support/test_scale.h"
#include "theorysolver/lasolver/la_solver_kit.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

using kit::Atom;
using kit::Row;
using kit::System;

// Rows in blocks: each block of 8 rows reads 3 of its own 6 variables per
// row, so pivoting fills rows in within a block only (as in problems made of
// many local constraints) and numbers stay small.
System big_sparse_system(std::mt19937& rng, int rows) {
    const int block_rows = 8, block_vars = 6;
    System sys;
    sys.num_vars = rows / block_rows * block_vars;
    int id = 1;
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    for (int v = 1; v <= sys.num_vars; v++) {
        sys.atoms.push_back(Atom{id++, v, RangeConstraint::LOWER, pick(-5, 2)});
        sys.atoms.push_back(Atom{id++, v, RangeConstraint::UPPER, pick(-2, 5)});
    }
    for (int r = 0; r < rows; r++) {
        const int first_var = 1 + r / block_rows * block_vars;
        Row row{sys.num_vars + 1 + r, {}};
        for (int k = 0; k < block_vars; k++) {
            if (row.terms.size() == 3 || int(rng() % uint32_t(block_vars - k)) >= 3 - int(row.terms.size()))
                continue;
            int c = pick(-3, 3);
            if (c == 0) c = 1;
            row.terms.emplace_back(c, first_var + k);
        }
        sys.rows.push_back(row);
        for (int k = 0; k < 4; k++) {
            const bool lower = k % 2 == 1;
            const int strict = rng() % 3 == 0 ? (lower ? 1 : -1) : 0;
            sys.atoms.push_back(Atom{id++, row.basic, lower ? RangeConstraint::LOWER : RangeConstraint::UPPER,
                                     pick(-8, 8), strict});
        }
    }
    return sys;
}

TEST(LaSolverScale, PushesTouchOneColumnAndChecksNeverReevaluateRows) {
    std::mt19937 rng(5);
    const System sys = big_sparse_system(rng, 5000);
    Solver s(false, 0);
    s.fully_incremental = true;
    kit::tell(s, sys);

    // Atom ids by block (8 rows and 6 variables each).
    std::vector<std::vector<int>> by_block(size_t(sys.rows.size() / 8));
    for (const Atom& a : sys.atoms) {
        const int block = a.var <= sys.num_vars ? (a.var - 1) / 6 : (a.var - sys.num_vars - 1) / 8;
        by_block[size_t(block)].push_back(a.id);
    }
    std::vector<int> pushed;
    std::vector<bool> is_pushed(sys.atoms.size() + 1, false);
    size_t sat_height = 0;
    int checks = 0, true_checks = 0, moves = 0;
    const int steps = qorv::test::scaled(100000);
    auto pop = [&] {
        s.pop_constraint();
        is_pushed[size_t(pushed.back())] = false;
        pushed.pop_back();
    };
    for (int step = 0; step < steps; step++) {
        const uint32_t op = rng() % 10;
        if (op < 5) {
            // Pushes gather on a few neighbouring blocks that drift along
            // the tableau, so that conflicts and bound moves happen.
            const int block = (step / 1000 + int(rng() % 4)) % int(by_block.size());
            const std::vector<int>& ids = by_block[size_t(block)];
            const int id = ids[rng() % ids.size()];
            if (is_pushed[size_t(id)]) continue;
            const int var = sys.atoms[size_t(id - 1)].var;
            const bool basic = s.is_basic(var);
            const int column = s.tableau.column_size(var);
            const auto before = s.stats;
            const bool ok = s.push_constraint(id);
            pushed.push_back(id);
            is_pushed[size_t(id)] = true;
            const uint64_t moved = s.stats.bound_moves - before.bound_moves;
            ASSERT_LE(moved, 1u);
            if (moved) {
                ASSERT_FALSE(basic);
                ASSERT_EQ(s.stats.bound_move_rows - before.bound_move_rows, uint64_t(column));
                moves++;
            }
            if (!ok) pop();
        } else if (op < 8) {
            checks++;
            if (s.check()) {
                true_checks++;
                sat_height = pushed.size();
            } else {
                while (pushed.size() > sat_height) pop();
            }
        } else if (!pushed.empty()) {
            pop();
            sat_height = std::min(sat_height, pushed.size());
        }
    }
    if (!s.check())
        while (pushed.size() > sat_height) pop();
    ASSERT_TRUE(s.check());
    EXPECT_TRUE(kit::satisfies(s, sys, pushed));
    EXPECT_EQ(s.tableau.num_builds, 1);
    EXPECT_EQ(s.stats.row_evaluations, 0u);
    EXPECT_GT(moves, steps / 50);
    EXPECT_GT(s.num_pivots, steps / 20);
    EXPECT_GT(checks - true_checks, checks / 50);
    std::printf("%d steps: %d checks (%d true), %d pivots, %d bound moves\n", steps, checks, true_checks,
                s.num_pivots, moves);
}

// 2000 rows, every variable with 20 more told atoms (bounds, equalities and
// disequalities around 0); the variable bounds are pushed at level 2, and
// the checks must find implied atoms among the told ones.
TEST(LaSolverScale, PropagationFindsImplicationsOnALargeTableau) {
    std::mt19937 rng(11);
    System sys = big_sparse_system(rng, 2000);
    const int first_extra = int(sys.atoms.size()) + 1;
    const int vars = sys.num_vars + int(sys.rows.size());
    int id = first_extra;
    for (int v = 1; v <= vars; v++) {
        for (int k = 0; k < 20; k++) {
            const int kind = 1 + int(rng() % 4);  // LOWER, EQUAL, UPPER, DISEQ
            sys.atoms.push_back(Atom{id++, v, kind, int(rng() % 61) - 30});
        }
    }
    Solver s(false, 0);
    s.fully_incremental = true;
    s.deduction_level = 2;
    kit::tell(s, sys);
    std::vector<int> pushed;
    for (const Atom& a : sys.atoms) {
        if (a.id >= first_extra || a.var > sys.num_vars) continue;
        if (!s.push_constraint(a.id)) {
            s.pop_constraint();
            continue;
        }
        pushed.push_back(a.id);
    }
    ASSERT_TRUE(s.check());
    int drained = 0;
    while (s.get_next_implied()) drained++;
    EXPECT_GT(drained, 0);
    std::printf("%zu atoms told, %zu pushed: %d implied at level 2 (%d pivots)\n", sys.atoms.size(),
                pushed.size(), drained, s.num_pivots);
}

// 1000 pushed disequalities that the assignment keeps: the check takes no
// backup of the values and tries no branch.
TEST(LaSolverScale, UnviolatedDisequalitiesCostNoTrial) {
    std::mt19937 rng(12);
    System sys = big_sparse_system(rng, 2000);
    int id = int(sys.atoms.size()) + 1;
    const int vars = sys.num_vars + int(sys.rows.size());
    std::vector<int> diseqs;
    for (int k = 0; k < 1000; k++) {
        diseqs.push_back(id);
        sys.atoms.push_back(Atom{id++, 1 + int(rng() % uint32_t(vars)), RangeConstraint::DISEQ, 1000 + k});
    }
    Solver s(false, 0);
    s.fully_incremental = true;
    kit::tell(s, sys);
    for (const Atom& a : sys.atoms)  // the variable bounds move values
        if (a.var <= sys.num_vars && a.kind != RangeConstraint::DISEQ && !s.push_constraint(a.id))
            s.pop_constraint();
    for (int d : diseqs) ASSERT_TRUE(s.push_constraint(d));
    ASSERT_TRUE(s.check());
    const int pivots = s.num_pivots;
    EXPECT_EQ(s.pushed_diseqs.size(), 1000u);
    std::printf("%d pivots, %llu disequality trials\n", pivots, (unsigned long long)s.stats.diseq_trials);
    EXPECT_EQ(s.stats.diseq_backups, 0u);
    EXPECT_EQ(s.stats.diseq_trials, 0u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
