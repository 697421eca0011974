// Hostile input for the arithmetic and bit-vector solvers through the C API:
// interpolation groups out of range and interpolants asked at the wrong
// time, huge constants, deep and exponentially shared terms, operands of
// the wrong sort or width, terms of another environment in theory-check
// environments, and text with NUL bytes. Nothing may crash or hang, and
// every answer given must pass its check.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api_kit.h"
#include "arith_itp_kit.h"
#include "support/child_process.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

const qorv_theory arithmetic[] = {QORV_LRA, QORV_LIA, QORV_IDL, QORV_RDL, QORV_UTVPI};

const char* theory_name(qorv_theory t) {
    switch (t) {
        case QORV_LRA: return "LRA";
        case QORV_LIA: return "LIA";
        case QORV_IDL: return "IDL";
        case QORV_RDL: return "RDL";
        case QORV_UTVPI: return "UTVPI";
        default: return "other";
    }
}

qorv_type number_sort(qorv_theory t) { return t == QORV_LRA || t == QORV_RDL ? QORV_REAL : QORV_INT; }

// a - b <= k
qorv_term diff_leq(ApiEnv& a, qorv_term x, qorv_term y, const std::string& k) {
    return qorv_make_leq(a.e, qorv_make_minus(a.e, x, y), a.num(k.c_str()));
}

// Checks I against A (the formulas of group A) and B: A implies I, I and B
// are inconsistent, and I speaks only of symbols common to both.
void expect_interpolant(ApiEnv& a, qorv_theory theory, qorv_term itp, qorv_term fa, qorv_term fb) {
    ASSERT_FALSE(QORV_ERROR_TERM(itp));
    EXPECT_EQ(self_solve(a, theory, T(a.land(fa, a.lnot(itp)))), QORV_UNSAT) << repr(itp);
    EXPECT_EQ(self_solve(a, theory, T(a.land(itp, fb))), QORV_UNSAT) << repr(itp);
    for (const Symbol* s : uncommon_symbols(T(fa), T(fb), T(itp))) ADD_FAILURE() << s->get_name() << " is not common";
}

// An environment with interpolation on and two groups.
struct ItpEnv : ApiEnv {
    int ga = -1, gb = -1;
    explicit ItpEnv(qorv_theory theory) {
        EXPECT_EQ(qorv_add_theory(e, theory), 0);
        EXPECT_EQ(qorv_init_interpolation(e), 0);
        ga = qorv_create_itp_group(e);
        gb = qorv_create_itp_group(e);
    }
    void assert_in(int g, qorv_term f) {
        ASSERT_EQ(qorv_set_itp_group(e, g), 0);
        ASSERT_EQ(assert_(f), 0);
    }
};

// A chain x0 < x1 < ... < xn in A, with steps of size `step`; B closes the
// cycle with xn - x0 <= n*step - 1. Unsatisfiable in every theory.
TEST(HostileSolvers, HugeConstantsGiveCheckedInterpolants) {
    const std::string big = "1" + std::string(100, '0');
    for (qorv_theory theory : arithmetic) {
        SCOPED_TRACE(theory_name(theory));
        ItpEnv a(theory);
        const qorv_type s = number_sort(theory);
        qorv_term x = a.var("x", s), y = a.var("y", s), z = a.var("z", s);
        qorv_term fa = a.land(diff_leq(a, x, y, "-" + big), diff_leq(a, y, z, "5"));
        qorv_term fb = diff_leq(a, z, x, std::string(99, '9') + "4");  // 10^100 - 6
        a.assert_in(a.ga, fa);
        a.assert_in(a.gb, fb);
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        int groups[] = {a.ga};
        expect_interpolant(a, theory, qorv_get_interpolant(a.e, groups, 1), fa, fb);
        EXPECT_FALSE(QORV_ERROR_TERM(qorv_get_unsat_core(a.e)));
    }
}

