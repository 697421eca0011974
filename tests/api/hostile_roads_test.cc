// Hostile callers on recently changed roads of the C API: odd spellings of
// literals that must name one term, and answers that must follow from them.
#include <string>

#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Two spellings of one word constant (a width with leading zeros, another
// base): one term, so a function over it takes one value there. They were
// two terms once, and EUF, which knows no values, let f(0d08_1) and
// f(0d8_1) differ (satisfiable under no combination mode and under DTC).
TEST(HostileRoads, WordLiteralsOfOneValueAreOneTerm) {
    struct Spelling {
        const char* a;
        const char* b;
        int width;
        bool read;  // also through the reader (it takes no octal word, no hex letter)
    };
    const Spelling spellings[] = {
        {"0d08_1", "0d8_1", 8, true},
        {"0b0008_11", "0h8_3", 8, true},
        {"0h016_ff", "0d16_255", 16, false},
        {"0o03_7", "0b3_111", 3, false},
    };
    for (const Spelling& s : spellings) {
        for (int comb : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC}) {
            SCOPED_TRACE(std::string(s.a) + " and " + s.b + ", combination " + std::to_string(comb));
            ApiEnv api;
            const qorv_term a = api.num(s.a), b = api.num(s.b);
            ASSERT_FALSE(QORV_ERROR_TERM(a));
            ASSERT_FALSE(QORV_ERROR_TERM(b));
            EXPECT_EQ(qorv_term_id(a), qorv_term_id(b));
            EXPECT_EQ(qorv_term_get_type(a), QORV_BV + s.width);
            qorv_type w = QORV_BV + s.width;
            const qorv_decl f = qorv_declare_uif(api.e, "f", w, 1, &w);
            qorv_term fa = qorv_make_uif(api.e, f, const_cast<qorv_term*>(&a));
            qorv_term fb = qorv_make_uif(api.e, f, const_cast<qorv_term*>(&b));
            ASSERT_EQ(qorv_add_theory(api.e, QORV_UF), 0);
            ASSERT_EQ(qorv_add_theory(api.e, QORV_WORD), 0);
            ASSERT_EQ(qorv_set_theory_combination(api.e, comb), 0);
            ASSERT_EQ(api.assert_(api.lnot(api.eq(fa, fb))), 0);
            EXPECT_EQ(api.solve(), QORV_UNSAT);
            if (!s.read) continue;
            // The same through the reader.
            const std::string text = std::string("!(f(") + s.a + ") = f(" + s.b + "))";
            const qorv_term parsed = qorv_from_string(api.e, text.c_str());
            ASSERT_FALSE(QORV_ERROR_TERM(parsed));
            EXPECT_TRUE(qorv_term_is_false(parsed)) << repr(parsed);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
