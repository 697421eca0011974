// Bit-vectors through the C API (QORV_WORD, the solver "bv"): answers and
// model values of small problems, incremental solves that reuse the inner
// solver, functions over words, and the cases the solver cannot decide.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api_kit.h"
#include "model_check.h"
#include "engine/smt_solver.h"
#include "support/child_process.h"
#include "theorysolver/bvsolver/direct/bv_solver_interface.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::ApiEnv;
using test::T;

struct WordEnv : ApiEnv {
    WordEnv() { EXPECT_EQ(qorv_add_theory(e, QORV_WORD), 0); }
    qorv_term word(const char* name, int width) { return var(name, QORV_BV + width); }
    qorv_term bv(const std::string& text) { return num(text.c_str()); }
    // The model value of t as a number.
    uint64_t value(qorv_term t) {
        qorv_term v = qorv_get_model_value(e, t);
        EXPECT_FALSE(QORV_ERROR_TERM(v)) << test::repr(t);
        if (QORV_ERROR_TERM(v)) return ~0ull;
        EXPECT_TRUE(T(v)->is_number()) << test::repr(v);
        return mpz_class(T(v)->to_number()->get_num()).get_ui();
    }
    // The inner solver of the engine's "bv" front.
    bv::zsolver::BVSolver* inner() {
        for (TheorySolver* s : env().solver->theory_solvers)
            if (auto* front = dynamic_cast<bv::zsolver::BVSolverInterface*>(s))
                return front->inner().empty() ? nullptr : front->inner().front();
        return nullptr;
    }
};

TEST(BitVectorApi, IncrementOverflowsOnlyAtAllOnes) {
    WordEnv w;
    qorv_term x = w.word("x", 8), y = w.word("y", 8);
    w.assert_(w.eq(qorv_make_bv_plus(w.e, x, w.bv("0d8_1")), y));
    w.assert_(qorv_make_bv_ult(w.e, y, x));
    ASSERT_EQ(w.solve(), QORV_SAT);
    EXPECT_EQ(w.value(x), 255u);
    EXPECT_EQ(w.value(y), 0u);
    w.assert_(w.lnot(w.eq(x, w.bv("0d8_255"))));
    EXPECT_EQ(w.solve(), QORV_UNSAT);
}

TEST(BitVectorApi, ProductsAtWidthFour) {
    {
        WordEnv w;
        qorv_term x = w.word("x", 4);
        w.assert_(w.eq(qorv_make_bv_times(w.e, w.bv("0d4_3"), x), w.bv("0d4_1")));
        ASSERT_EQ(w.solve(), QORV_SAT);
        EXPECT_EQ(w.value(x), 11u);
        EXPECT_EQ(test::repr(qorv_get_model_value(w.e, x)), test::repr(w.bv("0b4_1011")));
    }
    {
        WordEnv w;
        qorv_term x = w.word("x", 4);
        w.assert_(w.eq(qorv_make_bv_times(w.e, x, x), w.bv("0d4_2")));
        EXPECT_EQ(w.solve(), QORV_UNSAT);
    }
}

TEST(BitVectorApi, SecondSolveReusesTheSolverAndBitBlastsOnlyNewAtoms) {
    WordEnv w;
    qorv_term x = w.word("x", 16), y = w.word("y", 16);
    qorv_term product = qorv_make_bv_times(w.e, x, y);
    w.assert_(w.eq(product, w.bv("0d16_391")));
    w.assert_(qorv_make_bv_ult(w.e, w.bv("0d16_1"), x));
    w.assert_(qorv_make_bv_ult(w.e, w.bv("0d16_1"), y));
    w.assert_(qorv_make_bv_ult(w.e, x, w.bv("0d16_256")));
    w.assert_(qorv_make_bv_ult(w.e, y, w.bv("0d16_256")));
    ASSERT_EQ(w.solve(), QORV_SAT);
    EXPECT_EQ((w.value(x) * w.value(y)) & 0xffff, 391u);
    bv::zsolver::BVSolver* first = w.inner();
    ASSERT_NE(first, nullptr);
    const int vars = first->sink.solver.nVars();
    const size_t mapped = first->atoms.size();
    // A new cheap atom: bit-blasted alone, the product's circuit stays.
    ASSERT_EQ(qorv_push_backtrack_point(w.e), 0);
    w.assert_(qorv_make_bv_ult(w.e, x, y));
    ASSERT_EQ(w.solve(), QORV_SAT);
    EXPECT_LT(w.value(x), w.value(y));
    EXPECT_EQ(w.inner(), first);
    EXPECT_EQ(first->atoms.size(), mapped + 1);
    EXPECT_LT(first->sink.solver.nVars() - vars, 100);
    ASSERT_EQ(qorv_pop_backtrack_point(w.e), 0);
    ASSERT_EQ(w.solve(), QORV_SAT);
    EXPECT_EQ(w.inner(), first);
}

