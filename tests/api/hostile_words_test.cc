// Words of no bits through the C API: every road by which a caller could
// make one (declarations, literals, extensions, selections, concatenations
// and rebuilt terms) answers its error value, and the process goes on; the
// narrowest word, one bit, works end to end. Each road runs in a child: some
// of them once ended the process.
#include <cstdio>
#include <functional>
#include <string>

#include "api_kit.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Road {
    const char* what;
    std::function<bool(ApiEnv&)> refused;  // true when the road answered its error value
};

bool no_term(qorv_term t) {
    if (!QORV_ERROR_TERM(t)) std::printf("made a term of type %d\n", qorv_term_get_type(t));
    return QORV_ERROR_TERM(t);
}

TEST(HostileWords, NoRoadMakesAWordOfWidthZero) {
    const qorv_type bv0 = QORV_BV + 0;
    const Road roads[] = {
        {"variable", [&](ApiEnv& a) { return QORV_ERROR_DECL(a.decl("x", bv0)); }},
        {"function result",
         [&](ApiEnv& a) {
             qorv_type arg = QORV_INT;
             return QORV_ERROR_DECL(qorv_declare_uif(a.e, "f", bv0, 1, &arg));
         }},
        {"function argument",
         [&](ApiEnv& a) {
             qorv_type args[] = {QORV_BV + 8, bv0};
             return QORV_ERROR_DECL(qorv_declare_uif(a.e, "g", QORV_BOOL, 2, args));
         }},
        {"declaration through a tcc environment",
         [&](ApiEnv& a) {
             ApiEnv tcc(qorv_create_tcc_env(a.e, 0));
             return QORV_ERROR_DECL(tcc.decl("x", bv0));
         }},
        {"literals",
         [](ApiEnv& a) {
             bool all = true;
             for (const char* text : {"0b0_0", "0d0_0", "0h0_0", "0o0_0", "0d00_0"}) all = no_term(a.num(text)) && all;
             return all;
         }},
        {"extensions to no bits",
         [](ApiEnv& a) {
             qorv_term w = a.var("w", QORV_BV + 8);
             return no_term(qorv_make_bv_zext(a.e, w, 0)) && no_term(qorv_make_bv_sext(a.e, w, 0));
         }},
        {"selection with the low bit above the high one",
         [](ApiEnv& a) { return no_term(qorv_make_bv_select(a.e, a.var("w", QORV_BV + 8), 2, 3)); }},
        // 65536 bits are 0 in the 16 bits of a sort's width.
        {"concatenation of 65536 bits",
         [](ApiEnv& a) {
             return no_term(qorv_make_bv_concat(a.e, a.var("top", QORV_BV + 65535), a.var("b", QORV_BV + 1)));
         }},
        {"concatenation rebuilt over 65536 bits",
         [](ApiEnv& a) {
             qorv_term w = a.var("w", QORV_BV + 8);
             qorv_term wide[] = {a.var("top", QORV_BV + 65535), a.var("b", QORV_BV + 1)};
             return no_term(qorv_replace_args(a.e, qorv_make_bv_concat(a.e, w, w), wide));
         }},
    };
    for (const Road& road : roads)
        EXPECT_TRUE(passes_in_child([&] {
            ApiEnv a;
            if (!road.refused(a)) return false;
            // The environment goes on, and a refused name is still free.
            qorv_term x = a.var("x", QORV_BV + 1);
            qorv_add_theory(a.e, QORV_WORD);
            return !QORV_ERROR_TERM(x) && a.assert_(a.eq(x, a.num("0b1_1"))) == 0 && a.solve() == QORV_SAT;
        }))
            << road.what;
}

// The narrowest word: declared, extended, solved, its model value read, and
// printed and read back in both languages.
TEST(HostileWords, OneBitWordsWorkEndToEnd) {
    ApiEnv a;
    ASSERT_EQ(qorv_add_theory(a.e, QORV_WORD), 0);
    qorv_term x = a.var("x", QORV_BV + 1);
    qorv_term wide = qorv_make_bv_sext(a.e, x, 8);
    ASSERT_EQ(qorv_term_get_type(wide), QORV_BV + 8);
    qorv_term f = a.eq(wide, a.num("0d8_255"));
    ASSERT_EQ(a.assert_(f), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(repr(qorv_get_model_value(a.e, x)), repr(a.num("0b1_1")));

    char* native = qorv_to_qorv(a.e, f);
    char* smt = qorv_to_smtlib(a.e, f);
    ASSERT_TRUE(native && smt);
    EXPECT_EQ(qorv_from_qorv(a.e, native).repr, f.repr) << native;
    EXPECT_EQ(qorv_from_smt(a.e, smt).repr, f.repr) << smt;
    std::free(native);
    std::free(smt);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
