// Models through the C API: values of single terms, the iterator over every
// pair, when the model store is built and dropped, and iterators that
// outlive the model they were made from.
#include <map>

#include "api_kit.h"
#include "support/test_scale.h"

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

TEST(Model, IteratorsOutliveSolvesAndResetsButNotTheirEnvironment) {
    auto* a = new ApiEnv;
    qorv_add_theory(a->e, QORV_UF);
    qorv_term x = a->var("x", QORV_INT), y = a->var("y", QORV_INT);
    a->assert_(a->lnot(a->eq(x, y)));
    ASSERT_EQ(a->solve(), QORV_SAT);
    qorv_model_iterator it1 = qorv_create_model_iterator(a->e);
    ASSERT_EQ(a->solve(), QORV_SAT);
    qorv_model_iterator it2 = qorv_create_model_iterator(a->e);
    qorv_reset_env(a->e);
    int n1 = 0;
    qorv_term t, v;
    while (qorv_model_iterator_has_next(it1) == 1 && qorv_model_iterator_next(it1, &t, &v) == 0) n1++;
    EXPECT_EQ(qorv_model_iterator_next(it1, &t, &v), -1);
    EXPECT_EQ(qorv_model_iterator_next(it2, &t, &v), 0);
    // The environment's terms go with it: its iterators have no pairs left.
    delete a;
    EXPECT_EQ(qorv_model_iterator_has_next(it2), 0);
    EXPECT_EQ(qorv_model_iterator_next(it2, &t, &v), -1);
    EXPECT_GE(n1, 2);
    qorv_destroy_model_iterator(it2);
    qorv_destroy_model_iterator(it1);
    // A destroyed iterator is no longer one.
    EXPECT_EQ(qorv_model_iterator_has_next(it1), 0);
    EXPECT_EQ(qorv_model_iterator_next(it1, &t, &v), -1);
}

// The value of a number term (bit-vector literals print with their width).
long number_of(qorv_term v) {
    const std::string text = repr(v);
    const size_t cut = text.find('_');
    return std::strtol(text.c_str() + (cut == std::string::npos ? 0 : cut + 1), nullptr, 10);
}

// Long chains share every subterm with the next: the completion must value
// each once. The models are checked against the formulas.
TEST(Model, ALongWordChainHasAModelThatSatisfiesIt) {
    ApiEnv a;
    ASSERT_EQ(qorv_add_theory(a.e, QORV_WORD), 0);
    const int n = scaled(1500);
    qorv_term x = a.var("x", QORV_BV + 8);
    std::vector<qorv_term> ops;
    qorv_term t = x;
    for (int i = 1; i <= n; i++) {
        ops.push_back(a.var(("a" + std::to_string(i)).c_str(), QORV_BV + 8));
        t = i % 2 ? qorv_make_bv_xor(a.e, t, ops.back()) : qorv_make_bv_plus(a.e, t, ops.back());
    }
    ASSERT_EQ(a.assert_(a.eq(t, a.num("0d8_42"))), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    long acc = number_of(qorv_get_model_value(a.e, x));
    for (int i = 1; i <= n; i++) {
        qorv_term v = qorv_get_model_value(a.e, ops[size_t(i) - 1]);
        ASSERT_FALSE(QORV_ERROR_TERM(v)) << "a" << i;
        acc = i % 2 ? (acc ^ number_of(v)) : ((acc + number_of(v)) & 255);
    }
    EXPECT_EQ(acc, 42);
}

TEST(Model, ALongFunctionCycleHasATableThatClosesIt) {
    ApiEnv a;
    ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
    const int n = scaled(5000);
    qorv_type arg = QORV_INT;
    qorv_decl fd = qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg);
    qorv_term x = a.var("x", QORV_INT);
    qorv_term t = x;
    for (int i = 0; i < n; i++) t = qorv_make_uif(a.e, fd, &t);
    ASSERT_EQ(a.assert_(a.eq(t, x)), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    // The table of f as the model lists it: f(k) = v over numbers.
    std::map<std::string, std::string> table;
    qorv_model_iterator it = qorv_create_model_iterator(a.e);
    qorv_term k, v;
    while (qorv_model_iterator_next(it, &k, &v) == 0)
        if (qorv_term_is_uif(k) && qorv_term_arity(k) == 1) table[repr(qorv_term_get_arg(k, 0))] = repr(v);
    qorv_destroy_model_iterator(it);
    const std::string x_value = repr(qorv_get_model_value(a.e, x));
    std::string value = x_value;
    for (int i = 0; i < n; i++) {
        auto entry = table.find(value);
        ASSERT_NE(entry, table.end()) << "no entry f(" << value << ") after " << i << " steps";
        value = entry->second;
    }
    EXPECT_EQ(value, x_value);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
