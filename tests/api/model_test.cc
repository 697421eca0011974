// Models through the C API: values of single terms, the iterator over every
// pair, when the model store is built and dropped, and iterators that
// outlive the model they were made from.
#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

std::vector<std::pair<std::string, std::string>> all_pairs(qorv_env e) {
    std::vector<std::pair<std::string, std::string>> pairs;
    qorv_model_iterator it = qorv_create_model_iterator(e);
    qorv_term t, v;
    while (qorv_model_iterator_has_next(it)) {
        EXPECT_EQ(qorv_model_iterator_next(it, &t, &v), 0);
        pairs.emplace_back(repr(t), repr(v));
    }
    qorv_destroy_model_iterator(it);
    return pairs;
}

TEST(Model, ValueOfAnEqualityWithANumberAndTheIterator) {
    ApiEnv a;
    ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
    qorv_term x = a.var("x", QORV_INT), p = a.var("p");
    ASSERT_EQ(a.assert_(a.land(a.eq(x, a.num("3")), a.lnot(p))), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(repr(qorv_get_model_value(a.e, x)), "3");
    EXPECT_TRUE(qorv_term_is_false(qorv_get_model_value(a.e, p)));
    // Compound terms have no value of their own.
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_model_value(a.e, a.eq(x, a.num("3")))));
    auto pairs = all_pairs(a.e);
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), std::make_pair(std::string("x"), std::string("3"))),
              pairs.end());

    // At the end: -1, the out-arguments unchanged, has_next 0.
    qorv_model_iterator it = qorv_create_model_iterator(a.e);
    qorv_term t, v;
    while (qorv_model_iterator_next(it, &t, &v) == 0) {
    }
    qorv_term t0 = a.t(), v0 = a.f();
    t = t0;
    v = v0;
    EXPECT_EQ(qorv_model_iterator_next(it, &t, &v), -1);
    EXPECT_EQ(t.repr, t0.repr);
    EXPECT_EQ(v.repr, v0.repr);
    EXPECT_EQ(qorv_model_iterator_has_next(it), 0);
    qorv_destroy_model_iterator(it);
}

// A satisfiable answer stands on its model, so the solve builds it; the
// lookups read that one, and the next solve, all-sat or reset drops it.
TEST(Model, BuiltOnceAfterASolveAndDroppedByTheNext) {
    ApiEnv a;
    qorv_add_theory(a.e, QORV_UF);
    qorv_term p = a.var("p"), q = a.var("q");
    a.assert_(a.lor(p, q));
    ASSERT_EQ(a.solve(), QORV_SAT);
    const ModelStore* first = a.env().model_store.get();
    ASSERT_NE(first, nullptr);
    qorv_get_model_value(a.e, p);
    qorv_get_model_value(a.e, q);
    EXPECT_EQ(a.env().model_store.get(), first);

    // The new answer changes the model: p is false now.
    qorv_push_backtrack_point(a.e);
    a.assert_(a.lnot(p));
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_NE(a.env().model_store.get(), nullptr);
    EXPECT_TRUE(qorv_term_is_false(qorv_get_model_value(a.e, p)));
    EXPECT_TRUE(qorv_term_is_true(qorv_get_model_value(a.e, q)));
    qorv_all_sat(a.e, &p, 1, nullptr, nullptr);
    EXPECT_EQ(a.env().model_store.get(), nullptr);
    qorv_get_model_value(a.e, p);
    qorv_reset_env(a.e);
    EXPECT_EQ(a.env().model_store.get(), nullptr);
}

TEST(Model, IteratorsOutliveSolvesResetsAndTheirEnvironment) {
    auto* a = new ApiEnv;
    qorv_add_theory(a->e, QORV_UF);
    qorv_term x = a->var("x", QORV_INT), y = a->var("y", QORV_INT);
    a->assert_(a->lnot(a->eq(x, y)));
    ASSERT_EQ(a->solve(), QORV_SAT);
    qorv_model_iterator it1 = qorv_create_model_iterator(a->e);
    ASSERT_EQ(a->solve(), QORV_SAT);
    qorv_model_iterator it2 = qorv_create_model_iterator(a->e);
    qorv_reset_env(a->e);
    delete a;
    int n1 = 0, n2 = 0;
    qorv_term t, v;
    while (qorv_model_iterator_next(it1, &t, &v) == 0) n1++;
    while (qorv_model_iterator_next(it2, &t, &v) == 0) n2++;
    EXPECT_EQ(n1, n2);
    EXPECT_GE(n1, 2);
    qorv_destroy_model_iterator(it2);
    qorv_destroy_model_iterator(it1);
    // A destroyed iterator is no longer one.
    EXPECT_EQ(qorv_model_iterator_has_next(it1), 0);
    EXPECT_EQ(qorv_model_iterator_next(it1, &t, &v), -1);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
