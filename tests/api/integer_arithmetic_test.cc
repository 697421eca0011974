// Linear integer arithmetic through the C API (QORV_LIA): conflicts that
// rest on equalities asserted in a popped level do not outlive the level;
// unbounded problems get an integral model.
#include <gmpxx.h>

#include <vector>

#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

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

// Unbounded problems whose branch and bound alone walks off to infinity:
// the integer solver's integral point decides them, and that point is the
// model (integral, every inequality holds).
TEST(IntegerArithmeticApi, UnboundedProblemsGetAnIntegralModel) {
    // Rows of sum(coeff x var) <= bound over five variables.
    struct Row {
        long c[5];
        long bound;
    };
    const std::vector<std::vector<Row>> problems = {
        {{{-2, 0, -4, 0, 1}, -2}, {{-2, 0, 0, 0, 0}, 2}, {{-3, 3, 5, 0, 4}, 2}, {{1, 0, -3, 3, 1}, -1},
         {{2, 0, -3, 0, 0}, -2}},
        // The same with x3 pushed far from the origin.
        {{{-2, 0, -4, 0, 1}, -2}, {{-2, 0, 0, 0, 0}, 2}, {{-3, 3, 5, 0, 4}, 2}, {{1, 0, -3, 3, 1}, -1},
         {{2, 0, -3, 0, 0}, -2}, {{0, 0, 0, -1, 0}, -1000}},
    };
    for (const auto& rows : problems) {
        IntEnv a;
        std::vector<qorv_term> x;
        for (int i = 0; i < 5; i++) x.push_back(a.v("x" + std::to_string(i)));
        for (const Row& r : rows) {
            qorv_term sum = a.n(0);
            for (int i = 0; i < 5; i++)
                if (r.c[i] != 0) sum = qorv_make_plus(a.e, sum, a.times(r.c[i], x[i]));
            ASSERT_EQ(a.assert_(qorv_make_leq(a.e, sum, a.n(r.bound))), 0);
        }
        ASSERT_EQ(a.solve(), QORV_SAT);
        std::vector<mpq_class> values(5);
        for (int i = 0; i < 5; i++) {
            if (!a.value(x[i], &values[i])) values[i] = 0;
            EXPECT_EQ(values[i].get_den(), 1);
        }
        for (const Row& r : rows) {
            mpq_class sum = 0;
            for (int i = 0; i < 5; i++) sum += r.c[i] * values[i];
            EXPECT_LE(sum, r.bound);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
