// Random sequences of push, assert, pop and solve on one environment,
// checked at every solve against a fresh environment that asserts only the
// formulas still on the levels.
#include <random>

#include "api_kit.h"
#include "support/run_seed.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Random Boolean formulas over a few variables of one environment; with
// `euf`, also over equalities of integer constants x0..x3 and their images
// under a unary function f.
class BoolGen {
public:
    BoolGen(qorv_env e, std::mt19937& rng, bool euf = false) : e(e), rng(rng) {
        for (int i = 0; i < 5; i++) {
            const std::string name = "b" + std::to_string(i);
            vars.push_back(qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_BOOL)));
        }
        if (!euf) return;
        qorv_type arg = QORV_INT;
        f = qorv_declare_uif(e, "f", QORV_INT, 1, &arg);
        for (int i = 0; i < 4; i++) {
            const std::string name = "x" + std::to_string(i);
            qorv_term x = qorv_make_variable(e, qorv_declare_variable(e, name.c_str(), QORV_INT));
            qorv_term fx = qorv_make_uif(e, f, &x);
            terms.insert(terms.end(), {x, fx, qorv_make_uif(e, f, &fx)});
        }
        for (int i = 0; i < 6; i++) {
            qorv_term a = terms[rng() % terms.size()], b = terms[rng() % terms.size()];
            qorv_term eq = qorv_make_equal(e, a, b);
            if (qorv_term_is_equal(eq)) vars.push_back(eq);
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

    // The value of a Boolean formula or an integer term of the generator
    // under the model of the last answer (independent of the solver's own
    // evaluation: applications are looked up at their arguments' values).
    qorv_term value(qorv_term t) {
        if (qorv_term_is_true(t) || qorv_term_is_false(t) || qorv_term_is_number(t)) return t;
        if (qorv_term_is_variable(t)) return qorv_get_model_value(e, t);
        if (qorv_term_is_uif(t)) {
            qorv_term arg = value(qorv_term_get_arg(t, 0));
            return qorv_get_model_value(e, qorv_make_uif(e, f, &arg));
        }
        if (qorv_term_is_equal(t)) {
            const bool same = value(qorv_term_get_arg(t, 0)).repr == value(qorv_term_get_arg(t, 1)).repr;
            return same ? qorv_make_true(e) : qorv_make_false(e);
        }
        std::vector<bool> args;
        for (int i = 0; i < qorv_term_arity(t); i++) args.push_back(qorv_term_is_true(value(qorv_term_get_arg(t, i))));
        bool r;
        if (qorv_term_is_not(t))
            r = !args[0];
        else if (qorv_term_is_and(t))
            r = std::find(args.begin(), args.end(), false) == args.end();
        else if (qorv_term_is_or(t))
            r = std::find(args.begin(), args.end(), true) != args.end();
        else if (qorv_term_is_iff(t))
            r = args[0] == args[1];
        else if (qorv_term_is_xor(t))
            r = args[0] != args[1];
        else
            return qorv_null_term;
        return r ? qorv_make_true(e) : qorv_make_false(e);
    }

private:
    qorv_env e;
    std::mt19937& rng;
    std::vector<qorv_term> vars;
    qorv_decl f{nullptr};
    std::vector<qorv_term> terms;
};

// The answer of a fresh environment (sharing the term manager) for the
// conjunction of `formulas`.
int fresh_answer(qorv_env owner, const std::vector<std::vector<qorv_term>>& levels, bool euf = false) {
    ApiEnv fresh(qorv_create_shared_env(owner));
    if (euf) qorv_add_theory(fresh.e, QORV_UF);
    for (const auto& level : levels)
        for (qorv_term f : level) fresh.assert_(f);
    return fresh.solve();
}

struct SequenceCounts {
    int solves = 0, unsat = 0, models = 0;
};

// Random runs of push, pop, assert and solve, every answer checked against a
// fresh solve of the formulas still asserted. With euf the formulas hold
// equalities over uninterpreted functions, and every satisfiable answer's
// model makes every surviving formula true.
void push_assert_pop_solve(uint32_t seed, int runs, int steps, bool euf, SequenceCounts& counts) {
    std::mt19937 rng(seed);
    for (int run = 0; run < runs; run++) {
        if (!begin_case(run)) continue;
        rng.seed(seed + uint32_t(run));
        ApiEnv a;
        if (euf) {
            ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
        }
        BoolGen gen(a.e, rng, euf);
        std::vector<std::vector<qorv_term>> levels(1);
        for (int step = 0; step < steps; step++) {
            const unsigned op = rng() % 10;
            if (op < 2) {
                ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                levels.emplace_back();
            } else if (op < 4) {
                ASSERT_EQ(qorv_pop_backtrack_point(a.e), levels.size() > 1 ? 0 : -1);
                if (levels.size() > 1) levels.pop_back();
            } else if (op < 8) {
                qorv_term f = gen.formula(euf ? 2 : 3);
                ASSERT_EQ(a.assert_(f), 0);
                levels.back().push_back(f);
            } else {
                const int answer = a.solve();
                ASSERT_EQ(answer, fresh_answer(a.e, levels, euf)) << "run " << run << " step " << step;
                counts.solves++;
                if (answer == QORV_UNSAT) {
                    counts.unsat++;
                    continue;
                }
                if (!euf) continue;
                for (const auto& level : levels)
                    for (qorv_term f : level)
                        ASSERT_TRUE(qorv_term_is_true(gen.value(f)))
                            << "run " << run << " step " << step << ": " << repr(f);
                counts.models++;
            }
        }
    }
}

TEST(IncrementalOracle, BooleanPushAssertPopSolve) {
    SequenceCounts counts;
    ASSERT_NO_FATAL_FAILURE(
        push_assert_pop_solve(oracle_seed("IncrementalOracle Boolean"), scaled(60), 40, false, counts));
    EXPECT_GT(counts.solves, 0);
    EXPECT_GT(counts.unsat, 0);  // the sequences reach both answers
}

TEST(IncrementalOracle, EufPushAssertPopSolveWithModels) {
    SequenceCounts counts;
    ASSERT_NO_FATAL_FAILURE(push_assert_pop_solve(oracle_seed("IncrementalOracle EUF"), scaled(40), 30, true, counts));
    EXPECT_GT(counts.models, 0);
    EXPECT_GT(counts.unsat, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
