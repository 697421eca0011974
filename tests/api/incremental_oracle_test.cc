// Random sequences of push, assert, pop and solve on one environment,
// checked at every solve against a fresh environment that asserts only the
// formulas still on the levels.
#include <random>

#include "api_kit.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {

// Random Boolean formulas over a few variables of one environment.
class BoolGen {
public:
    BoolGen(qorv_env e, std::mt19937& rng) : e(e), rng(rng) {
        for (int i = 0; i < 5; i++) {
            const std::string name = "b" + std::to_string(i);
            vars.push_back(qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BOOL)));
        }
    }
    qorv_term formula(int depth) {
        if (depth == 0 || rng() % 3 == 0) {
            qorv_term v = vars[rng() % vars.size()];
            return rng() % 2 ? qorv_make_not(e, v) : v;
        }
        qorv_term a = formula(depth - 1), b = formula(depth - 1);
        switch (rng() % 4) {
            case 0: return qorv_make_and(e, a, b);
            case 1: return qorv_make_or(e, a, b);
            case 2: return qorv_make_iff(e, a, b);
            default: return qorv_make_xor(e, a, b);
        }
    }

private:
    qorv_env e;
    std::mt19937& rng;
    std::vector<qorv_term> vars;
};

// The answer of a fresh environment (sharing the term manager) for the
// conjunction of `formulas`.
int fresh_answer(qorv_env owner, const std::vector<std::vector<qorv_term>>& levels) {
    ApiEnv fresh(qorv_create_shared_env(owner));
    for (const auto& level : levels)
        for (qorv_term f : level) fresh.assert_(f);
    return fresh.solve();
}

TEST(IncrementalOracle, BooleanPushAssertPopSolve) {
    std::mt19937 rng(11);
    const int runs = scaled(60);
    int solves = 0, unsat = 0;
    for (int run = 0; run < runs; run++) {
        ApiEnv a;
        BoolGen gen(a.e, rng);
        std::vector<std::vector<qorv_term>> levels(1);
        for (int step = 0; step < 40; step++) {
            const unsigned op = rng() % 10;
            if (op < 2) {
                ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                levels.emplace_back();
            } else if (op < 4) {
                ASSERT_EQ(qorv_pop_backtrack_point(a.e), levels.size() > 1 ? 0 : -1);
                if (levels.size() > 1) levels.pop_back();
            } else if (op < 8) {
                qorv_term f = gen.formula(3);
                ASSERT_EQ(a.assert_(f), 0);
                levels.back().push_back(f);
            } else {
                const int answer = a.solve();
                ASSERT_EQ(answer, fresh_answer(a.e, levels)) << "run " << run << " step " << step;
                solves++;
                unsat += answer == QORV_UNSAT;
            }
        }
    }
    EXPECT_GT(solves, 0);
    EXPECT_GT(unsat, 0);  // the sequences reach both answers
}

}  // namespace
}  // namespace qorv::test
