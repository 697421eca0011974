// Scale of the constraint store: 2,000 sparse equalities over 4,000
// variables (with a known integer solution), pushed one per check. Every
// equality is reduced exactly once, the solution found satisfies them all,
// the time per check is printed, and popping everything empties the store.
// Equality e links three variables among 2e + 1 .. 2e + 12, as chains of
// program variables do; systems coupled at random across all variables fill
// in (the benchmark measures those).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "ih_kit.h"
#include "support/test_scale.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

TEST(IhSolverScale, TwoThousandEqualitiesOnePerCheck) {
    const int n_eqs = qorv::test::scaled(2000);
    const int n_vars = 2 * n_eqs;
    std::mt19937 rng(99);
    IhKit k;
    IhSolver s(0);
    std::vector<mpz_class> solution((size_t)n_vars + 1);
    for (int i = 1; i <= n_vars; i++) {
        s.std_vars.resize((size_t)i + 1, nullptr);
        s.std_vars[i] = k.x((unsigned)i);
        solution[i] = (int)(rng() % 41) - 20;
    }
    std::vector<std::unique_ptr<IhConstraint>> eqs;
    std::vector<std::vector<std::pair<int, int>>> rows;
    std::vector<mpz_class> sums;
    for (int e = 0; e < n_eqs; e++) {
        std::vector<std::pair<int, int>> row;
        mpz_class sum = 0;
        for (int t = 0; t < 3; t++) {
            const int var = std::min(n_vars, 2 * e + 1 + (int)(rng() % 12));
            int c = (int)(rng() % 19) - 9;
            if (c == 0) c = 1;
            row.emplace_back(var, c);
            sum += c * solution[var];
        }
        Terms terms;
        for (auto [var, c] : row) terms.emplace_back(c, k.x((unsigned)var));
        IhConstraint* c = IhKit::constraint(terms, mpq_class(-sum), IH_REL_EQ, (unsigned)(2 * e + 1));
        if (c->poly->integer_count() != 0) c->poly->normalize();
        eqs.emplace_back(c);
        rows.push_back(row);
        sums.push_back(sum);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int e = 0; e < n_eqs; e++) {
        s.add_constraint(eqs[e].get());
        int level = 0;
        ASSERT_EQ(s.solve(level, 0, 0), 1) << "check " << e;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(s.reductions_made, (uint64_t)n_eqs);
    // The values of the last check (free variables 0) satisfy every equality.
    for (int e = 0; e < n_eqs; e++) {
        mpq_class v = -sums[e];
        for (auto [var, c] : rows[e]) v += c * k.x((unsigned)var)->value;
        ASSERT_EQ(v, 0) << "equality " << e;
    }
    std::cout << n_eqs << " equalities over " << n_vars << " variables, one per check: " << s.subst_order.size()
              << " substitutions, " << s.aux_counter << " auxiliary variables, " << seconds * 1e6 / n_eqs
              << " us per check" << std::endl;
    for (int e = n_eqs; e-- > 0;) s.remove_equality((int)eqs[e]->id);
    EXPECT_TRUE(s.eq_stack.empty());
    EXPECT_TRUE(s.subst_order.empty());
    for (IhConstraint* r : s.reduced_equalities) EXPECT_EQ(r, nullptr);
    for (IhPolynome* p : s.std_substitutions) EXPECT_EQ(p, nullptr);
    for (IhPolynome* p : s.aux_substitutions) EXPECT_EQ(p, nullptr);
    for (bool b : s.present) EXPECT_FALSE(b);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