TEST(HostileSolvers, HugeRationalsGiveCheckedInterpolants) {
    ItpEnv a(QORV_LRA);
    qorv_term x = a.var("x", QORV_REAL), y = a.var("y", QORV_REAL);
    const std::string tiny = "1/" + std::string("1") + std::string(100, '0');
    qorv_term fa = qorv_make_lt(a.e, qorv_make_times(a.e, a.num(("7" + std::string(80, '3') + "/" + "3" + std::string(90, '1')).c_str()), x), y);
    qorv_term fb = a.land(qorv_make_geq(a.e, x, a.num(tiny.c_str())),
                          qorv_make_leq(a.e, y, a.num("0")));
    a.assert_in(a.ga, fa);
    a.assert_in(a.gb, fb);
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    int groups[] = {a.ga};
    expect_interpolant(a, QORV_LRA, qorv_get_interpolant(a.e, groups, 1), fa, fb);
}

// Group ids and the times an interpolant is asked for.
TEST(HostileSolvers, GroupIdsAndTimesOfAsking) {
    for (qorv_theory theory : arithmetic) {
        SCOPED_TRACE(theory_name(theory));
        ApiEnv off;
        qorv_add_theory(off.e, theory);
        int g0 = 0;
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(off.e, &g0, 1)));
        EXPECT_EQ(qorv_create_itp_group(off.e), -1);
        EXPECT_EQ(qorv_set_itp_group(off.e, 0), -1);
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_unsat_core(off.e)));

        ItpEnv a(theory);
        EXPECT_EQ(qorv_init_interpolation(a.e), -1);
        const qorv_type s = number_sort(theory);
        qorv_term x = a.var("x", s), y = a.var("y", s);
        // Before any answer.
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(a.e, &g0, 1)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_unsat_core(a.e)));
        qorv_term* lemmas = nullptr;
        EXPECT_EQ(qorv_get_theory_lemmas(a.e, nullptr), -1);
        EXPECT_GE(qorv_get_theory_lemmas(a.e, &lemmas), 0);
        std::free(lemmas);
        for (int bad : {-1, INT_MIN}) EXPECT_EQ(qorv_set_itp_group(a.e, bad), -1);

        qorv_term fa = diff_leq(a, x, y, "-1");
        qorv_term fb = diff_leq(a, y, x, "0");
        a.assert_in(a.ga, fa);
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        a.assert_in(a.gb, fb);
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        // Ids out of range: negative ones are refused; ids of no group
        // leave A empty (the interpolant is then valid: true) or all of it.
        for (int bad : {-1, INT_MIN}) EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(a.e, &bad, 1)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(a.e, nullptr, 2)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(a.e, &g0, -1)));
        int unknown[] = {INT_MAX, 12345};
        qorv_term none = qorv_get_interpolant(a.e, unknown, 2);
        expect_interpolant(a, theory, none, a.t(), a.land(fa, fb));
        int both[] = {a.ga, a.gb, a.ga};
        qorv_term all = qorv_get_interpolant(a.e, both, 3);
        expect_interpolant(a, theory, all, a.land(fa, fb), a.t());
        qorv_term empty = qorv_get_interpolant(a.e, nullptr, 0);
        expect_interpolant(a, theory, empty, a.t(), a.land(fa, fb));
        int ga[] = {a.ga};
        expect_interpolant(a, theory, qorv_get_interpolant(a.e, ga, 1), fa, fb);
        // After the pop the answer is gone.
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(a.e, ga, 1)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_unsat_core(a.e)));
        ASSERT_EQ(a.solve(), QORV_SAT);
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_get_interpolant(a.e, ga, 1)));
        // A group id never created is still a group, and a popped group
        // can take formulas again.
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        a.assert_in(1 << 30, fb);
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        int far[] = {1 << 30};
        expect_interpolant(a, theory, qorv_get_interpolant(a.e, far, 1), fb, fa);
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        a.assert_in(a.gb, fb);
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        expect_interpolant(a, theory, qorv_get_interpolant(a.e, ga, 1), fa, fb);
        int gb[] = {a.gb};
        expect_interpolant(a, theory, qorv_get_interpolant(a.e, gb, 1), fb, fa);
    }
}

// t0 = x, t(i+1) = t(i) + t(i): a DAG of n nodes and 2^n leaves.
qorv_term doubling(ApiEnv& a, qorv_term x, int n) {
    qorv_term t = x;
    for (int i = 0; i < n; i++) t = qorv_make_plus(a.e, t, t);
    return t;
}

