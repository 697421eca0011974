// Size and depth bounds of the basic bit-vector solver: wide multipliers
// and dividers cost O(w^2) gates once, sub-terms shared by many atoms are
// blasted once, and terms far deeper than the call stack allows for
// recursion go through every walk.
#include <gtest/gtest.h>

#include "support/test_scale.h"
#include "theorysolver/bvsolver/bvb_kit.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvb::BvbKit;

TEST(BasicBvScale, WideMultipliersAndDividersAreQuadraticAndBuiltOnce) {
    for (const char* op : {"bvmul", "bvudiv", "bvsrem"}) {
        SCOPED_TRACE(op);
        const unsigned w = 64;
        BvbKit k;
        Term* x = k.word("x", w);
        Term* y = k.word("y", w);
        Term* z = k.word("z", w);
        Term* product = k.raw(op, {x, y});
        const size_t before = k.f.get_term_bank().size();
        Term* atom = k.f.make_equal(product, z);
        k.tell({atom});
        const size_t gates = k.f.get_term_bank().size() - before;
        std::cout << op << " at width " << w << ": " << gates << " terms\n";
        EXPECT_GT(gates, w * w);
        EXPECT_LT(gates, 32 * w * w);  // gates and their CNF literals
        // A second atom over the same term adds only its own comparison.
        const uint64_t runs = k.inner().blaster().hook_runs();
        const size_t terms = k.f.get_term_bank().size();
        k.tell({k.f.make_word_ult(product, x)});
        EXPECT_EQ(k.inner().blaster().hook_runs(), runs + 1);
        EXPECT_LT(k.f.get_term_bank().size() - terms, 16 * w);
    }
}

TEST(BasicBvScale, SharedSubTermsAreBlastedOnce) {
    const int n = test::scaled(100000);
    // Wide enough that the n constants are distinct at every scale.
    unsigned w = 17;
    while ((int64_t(1) << w) <= n) ++w;
    BvbKit k;
    Term* x = k.word("x", w);
    Term* y = k.word("y", w);
    Term* sum = k.f.make_word_add(x, y);
    std::vector<Term*> atoms;
    for (int i = 0; i < n; ++i) atoms.push_back(k.f.make_word_ult(sum, k.num((uint64_t)i, w)));
    k.tell(atoms);
    // x, y and the sum once; then one constant and one comparison per atom.
    EXPECT_EQ(k.inner().blaster().hook_runs(), 3u + 2u * (uint64_t)n);
    k.assign({k.lit(atoms[n - 1]), k.lit(atoms[n / 2], false)});
    ASSERT_TRUE(k.check());
    const int64_t s = k.value(sum);
    EXPECT_GE(s, n / 2);
    EXPECT_LT(s, n - 1);
    EXPECT_EQ(s, (k.value(x) + k.value(y)) % (int64_t(1) << w));
}

TEST(BasicBvScale, DeepTermsNeedNoRecursion) {
    const int depth = test::scaled(100000);
    BvbKit k;
    Term* y = k.word("y", 2);
    Term* z = k.word("z", 2);
    // Alternating and/or: nothing folds, every bit is a formula as deep as
    // the chain.
    Term* t = k.word("x", 2);
    for (int i = 0; i < depth; ++i) t = i % 2 ? k.raw("bvor", {t, z}) : k.raw("bvand", {t, y});
    Term* atom = k.f.make_equal(t, k.num(3, 2));
    // A deep Boolean structure over word atoms goes through the walk too.
    Term* y_set = k.f.make_equal(y, k.num(3, 2));
    Term* nest = y_set;
    for (int i = 0; i < depth; ++i) nest = k.f.make_and(k.f.make_or(nest, k.f.make_word_ult(z, y)), y_set);
    Term* nest_bits = k.inner().blaster()(nest);
    ASSERT_NE(nest_bits, nullptr);
    EXPECT_FALSE(nest_bits->is_atom());
    k.tell({atom});
    k.assign({k.lit(atom)});
    ASSERT_TRUE(k.check());
    EXPECT_EQ(k.value(t), 3);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
