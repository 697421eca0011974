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

// Environments over one Formula, one splitting equalities (split_eq on) and
// one not: the first's split of x = 3 marks x <= 3 and 3 <= x in the
// Formula, but only its own engine holds the clauses that tie them to the
// equality. In the second, 3 <= x is a bound of its own and must reach the
// theory solver (it was dropped as a half implied by its equality: a
// satisfiable answer to 3 <= x & x <= 1, and a model below 3).
TEST(DifferenceLogicApi, HalvesSplitInAnotherEnvironmentStayBounds) {
    const struct {
        std::vector<qorv_theory> theories;
    } cases[] = {{{QORV_IDL}}, {{QORV_UTVPI}}, {{QORV_LIA}}, {{QORV_IDL, QORV_UF}}, {{QORV_UF, QORV_IDL}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "theories " << c.theories.size() << ", first " << c.theories[0]);
        DlEnv splitting(c.theories, QORV_INT, true);
        qorv_term x = splitting.v("x");
        ASSERT_EQ(splitting.assert_(splitting.eq(x, splitting.num("3"))), 0);
        ASSERT_EQ(splitting.solve(), QORV_SAT);
        for (bool sat : {true, false}) {
            SCOPED_TRACE(sat ? "3 <= x <= 5" : "3 <= x <= 1");
            DlEnv b(c.theories, QORV_INT, false);
            qorv_destroy_env(b.e);
            b.e = qorv_create_shared_env(splitting.e);
            for (qorv_theory t : c.theories) ASSERT_EQ(qorv_add_theory(b.e, t), 0);
            ASSERT_EQ(qorv_set_option(b.e, "split_eq", "false"), 0);
            ASSERT_EQ(b.assert_(qorv_make_leq(b.e, b.num("3"), x)), 0);
            ASSERT_EQ(b.assert_(qorv_make_leq(b.e, x, b.num(sat ? "5" : "1"))), 0);
            ASSERT_EQ(b.solve(), sat ? QORV_SAT : QORV_UNSAT);
            if (!sat) continue;
            EXPECT_GE(b.value(x), 3);
            EXPECT_LE(b.value(x), 5);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