// b(i+1) = (b(i) or p(i)) and (b(i) or q(i)): a Boolean DAG of 2^n leaves.
qorv_term boolean_doubling(ApiEnv& a, qorv_term b, int n) {
    for (int i = 0; i < n; i++) {
        qorv_term p = a.var(("p" + std::to_string(i)).c_str());
        qorv_term q = a.var(("q" + std::to_string(i)).c_str());
        b = a.land(a.lor(b, p), a.lor(b, q));
    }
    return b;
}

TEST(HostileSolvers, SharedTermsPrintInLinearSize) {
    ItpEnv a(QORV_LRA);
    qorv_term x = a.var("x", QORV_REAL), y = a.var("y", QORV_REAL);
    qorv_term b = a.var("b");
    qorv_term big = doubling(a, x, 80);
    qorv_term shared = boolean_doubling(a, b, 60);
    // A: 2^80 x <= y and shared; B: y < 0 and x >= 1 and shared.
    qorv_term fa = a.land(qorv_make_leq(a.e, big, y), shared);
    qorv_term fb = a.land(a.land(qorv_make_lt(a.e, y, a.num("0")), qorv_make_geq(a.e, x, a.num("1"))), shared);
    a.assert_in(a.ga, fa);
    a.assert_in(a.gb, fb);
    ASSERT_EQ(a.solve(), QORV_UNSAT);
    int ga[] = {a.ga};
    qorv_term itp = qorv_get_interpolant(a.e, ga, 1);
    expect_interpolant(a, QORV_LRA, itp, fa, fb);
    for (qorv_term t : {fa, fb, itp, qorv_get_unsat_core(a.e)}) {
        char* text = qorv_to_qorv(a.e, t);
        ASSERT_NE(text, nullptr);
        EXPECT_LT(std::strlen(text), 100000u);
        std::free(text);
        text = qorv_to_smtlib(a.e, t);
        ASSERT_NE(text, nullptr);
        EXPECT_LT(std::strlen(text), 100000u);
        std::free(text);
    }
}

// A fatal sort error over a shared term ends the process with a message of
// bounded size, in bounded time.
TEST(HostileSolvers, SortErrorOverSharedTermHasShortMessage) {
    using Make = qorv_term (*)(ApiEnv&, qorv_term, qorv_term);
    const Make makes[] = {
        [](ApiEnv& a, qorv_term b, qorv_term x) { return qorv_make_plus(a.e, b, x); },
        [](ApiEnv& a, qorv_term b, qorv_term x) { return qorv_make_leq(a.e, x, b); },
        [](ApiEnv& a, qorv_term b, qorv_term x) { return qorv_make_ite(a.e, a.var("c"), b, x); },
        [](ApiEnv& a, qorv_term b, qorv_term x) { return a.land(b, doubling(a, x, 60)); },
    };
    for (Make make : makes) {
        ChildResult r = run_in_child([&] {
            ApiEnv a;
            qorv_term shared = boolean_doubling(a, a.var("b"), 60);
            qorv_term bad = make(a, shared, a.var("x", QORV_INT));
            std::exit(QORV_ERROR_TERM(bad) ? 3 : 0);
        });
        EXPECT_TRUE(r.exited) << r.signal;
        EXPECT_NE(r.status, 0);
        EXPECT_LT(r.err.size() + r.out.size(), 100000u);
    }
}

// Deep terms in every arithmetic solver, with interpolation on.
TEST(HostileSolvers, DeepTermsInInterpolation) {
    const int n = deep(200000);
    for (qorv_theory theory : {QORV_LRA, QORV_LIA}) {
        SCOPED_TRACE(theory_name(theory));
        ItpEnv a(theory);
        const qorv_type s = number_sort(theory);
        qorv_term x = a.var("x", s), y = a.var("y", s);
        // ((x + 1) + 1) ... + 1 <= y, depth n; B: y < x + n.
        qorv_term sum = x;
        for (int i = 0; i < n; i++) sum = qorv_make_plus(a.e, sum, a.num("1"));
        qorv_term fa = qorv_make_leq(a.e, sum, y);
        qorv_term fb = qorv_make_lt(a.e, y, qorv_make_plus(a.e, x, a.num(std::to_string(n).c_str())));
        // and a deep Boolean chain next to it
        qorv_term p = a.var("p");
        qorv_term chain = p;
        for (int i = 0; i < n; i++) chain = a.lnot(a.lor(a.lnot(chain), a.f()));
        a.assert_in(a.ga, a.land(fa, chain));
        a.assert_in(a.gb, a.land(fb, p));
        ASSERT_EQ(a.solve(), QORV_UNSAT);
        int ga[] = {a.ga};
        qorv_term itp = qorv_get_interpolant(a.e, ga, 1);
        ASSERT_FALSE(QORV_ERROR_TERM(itp));
        EXPECT_EQ(self_solve(a, theory, T(a.land(itp, fb))), QORV_UNSAT);
        char* text = qorv_to_qorv(a.e, fa);
        ASSERT_NE(text, nullptr);
        std::free(text);
        EXPECT_FALSE(QORV_ERROR_TERM(qorv_get_unsat_core(a.e)));
    }
}

