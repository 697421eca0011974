// Linear integer arithmetic through the C API (QORV_LIA): conflicts that
// rest on equalities asserted in a popped level do not outlive the level.
#include <gmpxx.h>

#include "api_kit.h"

namespace qorv::test {
namespace {

struct IntEnv : ApiEnv {
    IntEnv() { EXPECT_EQ(qorv_add_theory(e, QORV_LIA), 0); }
    qorv_term v(const std::string& name) { return var(name.c_str(), QORV_INT); }
    qorv_term times(long k, qorv_term t) { return qorv_make_times(e, num(std::to_string(k).c_str()), t); }
    qorv_term n(long k) { return num(std::to_string(k).c_str()); }
    // False when the variable has no value (it is in no constraint).
    bool value(qorv_term t, mpq_class* out) {
        qorv_term v = qorv_get_model_value(e, t);
        if (v.repr == nullptr) return false;
        *out = mpq_class(repr(v));
        out->canonicalize();
        return true;
    }
};

// A conflict found under an equality carries that equality: once the level
// that asserted it is popped, what is left is satisfiable.
TEST(IntegerArithmeticApi, ConflictsThatRestOnAPoppedEqualityDoNotOutliveIt) {
    {
        IntEnv a;
        qorv_term x1 = a.v("x1"), x2 = a.v("x2");
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(a.eq(qorv_make_plus(a.e, a.times(2, x1), a.times(3, x2)), a.n(-1))), 0);
        ASSERT_EQ(a.assert_(qorv_make_leq(a.e, x2, a.n(4))), 0);
        ASSERT_EQ(a.assert_(qorv_make_geq(a.e, x2, a.n(4))), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(qorv_make_leq(a.e, x2, a.n(4))), 0);
        ASSERT_EQ(a.assert_(qorv_make_geq(a.e, x2, a.n(4))), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        mpq_class v;
        ASSERT_TRUE(a.value(x2, &v));
        EXPECT_EQ(v, 4);
    }
    {
        // x2 = 4 one level above the equality, then alone after both pops.
        IntEnv a;
        qorv_term x1 = a.v("x1"), x2 = a.v("x2");
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(a.eq(qorv_make_plus(a.e, a.times(2, x1), a.times(3, x2)), a.n(-1))), 0);
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(a.eq(x2, a.n(4))), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(a.eq(x2, a.n(4))), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        mpq_class v;
        ASSERT_TRUE(a.value(x2, &v));
        EXPECT_EQ(v, 4);
    }
}

}  // namespace
}  // namespace qorv::test
