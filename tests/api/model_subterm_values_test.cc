// Values of the arithmetic subterms of the input in a model: the class of
// a compound term takes the value its operator gives over its arguments'
// values, whatever their classes hold them by.
#include <string>
#include <vector>

#include "api_kit.h"
#include "model_check.h"
#include "model_gen.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// u + x = ite(b, z, w) - (x - y) with x = 3, y = 2: x - y is a class of its
// own in the completion. Taken as a fresh value 0, its equality folds to
// x = y and joins the classes of 3 and 2 (x read as 2).
TEST(ModelSubtermValues, DifferenceInsideAnEqualityTakesItsArgumentsValues) {
    for (bool euf : {false, true})
        for (int m = 0; m < 3; m++)
            for (const char* rail : {"off", "cnf", "circuit"}) {
                if (!euf && m > 0) continue;
                const std::string setting =
                    std::string(euf ? "QF_UFLIA " : "QF_LIA ") + kCombinationNames[m] + " " + rail;
                ApiEnv a;
                if (euf) {
                    ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
                }
                ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
                if (m > 0) {
                    ASSERT_EQ(qorv_set_theory_combination(a.e, kCombinations[m]), 0);
                }
                ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
                qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT), z = a.var("z", QORV_INT);
                qorv_term w = a.var("w", QORV_INT), u = a.var("u", QORV_INT), b = a.var("b");
                qorv_term ite = qorv_make_ite(a.e, b, z, w);
                qorv_term difference = qorv_make_minus(a.e, x, y);
                qorv_term right = qorv_make_minus(a.e, ite, difference);
                qorv_term left = qorv_make_plus(a.e, u, x);
                const std::vector<qorv_term> roots{b, a.eq(x, a.num("3")), a.eq(y, a.num("2")), a.eq(z, a.num("5")),
                                                   a.eq(w, a.num("6")), a.eq(left, right)};
                qorv_term all = a.t();
                for (qorv_term r : roots) {
                    ASSERT_EQ(a.assert_(r), 0);
                    all = a.land(all, r);
                }
                ASSERT_EQ(a.solve(), QORV_SAT) << setting;
                ApiModelCheck check(a.e);
                EXPECT_TRUE(check.holds(all)) << setting << "\n" << check.listing();
                EXPECT_TRUE(check.problems().empty()) << setting << "\n" << check.report();
                EXPECT_EQ(repr(qorv_get_model_value(a.e, x)), "3") << setting;
                EXPECT_EQ(repr(qorv_get_model_value(a.e, u)), "1") << setting;
            }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