// Operands of the wrong sort or width: refused (null term, -1) or fatal in a
// child, never accepted.
TEST(HostileSolvers, WrongSortsAndWidths) {
    ApiEnv a;
    qorv_add_theory(a.e, QORV_WORD);
    qorv_term w8 = a.var("w8", QORV_BV + 8);
    qorv_term x = a.var("x", QORV_INT);
    // (The binary constructors' operand checks are with the other term tests.)
    for (unsigned n : {7u, 0u}) {
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_zext(a.e, w8, n)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_sext(a.e, w8, n)));
    }
    for (unsigned n : {UINT_MAX, 1u << 31, 1u << 20}) {
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_zext(a.e, w8, n))) << n;
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_sext(a.e, w8, n))) << n;
    }
    for (auto [hi, lo] : {std::pair{8u, 0u}, {3u, 4u}, {UINT_MAX, 0u}, {UINT_MAX, UINT_MAX}, {7u, UINT_MAX}})
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_select(a.e, w8, hi, lo))) << hi << " " << lo;
    EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_select(a.e, x, 0, 0)));
    // Widths past the limit through concatenation and extension.
    qorv_term wide = a.var("wide", QORV_BV + 65535);
    if (!QORV_ERROR_TERM(wide)) {
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_concat(a.e, wide, wide)));
        EXPECT_TRUE(QORV_ERROR_TERM(qorv_make_bv_zext(a.e, w8, 65536 + 8)));
    }
    for (int type : {INT_MAX, INT_MIN, -1, QORV_BV + (1 << 30)})
        EXPECT_TRUE(QORV_ERROR_DECL(qorv_declare_variable(a.e, "bad", type))) << type;
    for (const char* text : {"0b0_", "0b3_1010", "0d8_99999999999999999999999", "0h2147483647_f", "0b99999999999_1",
                             "0h8_gg", "0d8_-1"})
        EXPECT_TRUE(QORV_ERROR_TERM(a.num(text))) << text;
    // Still usable.
    ASSERT_EQ(a.assert_(a.eq(qorv_make_bv_plus(a.e, w8, a.num("0d8_1")), a.num("0d8_0"))), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    EXPECT_EQ(repr(qorv_get_model_value(a.e, w8)), repr(a.num("0d8_255")));
}

// The bit-vector solver (its step list comes with the theory; the library
// takes no step option) on wide and tricky formulas: every satisfiable
// answer's model satisfies the formula; the unsatisfiable ones are so by
// construction.
TEST(HostileSolvers, BitVectorModelsCheck) {
    for (int width : {1, 64, 1000}) {
        {
            SCOPED_TRACE("width " + std::to_string(width));
            ApiEnv a;
            ASSERT_EQ(qorv_add_theory(a.e, QORV_WORD), 0);
            EXPECT_EQ(qorv_set_option(a.e, "bv", "simp,cluster"), -1);
            qorv_term u = a.var("u", QORV_BV + width), v = a.var("v", QORV_BV + width);
            qorv_term w = a.var("w", QORV_BV + width);
            // u + v = w, u = ~v, w != all ones: unsatisfiable (u + ~u is all ones).
            qorv_term ones = qorv_make_bv_not(a.e, qorv_make_bv_xor(a.e, u, u));
            qorv_term f = a.land(a.eq(qorv_make_bv_plus(a.e, u, v), w),
                                 a.land(a.eq(u, qorv_make_bv_not(a.e, v)), a.lnot(a.eq(w, ones))));
            ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
            ASSERT_EQ(a.assert_(f), 0);
            EXPECT_EQ(a.solve(), QORV_UNSAT);
            ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
            // Satisfiable: u concat u selected back, u < v unsigned, v = w.
            qorv_term cc = qorv_make_bv_concat(a.e, u, u);
            qorv_term g = a.land(a.eq(qorv_make_bv_select(a.e, cc, 2 * width - 1, width), u),
                                 a.land(qorv_make_bv_ult(a.e, u, v), a.eq(v, w)));
            ASSERT_EQ(a.assert_(g), 0);
            ASSERT_EQ(a.solve(), QORV_SAT);
            qorv_term mu = qorv_get_model_value(a.e, u), mv = qorv_get_model_value(a.e, v),
                      mw = qorv_get_model_value(a.e, w);
            ASSERT_FALSE(QORV_ERROR_TERM(mu) || QORV_ERROR_TERM(mv) || QORV_ERROR_TERM(mw));
            ApiEnv check(qorv_create_shared_env(a.e));
            qorv_add_theory(check.e, QORV_WORD);
            check.assert_(a.land(g, a.land(a.eq(u, mu), a.land(a.eq(v, mv), a.eq(w, mw)))));
            EXPECT_EQ(check.solve(), QORV_SAT);
        }
    }
}