// A function over bit-vectors without a combination mode: its application
// is a word of its own for the bit-vector solver, the answer rests on the
// model. Under delayed combination an application left under a word
// operator (built here past the term functions, so purification never saw
// it) has no encoding: the answer stays open, it is never guessed.
TEST(BitVectorApi, ApplicationsOverWordsDecideAndUnpurifiedOnesAnswerUnknown) {
    {
        WordEnv w;
        ASSERT_EQ(qorv_add_theory(w.e, QORV_UF), 0);
        qorv_type arg = QORV_BV + 4;
        qorv_decl f = qorv_declare_uif(w.e, "f", QORV_BV + 4, 1, &arg);
        qorv_term x = w.word("x", 4);
        qorv_term fx = qorv_make_uif(w.e, f, &x);
        w.assert_(w.eq(fx, w.bv("0d4_3")));
        w.assert_(w.eq(x, w.bv("0d4_1")));
        ASSERT_EQ(w.solve(), QORV_SAT);
        EXPECT_EQ(w.value(fx), 3u);
        EXPECT_EQ(w.value(x), 1u);
        w.assert_(w.eq(x, w.bv("0d4_2")));
        EXPECT_EQ(w.solve(), QORV_UNSAT);
    }
    {
        WordEnv w;
        ASSERT_EQ(qorv_add_theory(w.e, QORV_UF), 0);
        qorv_set_theory_combination(w.e, QORV_COMB_DTC);
        qorv_type arg = QORV_BV + 4;
        qorv_decl f = qorv_declare_uif(w.e, "f", QORV_BV + 4, 1, &arg);
        qorv_term x = w.word("x", 4), y = w.word("y", 4);
        qorv_term fx = qorv_make_uif(w.e, f, &x);
        Formula& formula = *w.env().formula;
        // f(x) <u y & y <u 1 (unsatisfiable): the comparison of the term core.
        w.assert_(test::handle_of(w.e, formula.make_word_ult(T(fx), T(y))));
        w.assert_(qorv_make_bv_ult(w.e, y, w.bv("0d4_1")));
        EXPECT_EQ(w.solve(), QORV_UNKNOWN);
    }
}

