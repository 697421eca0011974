// Difference logic through the C API: the integer and real codes, the two
// together, strict bounds in models, and a second solve over atoms asserted
// after the first.
#include <gmpxx.h>

#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// An environment for difference logic over one variable type.
struct DlEnv : ApiEnv {
    qorv_type type;
    DlEnv(std::vector<qorv_theory> theories, qorv_type var_type, bool split_eq = true) : type(var_type) {
        for (qorv_theory t : theories) EXPECT_EQ(qorv_add_theory(e, t), 0);
        EXPECT_EQ(qorv_set_option(e, "split_eq", split_eq ? "true" : "false"), 0);
    }
    qorv_term v(const char* name) { return var(name, type); }
    // a - b <= k (or < k when strict)
    qorv_term diff(qorv_term a, qorv_term b, const char* k, bool strict = false) {
        qorv_term d = qorv_make_minus(e, a, b);
        return strict ? qorv_make_lt(e, d, num(k)) : qorv_make_leq(e, d, num(k));
    }
    mpq_class value(qorv_term t) {
        mpq_class q(repr(qorv_get_model_value(e, t)));
        q.canonicalize();
        return q;
    }
};

TEST(DifferenceLogicApi, NegativeCycleIsUnsat) {
    DlEnv a({QORV_IDL}, QORV_INT);
    qorv_term x = a.v("x"), y = a.v("y");
    ASSERT_EQ(a.assert_(a.land(a.diff(x, y, "1"), a.diff(y, x, "-2"))), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

TEST(DifferenceLogicApi, EqualBoundsRefuteADisequality) {
    struct Case {
        qorv_theory theory;
        qorv_type type;
        bool split_eq;
    };
    const Case cases[] = {{QORV_IDL, QORV_INT, true},
                          {QORV_IDL, QORV_INT, false},
                          {QORV_RDL, QORV_REAL, true},
                          {QORV_RDL, QORV_REAL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "theory " << c.theory << " split_eq " << c.split_eq);
        DlEnv a({c.theory}, c.type, c.split_eq);
        qorv_term x = a.v("x"), y = a.v("y");
        ASSERT_EQ(a.assert_(a.land(a.land(a.diff(x, y, "0"), a.diff(y, x, "0")), a.lnot(a.eq(x, y)))), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
    }
}

// x - y < 1/2, y - z <= 3/4, z - x <= -5/4: unsat; without the last atom
// sat, and the model keeps the strict bound.
void check_real_triangle(const std::vector<qorv_theory>& theories) {
    DlEnv a(theories, QORV_REAL);
    qorv_term x = a.v("x"), y = a.v("y"), z = a.v("z");
    ASSERT_EQ(a.assert_(a.land(a.diff(x, y, "1/2", true), a.diff(y, z, "3/4"))), 0);
    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
    ASSERT_EQ(a.assert_(a.diff(z, x, "-5/4")), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    const mpq_class vx = a.value(x), vy = a.value(y), vz = a.value(z);
    EXPECT_LT(vx - vy, mpq_class(1, 2));
    EXPECT_LE(vy - vz, mpq_class(3, 4));
}

TEST(DifferenceLogicApi, RealStrictBoundsHoldInTheModel) { check_real_triangle({QORV_RDL}); }

TEST(DifferenceLogicApi, BothCodesTogetherAnswerAsOne) {
    check_real_triangle({QORV_IDL, QORV_RDL});
    DlEnv a({QORV_IDL, QORV_RDL}, QORV_INT);
    qorv_term x = a.v("x"), y = a.v("y");
    ASSERT_EQ(a.assert_(a.land(a.diff(x, y, "1"), a.diff(y, x, "-2"))), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

TEST(DifferenceLogicApi, SecondSolveDecidesAtomsAssertedAfterTheFirst) {
    DlEnv a({QORV_IDL}, QORV_INT);
    qorv_term x = a.v("x"), y = a.v("y"), z = a.v("z");
    ASSERT_EQ(a.assert_(a.land(a.diff(x, y, "2"), a.diff(y, z, "3"))), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_LE(a.value(x) - a.value(y), 2);
    EXPECT_LE(a.value(y) - a.value(z), 3);
    ASSERT_EQ(a.assert_(a.diff(z, x, "-4")), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_LE(a.value(z) - a.value(x), -4);
    ASSERT_EQ(a.assert_(a.diff(z, x, "-6")), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