// Delayed combination (and Ackermann's expansion beside it) on mixed terms,
// with huge constants and interpolation; answers checked.
void combination_answers_check(std::initializer_list<qorv_theory> theories, bool with_models) {
    for (qorv_theory theory : theories) {
        for (int comb : {QORV_COMB_DTC, QORV_COMB_ACK}) {
            SCOPED_TRACE(std::string(theory_name(theory)) + (comb == QORV_COMB_DTC ? " dtc" : " ack"));
            ItpEnv a(theory);
            qorv_add_theory(a.e, QORV_UF);
            for (int other : {-1, 3, INT_MAX, INT_MIN}) EXPECT_EQ(qorv_set_theory_combination(a.e, other), -1);
            EXPECT_EQ(qorv_set_option(a.e, "purify", "true"), -1);  // not a library option
            ASSERT_EQ(qorv_set_theory_combination(a.e, comb), 0);
            const qorv_type s = number_sort(theory);
            qorv_type args[] = {s};
            qorv_decl fd = qorv_declare_uif(a.e, "f", s, 1, args);
            qorv_term x = a.var("x", s), y = a.var("y", s);
            auto app = [&](qorv_term t) { return qorv_make_uif(a.e, fd, &t); };
            const std::string big = "1" + std::string(60, '0');
            // A: x - y <= 0, y - x <= 0 (x = y); B: f(x) - f(y) <= -10^60.
            qorv_term fa = a.land(diff_leq(a, x, y, "0"), diff_leq(a, y, x, "0"));
            qorv_term fb = diff_leq(a, app(x), app(y), "-" + big);
            // Ackermann's expansion gives no interpolants: its formulas are refused.
            ASSERT_EQ(qorv_set_itp_group(a.e, a.ga), 0);
            ASSERT_EQ(a.assert_(fa), comb == QORV_COMB_ACK ? -1 : 0);
            ASSERT_EQ(qorv_set_itp_group(a.e, a.gb), 0);
            ASSERT_EQ(a.assert_(fb), comb == QORV_COMB_ACK ? -1 : 0);
            ASSERT_EQ(a.solve(), comb == QORV_COMB_ACK ? QORV_UNKNOWN : QORV_UNSAT);
            int ga[] = {a.ga};
            qorv_term itp = qorv_get_interpolant(a.e, ga, 1);
            // The integer solver logs no proofs: a failed answer is allowed
            // there, a wrong one nowhere.
            if (comb == QORV_COMB_ACK || theory != QORV_LIA) {
                EXPECT_EQ(QORV_ERROR_TERM(itp), comb == QORV_COMB_ACK);
            }
            if (!QORV_ERROR_TERM(itp)) {
                ApiEnv c1(qorv_create_shared_env(a.e));
                qorv_add_theory(c1.e, theory);
                qorv_add_theory(c1.e, QORV_UF);
                qorv_set_theory_combination(c1.e, QORV_COMB_DTC);
                c1.assert_(a.land(fa, a.lnot(itp)));
                EXPECT_EQ(c1.solve(), QORV_UNSAT) << repr(itp);
                ApiEnv c2(qorv_create_shared_env(a.e));
                qorv_add_theory(c2.e, theory);
                qorv_add_theory(c2.e, QORV_UF);
                qorv_set_theory_combination(c2.e, QORV_COMB_DTC);
                c2.assert_(a.land(itp, fb));
                EXPECT_EQ(c2.solve(), QORV_UNSAT) << repr(itp);
            }
            // Satisfiable variant: the model must make g(x) - g(y) <= -10^60
            // true with x != y; g is read through its table at the values of
            // x and y.
            if (!with_models) continue;
            ApiEnv b;
            qorv_add_theory(b.e, theory);
            qorv_add_theory(b.e, QORV_UF);
            ASSERT_EQ(qorv_set_theory_combination(b.e, comb), 0);
            qorv_decl gd = qorv_declare_uif(b.e, "g", s, 1, args);
            qorv_term bx = b.var("x", s), by = b.var("y", s);
            qorv_term gx = qorv_make_uif(b.e, gd, &bx), gy = qorv_make_uif(b.e, gd, &by);
            ASSERT_EQ(b.assert_(diff_leq(b, gx, gy, "-" + big)), 0);
            ASSERT_EQ(b.solve(), QORV_SAT);
            qorv_term vx = qorv_get_model_value(b.e, bx), vy = qorv_get_model_value(b.e, by);
            ASSERT_FALSE(QORV_ERROR_TERM(vx) || QORV_ERROR_TERM(vy));
            EXPECT_NE(repr(vx), repr(vy));
            qorv_term vgx = qorv_get_model_value(b.e, qorv_make_uif(b.e, gd, &vx));
            qorv_term vgy = qorv_get_model_value(b.e, qorv_make_uif(b.e, gd, &vy));
            ASSERT_FALSE(QORV_ERROR_TERM(vgx) || QORV_ERROR_TERM(vgy));
            ApiEnv c(qorv_create_shared_env(b.e));
            qorv_add_theory(c.e, theory);
            c.assert_(diff_leq(b, vgx, vgy, "-" + big));
            EXPECT_EQ(c.solve(), QORV_SAT) << repr(vgx) << " " << repr(vgy);
        }
    }
}