// Words that EUF equates through applications and equalities between
// variables, and that only the bit-vector solver bounds: h(a) = u, u = t,
// t = v, v <u 18, h(a) = s, s = k. Under delayed combination u, t and s are
// terms of both theories (the bit-vector solver takes u = t and s = k as its
// own atoms): with k = 40 the formula is unsatisfiable, with k = 10 a model
// makes it true, in every mode and under every dual_rail value.
TEST(BitVectorApi, WordsEufEquatesThroughApplicationsCombineInEveryMode) {
    const char* const rails[] = {"off", "cnf", "circuit"};
    for (const char* k : {"0d6_40", "0d6_10"})
        for (int mode : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
            for (const char* rail : rails) {
                SCOPED_TRACE(std::string("s = ") + k + ", mode " + std::to_string(mode) + ", rail " + rail);
                test::ApiEnv a;
                qorv_add_theory(a.e, QORV_UF);
                qorv_add_theory(a.e, QORV_WORD);
                qorv_set_theory_combination(a.e, mode);
                qorv_set_option(a.e, "dual_rail", rail);
                qorv_type w6 = qorv_type(QORV_BV + 6);
                qorv_term x = a.var("a", w6);
                const qorv_term u = a.var("u", w6), t = a.var("t", w6), v = a.var("v", w6), s = a.var("s", w6);
                const qorv_term ha = qorv_make_uif(a.e, qorv_declare_uif(a.e, "h", w6, 1, &w6), &x);
                qorv_term f = a.land(a.eq(ha, u), a.eq(u, t));
                f = a.land(f, a.land(a.eq(t, v), qorv_make_bv_ult(a.e, v, a.num("0d6_18"))));
                f = a.land(f, a.land(a.eq(ha, s), a.eq(s, a.num(k))));
                ASSERT_EQ(a.assert_(f), 0);
                const bool sat = std::string(k) == "0d6_10";
                ASSERT_EQ(a.solve(), sat ? QORV_SAT : QORV_UNSAT);
                if (sat) {
                    test::ApiModelCheck model(a.e);
                    EXPECT_TRUE(model.holds(f)) << model.report() << model.listing();
                }
            }
}

// Words x0, x1, x2 of one width, word functions f and g, and k from words
// to numbers, in an environment of words, EUF and an arithmetic theory.
struct WordsBesideNumbers : test::ApiEnv {
    WordsBesideNumbers(qorv_theory arith, int width, int mode, const char* rail) {
        for (qorv_theory t : {QORV_WORD, QORV_UF, arith}) qorv_add_theory(e, t);
        qorv_set_theory_combination(e, mode);
        qorv_set_option(e, "dual_rail", rail);
        qorv_type w = qorv_type(QORV_BV + width), two[2] = {w, w};
        x0 = var("x0", w), x1 = var("x1", w), x2 = var("x2", w);
        f = qorv_declare_uif(e, "f", w, 1, &w);
        g = qorv_declare_uif(e, "g", w, 2, two);
        k = qorv_declare_uif(e, "k", arith == QORV_LIA ? QORV_INT : QORV_REAL, 1, &w);
        one = num(("0d" + std::to_string(width) + "_1").c_str());
    }
    qorv_term app(qorv_decl d, qorv_term x) { return qorv_make_uif(e, d, &x); }
    qorv_term app(qorv_decl d, qorv_term x, qorv_term y) {
        qorv_term args[2] = {x, y};
        return qorv_make_uif(e, d, args);
    }
    qorv_term x0, x1, x2, one;
    qorv_decl f, g, k;
};

// Words beside an arithmetic theory. Under delayed combination the
// equalities between words are the bit-vector solver's alone (an
// arithmetic solver once took them: it split them as numbers and ended the
// process, or valued words as numbers and gave models that make the formula
// false), whether or not the formula holds a number. Each case runs in a
// child, in every mode and under every dual_rail value: the answer (unknown
// allowed without a combination mode), the model through the API, an
// all-sat enumeration over the first atom, and nothing written to standard
// output.
TEST(BitVectorApi, WordsBesideArithmeticReachOnlyTheWordSolver) {
    using Atoms = std::vector<qorv_term> (*)(WordsBesideNumbers&);
    struct Case {
        const char* what;
        int width;
        int answer;
        Atoms atoms;
        int real_answer = -2;  // over LRA, when it differs
    };
    const Case cases[] = {
        {"k(x0) <= 0 & bvxor(x2, x1) = f(x2)", 3, QORV_SAT,
         [](WordsBesideNumbers& a) -> std::vector<qorv_term> {
             return {qorv_make_leq(a.e, a.app(a.k, a.x0), a.num("0")),
                     a.eq(qorv_make_bv_xor(a.e, a.x2, a.x1), a.app(a.f, a.x2))};
         }},
        {"g(x1, f(1)) = x0 & x0 <u x2", 2, QORV_SAT,
         [](WordsBesideNumbers& a) -> std::vector<qorv_term> {
             return {a.eq(a.app(a.g, a.x1, a.app(a.f, a.one)), a.x0), qorv_make_bv_ult(a.e, a.x0, a.x2)};
         }},
        {"k(x0) < k(x1) & f(x0) = x2 & f(x1) = x2 & x0 != x1 & x2 = 1", 1, QORV_SAT,
         [](WordsBesideNumbers& a) -> std::vector<qorv_term> {
             return {qorv_make_lt(a.e, a.app(a.k, a.x0), a.app(a.k, a.x1)), a.eq(a.app(a.f, a.x0), a.x2),
                     a.eq(a.app(a.f, a.x1), a.x2), a.lnot(a.eq(a.x0, a.x1)), a.eq(a.x2, a.one)};
         }},
        {"k(x0) < k(x1) & x0 = f(x2) & x1 = f(x2)", 2, QORV_UNSAT,
         [](WordsBesideNumbers& a) -> std::vector<qorv_term> {
             return {qorv_make_lt(a.e, a.app(a.k, a.x0), a.app(a.k, a.x1)), a.eq(a.x0, a.app(a.f, a.x2)),
                     a.eq(a.x1, a.app(a.f, a.x2))};
         }},
        // k(x0) = 1/2 once canonized: no integer, a real.
        {"2 k(x0) = 1", 2, QORV_UNSAT,
         [](WordsBesideNumbers& a) -> std::vector<qorv_term> {
             return {a.eq(qorv_make_times(a.e, a.num("2"), a.app(a.k, a.x0)), a.num("1"))};
         },
         QORV_SAT},
    };
    const char* const rails[] = {"off", "cnf", "circuit"};
    for (const Case& c : cases)
        for (qorv_theory arith : {QORV_LIA, QORV_LRA})
            for (int mode : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
                for (const char* rail : rails) {
                    const test::ChildResult r = test::run_in_child([&] {
                        WordsBesideNumbers a(arith, c.width, mode, rail);
                        const int expected = arith == QORV_LRA && c.real_answer != -2 ? c.real_answer : c.answer;
                        std::vector<qorv_term> atoms = c.atoms(a);
                        qorv_term all = a.t();
                        for (qorv_term t : atoms) all = a.land(all, t);
                        if (a.assert_(all) != 0) return;
                        // Without a combination an answer may stay open by its rule.
                        const int answer = a.solve();
                        if (answer == QORV_UNKNOWN && mode == QORV_COMB_NONE) return;
                        if (answer != expected) std::printf("answer %d\n", answer);
                        if (answer == QORV_SAT) {
                            test::ApiModelCheck model(a.e);
                            if (!model.holds(all) || !model.problems().empty())
                                std::printf("the model falsifies\n%s%s", model.report().c_str(),
                                            model.listing().c_str());
                        }
                        test::ModelLog log;
                        const int n = qorv_all_sat(a.e, atoms.data(), 1, test::ModelLog::callback, &log);
                        if (n != (expected == QORV_SAT ? 1 : 0)) std::printf("all-sat answers %d\n", n);
                    });
                    EXPECT_TRUE(r.exited && r.status == 0 && r.out.empty())
                        << c.what << (arith == QORV_LIA ? ", LIA" : ", LRA") << ", mode " << mode << ", rail "
                        << rail << ": status " << r.status << ", signal " << r.signal << "\n"
                        << r.out << r.err;
                }
}

TEST(BitVectorApi, SignedModuloFollowsSmtLib) {
    // -4 smod 2 = 0 at width 4; 13 smod 2 = 1 (the sign of the divisor).
    WordEnv w;
    qorv_term x = w.word("x", 4), y = w.word("y", 4), z = w.word("z", 4);
    w.assert_(w.eq(x, w.bv("0d4_12")));
    w.assert_(w.eq(y, w.bv("0d4_2")));
    w.assert_(w.eq(z, qorv_make_bv_smod(w.e, x, y)));
    ASSERT_EQ(w.solve(), QORV_SAT);
    EXPECT_EQ(w.value(z), 0u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
