// Environments: shared environments exchange terms and answer on their own,
// destruction in either order (the dependent one first, as required), reset
// keeps terms, and the fatal path of an internal failure.
#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

TEST(Env, SharedEnvironmentsExchangeTermsAndAnswerOnTheirOwn) {
    qorv_env owner = qorv_create_env();
    qorv_env s1 = qorv_create_shared_env(owner);
    qorv_env s2 = qorv_create_shared_env(owner);
    api::Env* e1 = api::env_of(s1);
    EXPECT_EQ(reinterpret_cast<void*>(e1->parent), owner.repr);
    EXPECT_EQ(e1->formula, api::env_of(owner)->formula);
    qorv_term p = qorv_make_variable(s1, qorv_declare_variable(s1, "p", QORV_BOOL));
    // One declaration and one term across the three.
    EXPECT_EQ(T(qorv_make_variable(owner, qorv_declare_variable(owner, "p", QORV_BOOL))), T(p));
    qorv_assert_formula(s1, p);
    qorv_assert_formula(s2, qorv_make_not(s2, p));
    EXPECT_EQ(qorv_solve(s1), QORV_SAT);
    EXPECT_EQ(qorv_solve(s2), QORV_SAT);
    qorv_assert_formula(s2, p);
    EXPECT_EQ(qorv_solve(s2), QORV_UNSAT);
    EXPECT_EQ(qorv_solve(s1), QORV_SAT);
    EXPECT_EQ(qorv_solve(owner), QORV_SAT);
    // Dependent environments go first; then the owner frees the Formula once.
    qorv_destroy_env(s2);
    EXPECT_EQ(repr(p), "p");
    qorv_destroy_tcc_env(s1);  // either destroy function destroys either kind
    qorv_destroy_env(owner);
    qorv_destroy_env(qorv_env{nullptr});
}

TEST(Env, FlagsOfTermsBuiltInAnotherEnvironmentReachTheRoad) {
    ApiEnv owner;
    ApiEnv shared(qorv_create_shared_env(owner.e));
    qorv_term c = shared.var("c");
    qorv_term x = shared.var("x", QORV_INT), y = shared.var("y", QORV_INT);
    // Built in the shared environment, asserted in the owner.
    qorv_term atom = qorv_make_lt(shared.e, qorv_make_ite(shared.e, c, x, y), x);
    EXPECT_TRUE(owner.env().shared->flags.ite_removal);
    owner.assert_(atom);
    EXPECT_TRUE(owner.env().flags.ite_removal);
    for (const std::string& clause : engine_clauses(owner.env()))
        EXPECT_EQ(clause.find("ITE"), std::string::npos) << clause;
}

// An environment with interpolation on splits the arithmetic equalities it
// takes; one without, over the same terms, keeps them whole and its integer
// solver must still hear them (it set them aside as split, answering sat to
// x = -3/2 over the integers).
TEST(Env, EqualitiesSplitInAnotherEnvironmentReachTheIntegerSolver) {
    for (int comb : {QORV_COMB_NONE, QORV_COMB_DTC})
        for (const char* rail : {"off", "cnf", "circuit"})
            for (bool uf_first : {false, true})
                for (int formula = 0; formula < 2; formula++) {
                    ApiEnv owner;
                    ApiEnv plain(qorv_create_shared_env(owner.e));
                    for (ApiEnv* e : {&owner, &plain}) {
                        if (uf_first) qorv_add_theory(e->e, QORV_UF);
                        qorv_add_theory(e->e, QORV_LIA);
                        if (!uf_first) qorv_add_theory(e->e, QORV_UF);
                        qorv_set_theory_combination(e->e, comb);
                        qorv_set_option(e->e, "dual_rail", rail);
                    }
                    ASSERT_EQ(qorv_init_interpolation(owner.e), 0);
                    qorv_term x = owner.var("x", QORV_INT), y = owner.var("y", QORV_INT);
                    // No integer x is -3/2; no integers x, y make 2x + 2y odd.
                    qorv_term eq = formula == 0
                                       ? owner.eq(x, owner.num("-3/2"))
                                       : owner.eq(qorv_make_plus(owner.e, qorv_make_times(owner.e, owner.num("2"), x),
                                                                 qorv_make_times(owner.e, owner.num("2"), y)),
                                                  owner.num("-1"));
                    owner.assert_(eq);
                    plain.assert_(eq);
                    EXPECT_EQ(plain.solve(), QORV_UNSAT)
                        << repr(eq) << " comb " << comb << " dual_rail " << rail << (uf_first ? " UF first" : "");
                    EXPECT_EQ(owner.solve(), QORV_UNSAT) << repr(eq);
                }
}

TEST(Env, ResetKeepsTermsAndDropsLevels) {
    ApiEnv a;
    qorv_term p = a.var("p");
    a.assert_(p);
    qorv_push_backtrack_point(a.e);
    a.assert_(a.lnot(p));
    EXPECT_EQ(a.solve(), QORV_UNSAT);
    qorv_reset_env(a.e);
    EXPECT_EQ(a.env().level_formulas.size(), 1u);
    EXPECT_TRUE(a.env().level_assumptions.empty());
    EXPECT_EQ(qorv_pop_backtrack_point(a.e), -1);
    a.assert_(a.lnot(p));  // terms from before the reset
    EXPECT_EQ(a.solve(), QORV_SAT);
}

TEST(Env, ManyEnvironmentsCreatedAndDestroyedInEitherOrder) {
    for (int round = 0; round < 20; round++) {
        qorv_env owner = qorv_create_env();
        std::vector<qorv_env> shared;
        for (int i = 0; i < 3; i++) shared.push_back(qorv_create_shared_env(owner));
        for (qorv_env s : shared) {
            qorv_term p = qorv_make_variable(s, qorv_declare_variable(s, "p", QORV_BOOL));
            qorv_assert_formula(s, qorv_make_or(s, p, qorv_make_not(s, p)));
            qorv_solve(s);
        }
        if (round % 2) std::reverse(shared.begin(), shared.end());
        for (qorv_env s : shared) qorv_destroy_env(s);
        qorv_destroy_env(owner);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