TEST(HostileSolvers, DelayedCombinationAnswersCheck) { combination_answers_check({QORV_LRA}, false); }

// Over integers and difference logic too: the interface equality x = y
// that A's atoms define stays in the conflict clause, and the function
// tables take the arithmetic's values of the applications.
TEST(HostileSolvers, CombinationInterpolantsAndModels) {
    combination_answers_check({QORV_LRA, QORV_LIA, QORV_IDL}, true);
}

// Theory-check environments: terms of another environment, non-atoms,
// huge constants and deep atoms.
TEST(HostileSolvers, TheoryCheckEnvironments) {
    for (qorv_theory theory : arithmetic) {
        SCOPED_TRACE(theory_name(theory));
        ApiEnv owner, other;
        ApiEnv tcc(qorv_create_tcc_env(owner.e, 1));
        ASSERT_EQ(qorv_tcc_add_theory(tcc.e, theory), 0);
        EXPECT_EQ(qorv_tcc_add_theory(tcc.e, theory), -1);
        EXPECT_EQ(qorv_tcc_add_theory(tcc.e, static_cast<qorv_theory>(99)), -1);
        const qorv_type s = number_sort(theory);
        qorv_term x = owner.var("x", s), y = owner.var("y", s);
        qorv_term ox = other.var("x", s), oy = other.var("y", s);
        const std::string big = "1" + std::string(100, '0');
        // x - y <= -10^100 and y - x <= 10^100 - 10^99: inconsistent, their
        // sum is 0 <= -10^99.
        qorv_term xy = diff_leq(owner, x, y, "-" + big), yx = diff_leq(owner, y, x, "9" + std::string(99, '0'));
        qorv_term foreign = diff_leq(other, ox, oy, "1");
        qorv_term out = qorv_null_term;
        EXPECT_EQ(qorv_tcc_add_constraint(tcc.e, foreign), -1);
        EXPECT_EQ(qorv_tcc_add_constraint(tcc.e, qorv_null_term), -1);
        EXPECT_EQ(qorv_tcc_add_constraint(tcc.e, x), -1);
        EXPECT_EQ(qorv_tcc_assert_formula(tcc.e, foreign), -1);
        qorv_tcc_assume(tcc.e, foreign, 1);
        qorv_tcc_assume(tcc.e, x, 1);
        EXPECT_EQ(qorv_tcc_get_value(tcc.e, foreign), -1);
        EXPECT_NE(qorv_tcc_get_reason(tcc.e, foreign, &out), 1);  // no reason
        EXPECT_TRUE(QORV_ERROR_TERM(out));
        EXPECT_EQ(qorv_tcc_get_reason(tcc.e, xy, nullptr), -1);
        EXPECT_EQ(qorv_tcc_all_sat(tcc.e, &foreign, 1, nullptr, nullptr), -1);
        ASSERT_EQ(qorv_tcc_add_constraint(tcc.e, xy), 0);
        ASSERT_EQ(qorv_tcc_add_constraint(tcc.e, yx), 0);
        qorv_tcc_assume(tcc.e, xy, 1);
        EXPECT_EQ(qorv_tcc_check(tcc.e, 1, &out), 1);
        qorv_tcc_assume(tcc.e, yx, 1);
        EXPECT_NE(qorv_tcc_check(tcc.e, 1, nullptr), 1);  // no place for the conflict: no crash
        EXPECT_EQ(qorv_tcc_check(tcc.e, 1, &out), 0);
        EXPECT_FALSE(QORV_ERROR_TERM(out));
        EXPECT_TRUE(out.repr == xy.repr || out.repr == yx.repr);
        EXPECT_EQ(qorv_tcc_undo_all(tcc.e), 0);
        EXPECT_EQ(qorv_tcc_check(tcc.e, 1, &out), 1);
    }
}

