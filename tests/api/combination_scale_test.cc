// Delayed combination over many interface terms: a chain of real
// differences and a predicate over every term of the chain.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "combination_kit.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

TEST(CombinationScale, ManyInterfaceTerms) {
    // 300 terms (44,850 equalities) take about a minute on the open chain;
    // bench sizes go through QORV_TEST_SCALE.
    const int n = std::max(10, scaled(100));
    for (bool closed : {false, true}) {
        CombEnv env(Mode::DTC, true);
        qorv_type one[] = {QORV_REAL};
        qorv_decl p = qorv_declare_uif(env.e, "p", QORV_BOOL, 1, one);
        std::vector<qorv_term> x;
        for (int i = 0; i < n; i++) x.push_back(env.var(("x" + std::to_string(i)).c_str(), QORV_REAL));
        qorv_term all = env.t();
        for (int i = 0; i < n; i++) {
            qorv_term pi = qorv_make_uif(env.e, p, &x[(size_t)i]);
            all = env.land(all, i == n - 1 && closed ? env.lnot(pi) : pi);
            if (i + 1 < n) all = env.land(all, qorv_make_leq(env.e, x[(size_t)i], x[(size_t)i + 1]));
        }
        // Closing the chain makes every x equal, so p cannot differ.
        if (closed) all = env.land(all, qorv_make_leq(env.e, x[(size_t)n - 1], x[0]));
        ASSERT_EQ(env.assert_(all), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(env.solve(), closed ? QORV_UNSAT : QORV_SAT);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const SmtSolver& s = *env.env().solver;
        ASSERT_NE(s.interface_vars, nullptr);
        EXPECT_EQ(s.dtc_manager.get_interface_terms().size(), (size_t)n);
        EXPECT_GE(s.interface_vars->size(), (size_t)n * (n - 1) / 2);
        std::printf("%s: %zu interface variables, %.2f s\n", closed ? "closed chain" : "open chain",
                    s.interface_vars->size(), secs);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