TEST(HostileSolvers, TheoryCheckDeepAtom) {
    ApiEnv owner;
    ApiEnv tcc(qorv_create_tcc_env(owner.e, 1));
    ASSERT_EQ(qorv_tcc_add_theory(tcc.e, QORV_LRA), 0);
    qorv_term x = owner.var("x", QORV_REAL), y = owner.var("y", QORV_REAL);
    qorv_term sum = x;
    const int n = deep(200000);
    for (int i = 0; i < n; i++) sum = qorv_make_plus(owner.e, sum, owner.num("1"));
    qorv_term atom = qorv_make_leq(owner.e, sum, y);
    // y <= x + n - 1 (a strict comparison would be a negated atom)
    qorv_term back = qorv_make_leq(owner.e, y, qorv_make_plus(owner.e, x, owner.num(std::to_string(n - 1).c_str())));
    ASSERT_EQ(qorv_tcc_add_constraint(tcc.e, atom), 0);
    ASSERT_EQ(qorv_tcc_add_constraint(tcc.e, back), 0);
    qorv_tcc_assume(tcc.e, atom, 1);
    qorv_tcc_assume(tcc.e, back, 1);
    qorv_term out = qorv_null_term;
    EXPECT_EQ(qorv_tcc_check(tcc.e, 1, &out), 0);
}

// Text with NUL bytes inside: the readers stop at neither a truncated
// formula nor garbage after it.
TEST(HostileSolvers, NulBytesInTextAndFiles) {
    const std::string texts[] = {
        std::string("(benchmark b :logic QF_LRA :extrafuns ((x Real)) :formula (< x\0 0))", 68),
        std::string("(benchmark b :logic QF_LRA :formula false)\0(garbage", 51),
    };
    for (const std::string& text : texts) {
        ChildResult r = run_in_child([&] {
            ApiEnv a;
            qorv_add_theory(a.e, QORV_LRA);
            FILE* f = std::tmpfile();
            std::fwrite(text.data(), 1, text.size(), f);
            std::rewind(f);
            qorv_term t = qorv_from_smt_file(a.e, f);
            std::fclose(f);
            std::exit(QORV_ERROR_TERM(t) ? 3 : 4);
        });
        EXPECT_TRUE(r.exited) << r.signal;
        EXPECT_NE(r.status, 4) << "accepted: " << text.size();
        EXPECT_NE(r.status, 0);
    }
    // A name with a NUL: the name is the part before it.
    ApiEnv a;
    qorv_decl d = qorv_declare_variable(a.e, std::string("ab\0cd", 5).c_str(), QORV_INT);
    ASSERT_FALSE(QORV_ERROR_DECL(d));
    char* name = qorv_decl_get_name(d);
    EXPECT_STREQ(name, "ab");
    std::free(name);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
