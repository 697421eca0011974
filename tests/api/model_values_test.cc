// Models read through the C API: every variable, application and atom of
// the asserted formulas has a value of its sort, and the formula holds under
// them (checked by ApiModelCheck, which reads API values only), in every
// combination mode; the model is built when it is first read.
#include <string>
#include <vector>

#include "api_kit.h"
#include "model_check.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Decl {
    const char* name;
    qorv_type type;
    std::vector<qorv_type> args;  // empty: a variable
};

// Declares the symbols, asserts the native text, solves; true when the
// answer is `answer` and, for a satisfiable one, the model passes the check.
// With `open_if_falsified` (no combination mode over shared terms) an
// unknown answer passes too where the model read through the API, without
// holes, makes the formula false.
bool solves_with_model(const std::vector<qorv_theory>& theories, int comb, const std::vector<Decl>& decls,
                       const char* text, int answer, bool open_if_falsified = false, const char* rail = "off") {
    ApiEnv a;
    for (qorv_theory t : theories) qorv_add_theory(a.e, t);
    if (comb != QORV_COMB_NONE) qorv_set_theory_combination(a.e, comb);
    qorv_set_option(a.e, "dual_rail", rail);
    for (const Decl& d : decls) {
        if (d.args.empty()) {
            a.decl(d.name, d.type);
        } else {
            std::vector<qorv_type> args = d.args;
            qorv_declare_uif(a.e, d.name, d.type, int(args.size()), args.data());
        }
    }
    const qorv_term f = qorv_from_string(a.e, text);
    a.assert_(f);
    const int got = a.solve();
    if (got == QORV_UNKNOWN && open_if_falsified) {
        ApiModelCheck check(a.e);
        const bool holds = check.holds(f);
        std::printf("unknown; the model %s the formula\n%s%s", holds ? "satisfies" : "falsifies",
                    check.report().c_str(), check.listing().c_str());
        return !holds && check.problems().empty();
    }
    if (got != answer) {
        std::printf("answer %d, expected %d\n", got, answer);
        return false;
    }
    if (got != QORV_SAT) return true;
    ApiModelCheck check(a.e);
    const bool holds = check.holds(f);
    if (!holds) std::printf("the model falsifies the formula\n%s", check.listing().c_str());
    std::printf("%s", check.report().c_str());
    return holds && check.problems().empty();
}

constexpr qorv_type kWord8 = qorv_type(QORV_BV + 8);

// Formulas whose models had holes or made them false, or whose model build
// ended the process; each runs in a child process.
TEST(ModelValues, ShrunkCasesInEveryCombinationMode) {
    struct Case {
        std::vector<qorv_theory> theories;
        int comb;
        std::vector<Decl> decls;
        const char* text;
        int answer;
    };
    const std::vector<Decl> ints = {{"x0", QORV_INT, {}}, {"x1", QORV_INT, {}}, {"x2", QORV_INT, {}},
                                    {"f", QORV_INT, {QORV_INT}},  {"g", QORV_INT, {QORV_INT, QORV_INT}},
                                    {"p", QORV_BOOL, {QORV_INT}}};
    const std::vector<Decl> reals = {{"x1", QORV_REAL, {}}, {"x2", QORV_REAL, {}}, {"f", QORV_REAL, {QORV_REAL}}};
    const std::vector<Decl> objects = {{"c0", QORV_OTHER, {}}, {"c1", QORV_OTHER, {}}, {"c3", QORV_OTHER, {}},
                                       {"f", QORV_OTHER, {QORV_OTHER}}, {"p", QORV_BOOL, {QORV_OTHER}}};
    const std::vector<Decl> words = {{"b1", QORV_BOOL, {}}, {"v0", kWord8, {}}, {"v1", kWord8, {}},
                                     {"v2", kWord8, {}}, {"h", kWord8, {kWord8}}};
    const std::vector<Case> cases = {
        // Words valued as integers, and the formula false under them.
        {{QORV_UF, QORV_WORD}, QORV_COMB_DTC, words, "b1 | ((v0 << 0d8_1) - (v0 % v0)) > v1", QORV_SAT},
        // The table of p lacked the value of g at its arguments' values.
        {{QORV_UF, QORV_LIA}, QORV_COMB_DTC, ints, "p(g(-2*x1, x0 + x2))", QORV_SAT},
        {{QORV_UF, QORV_LIA}, QORV_COMB_ACK, ints, "p(g(-2*x1, x0 + x2)) & !p(f(x0))", QORV_SAT},
        // If-then-else terms, nested applications, atoms of predicates.
        {{QORV_UF}, QORV_COMB_NONE, objects, "p(f(ITE(c1 = c0, c3, c0)))", QORV_SAT},
        {{QORV_UF}, QORV_COMB_NONE, objects, "!p(f(f(c0))) & p(f(ITE(p(c1), c3, f(c0)))) & c3 != f(c0)",
         QORV_SAT},
        // Mode 0 took a good model for a bad one (the if-then-else, and p
        // free at the value of its argument).
        {{QORV_UF, QORV_LIA}, QORV_COMB_NONE, ints, "!p(ITE(f(x0) = -2*x2, x2, x0))", QORV_SAT},
        // Without a combination mode the search leaves x0 = x1 = 0: the
        // repair must ask x0 != x1 of f(x0) != f(x1), or it finds no model.
        {{QORV_UF, QORV_LIA}, QORV_COMB_NONE, ints, "f(x0) != f(x1) & x0 >= 0 & x1 >= 0", QORV_SAT},
        {{QORV_UF, QORV_LIA}, QORV_COMB_NONE, ints, "g(x0, x1) != g(x1, x0) & x0 >= 0 & x1 >= 0", QORV_SAT},
        // The search leaves f(x2) apart from f(x1) = x1 in the arithmetic:
        // the repair must tell it their congruence, or it finds no model.
        {{QORV_UF, QORV_LIA}, QORV_COMB_NONE, ints, "f(x1) = x1 & x2 = x1 & x1 > 0 & 3 <= f(x2)", QORV_SAT},
        {{QORV_UF, QORV_LRA}, QORV_COMB_NONE, reals, "f(x1) = x1 & x2 = x1 & x1 > 0 & 3 <= f(x2)", QORV_SAT},
        // Building the model made a bit selection of an integer.
        {{QORV_UF, QORV_WORD}, QORV_COMB_DTC, words, "(v1 || WORD[8](v2[5:5])) = (v1 ~>> WORD[8](v2[7:7]))",
         QORV_SAT},
        // Applications of words over word operators under Ackermann
        // expansion had no table entry.
        {{QORV_UF, QORV_WORD}, QORV_COMB_ACK, words, "h(v0 + v1) = v2 & h(v2 ~>> 0d8_1) != h(v0[3:0] :: v1[3:0])",
         QORV_SAT},
        // A bit selection's bounds took fresh values in the completion, so
        // the selection did not fold and the table of h was keyed apart
        // from its argument's value.
        {{QORV_UF, QORV_WORD}, QORV_COMB_ACK, words,
         "h(~WORD[8](v0[3:0])) != v0 & v0 != v1 & h(~WORD[8](v0[3:0])) != v1", QORV_SAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " combination " + std::to_string(c.comb));
        EXPECT_TRUE(passes_in_child([&] { return solves_with_model(c.theories, c.comb, c.decls, c.text, c.answer); }));
    }
}

// Without a combination mode the search's classes may disagree with the
// arithmetic (f(x4) and f(x2 + x1) apart, x4 and x2 + x1 both 0), and a
// repair may fail: the answer is unknown only with a model, read through
// the API, that has a value for every variable, application and atom and
// makes the formulas false; any other mode answers with a model. The
// formulas of a case are asserted one by one.
TEST(ModelValues, ModeZeroUnknownOnlyWithAWholeFalsifyingModel) {
    const struct {
        qorv_theory arith;
        std::vector<const char*> parts;
        bool repaired;  // mode 0 must answer sat: its repair reaches a model
    } cases[] = {
        {QORV_LIA,
         {"!(f(x2 + x1) = -3) & f(x2 + x1) != ITE(ITE(x3 = x1, x4 = x2, !(3 <= x0)), x0, 2) & "
          "ITE(ITE(x3 = x1, x4 = x2, !(3 <= x0)), x0, 2) != -3",
          "!p(f(f(x4)))", "p(0)"},
         false},
        // The search's arithmetic gave x0 and -x1 one value, g(x2, x0) and
        // g(x2, -x1) two, and f(x0) and g(x2, x0) one: the repair must keep
        // the applications of g consistent and those two apart (it ended
        // with no model at all).
        {QORV_LRA,
         {"q(x1, b0) | 0 <= x1", "g(x2, -x1) = f(x2)", "(x2 + x0 <= -3) <-> b1",
          "!(0 <= x2) & f(x0) != g(x2, x0) & -x2 + x0 - g(x2, x0) != 0 & -f(x0) - x2 + x0 != 0",
          "g(x1, h(x1, -1 <= x2)) = x2"},
         true},
    };
    for (const auto& c : cases)
        for (int comb : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC}) {
            SCOPED_TRACE(std::string(c.parts[0]) + " combination " + std::to_string(comb));
            ApiEnv a;
            qorv_add_theory(a.e, QORV_UF);
            qorv_add_theory(a.e, c.arith);
            qorv_set_theory_combination(a.e, comb);
            const qorv_type sort = c.arith == QORV_LRA ? QORV_REAL : QORV_INT;
            for (const char* x : {"x0", "x1", "x2", "x3", "x4"}) a.var(x, sort);
            for (const char* b : {"b0", "b1"}) a.var(b, QORV_BOOL);
            qorv_type one[] = {sort}, two[] = {sort, sort}, mixed[] = {sort, QORV_BOOL};
            qorv_declare_uif(a.e, "f", sort, 1, one);
            qorv_declare_uif(a.e, "g", sort, 2, two);
            qorv_declare_uif(a.e, "h", sort, 2, mixed);
            qorv_declare_uif(a.e, "p", QORV_BOOL, 1, one);
            qorv_declare_uif(a.e, "q", QORV_BOOL, 2, mixed);
            qorv_term all = a.t();
            for (const char* text : c.parts) {
                const qorv_term f = qorv_from_string(a.e, text);
                ASSERT_EQ(a.assert_(f), 0) << text;
                all = a.land(all, f);
            }
            const int answer = a.solve();
            ASSERT_TRUE(answer == QORV_SAT || (comb == QORV_COMB_NONE && !c.repaired && answer == QORV_UNKNOWN))
                << answer;
            ApiModelCheck check(a.e);
            EXPECT_EQ(check.holds(all), answer == QORV_SAT) << check.listing();
            EXPECT_EQ(check.report(), "");
        }
}

// Bit-vector terms under applications and applications under bit-vector
// operators and comparisons (purified into shared word variables under
// delayed combination; terms of their own for the bit-vector solver without
// a combination mode): the answers in every mode, each model through the
// API. Without a combination mode an answer may stay open only where the
// model falsifies the formula.
TEST(ModelValues, WordTermsAndApplicationsMixedInEveryMode) {
    const std::vector<Decl> words = {{"v0", kWord8, {}},
                                     {"v1", kWord8, {}},
                                     {"v2", kWord8, {}},
                                     {"h", kWord8, {kWord8}},
                                     {"g", kWord8, {kWord8, kWord8}},
                                     {"p", QORV_BOOL, {kWord8}}};
    const struct {
        const char* text;
        int answer;
    } cases[] = {
        // The sum's value meets the other application's argument only
        // through an equality the search decides.
        {"h(v0 + v1) = v2 & v0 = 0d8_1 & v1 = 0d8_2 & h(0d8_3) != v2", QORV_UNSAT},
        {"h(v0 + v1) = v2 & v0 = 0d8_1 & v1 = 0d8_2 & h(0d8_3) = v2", QORV_SAT},
        {"h(v0 + v1) != h(v2) & v2 = v1 + v0", QORV_UNSAT},
        {"p(v0 * v1) & !p(v2) & v2 = v1 * v0", QORV_UNSAT},
        {"p(v0 * v1) & !p(v2) & v2 = v1 + v0", QORV_SAT},
        // Applications under selection, comparison and arithmetic.
        {"h(v0)[3:0] = 0d4_1 & h(v1)[3:0] = 0d4_2 & v0 = v1", QORV_UNSAT},
        {"h(v0)[3:0] = 0d4_1 & h(v1)[3:0] = 0d4_2", QORV_SAT},
        {"h(v0) < v1 & v1 < 0d8_1", QORV_UNSAT},
        {"h(v0) + h(v1) = 0d8_3 & v0 = v1 & h(v0) = 0d8_1", QORV_UNSAT},
        {"h(v0) + h(v1) = 0d8_2 & v0 = v1 & h(v0) = 0d8_1", QORV_SAT},
        // Nested both ways.
        {"h(h(v0) + 0d8_1) = v0 & h(v0) < 0d8_5 & v0 != h(v0)", QORV_SAT},
        {"g(v0 && v1, v2) = h(v2) & h(v2) < v0 & v0 = v1", QORV_SAT},
        {"g(v0 && v1, v2) != g(v1, v2) & v0 = v1", QORV_UNSAT},
    };
    for (const auto& c : cases)
        for (int comb : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC}) {
            SCOPED_TRACE(std::string(c.text) + " combination " + std::to_string(comb));
            EXPECT_TRUE(passes_in_child([&] {
                return solves_with_model({QORV_UF, QORV_WORD}, comb, words, c.text, c.answer, comb == QORV_COMB_NONE);
            }));
        }
}

// Words of width 1 and 2 as arguments and results of functions: EUF takes
// every sort as infinite, yet three 1-bit terms have two values. Each
// formula in every combination mode and dual-rail encoding: the answer (z3's;
// without a combination mode unknown too, with a whole model that makes the
// formula false) and every satisfiable answer's model through the API.
TEST(ModelValues, SmallWordsAsFunctionArgumentsInEveryModeAndRail) {
    const qorv_type w1 = qorv_type(QORV_BV + 1), w2 = qorv_type(QORV_BV + 2), w4 = qorv_type(QORV_BV + 4);
    const std::vector<Decl> narrow = {{"a", w1, {}}, {"b", w1, {}}, {"c", w1, {}}, {"k", kWord8, {w1}}};
    const std::vector<Decl> pairs = {{"a", w2, {}}, {"b", w2, {}}, {"c", w2, {}},
                                     {"d", w2, {}}, {"e", w2, {}}, {"k", kWord8, {w2}}};
    const std::vector<Decl> mixed = {{"w", kWord8, {}}, {"c", w1, {}}, {"h", w1, {kWord8}}, {"k", kWord8, {w1}}};
    const std::vector<Decl> onto = {{"v1", w1, {}}, {"v2", w1, {}}, {"h", w1, {w1}}};
    const std::vector<Decl> images = {{"x", w4, {}}, {"c1", w1, {}}, {"c2", w1, {}}, {"m", w1, {w4}}};
    const std::vector<Decl> wide = {{"x", w4, {}}, {"y", w4, {}}, {"b", QORV_BOOL, {}}, {"f", w4, {w4}}};
    const std::vector<Decl> apart = {{"b0", QORV_BOOL, {}}, {"d0", w2, {}}, {"d1", w2, {}}, {"d2", w2, {}}};
    const struct {
        const std::vector<Decl>& decls;
        const char* text;
        int answer;
    } cases[] = {
        // Three (five) images of a function over 1-bit (2-bit) arguments.
        {narrow, "k(a) = 0d8_5 & k(b) = 0d8_6 & k(c) = 0d8_7", QORV_UNSAT},
        {pairs, "k(a) = 0d8_5 & k(b) = 0d8_6 & k(c) = 0d8_7 & k(d) = 0d8_8 & k(e) = 0d8_9", QORV_UNSAT},
        {mixed, "k(w[0:0]) = 0d8_5 & k(h(w)) = 0d8_6 & k(c) = 0d8_7", QORV_UNSAT},
        // Three 1-bit terms pairwise apart in equalities the input holds.
        {images, "!(m(x) = c1) & !(m(x) = c2) & !(c2 = c1)", QORV_UNSAT},
        // Models: the images of a 1-bit function, an extraction's value
        // beside an application's.
        {onto, "!(h(h(v2)) = v1)", QORV_SAT},
        {mixed, "!(k(w[0:0]) = k(h(w)))", QORV_SAT},
        {mixed, "k(w[0:0]) = 0d8_5 & k(h(w)) = 0d8_6", QORV_SAT},
        // Under dual rail the search may leave an input equality of two
        // shared words open, which the combination must decide.
        {wide, "!(f(x) = f(y)) & x <= 0d4_0 & y <= 0d4_0 & ((x = y) | b)", QORV_UNSAT},
        // Words in equalities of two variables only take the completion's
        // values; the numbers of comparisons must not use up the width.
        {apart,
         "d0 <= 0d2_1 & ((!(!(d1 = d0) & !(d2 = d0) & !(d2 = d1)) & b0) | d0 < 0d2_2) & "
         "(!(!(!(d1 = d0) & !(d2 = d0) & !(d2 = d1)) & b0) | !(d0 < 0d2_2)) & b0",
         QORV_SAT},
    };
    for (const auto& c : cases)
        for (int comb : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
            for (const char* rail : {"off", "cnf", "circuit"}) {
                SCOPED_TRACE(std::string(c.text) + " combination " + std::to_string(comb) + " dual_rail " + rail);
                EXPECT_TRUE(passes_in_child([&] {
                    return solves_with_model({QORV_UF, QORV_WORD}, comb, c.decls, c.text, c.answer,
                                             comb == QORV_COMB_NONE && c.answer == QORV_UNSAT, rail);
                }));
            }
}

// A later assertion crowds a width the earlier ones left room in: the words
// asserted before are shared from then on, and a pop leaves a satisfiable
// state with a model, in every combination mode and dual-rail encoding.
TEST(ModelValues, SmallWordsCrowdedByALaterLevel) {
    for (int comb : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
        for (const char* rail : {"off", "cnf", "circuit"}) {
            SCOPED_TRACE(std::to_string(comb) + " dual_rail " + rail);
            ApiEnv a;
            qorv_add_theory(a.e, QORV_UF);
            qorv_add_theory(a.e, QORV_WORD);
            qorv_set_theory_combination(a.e, comb);
            ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
            const qorv_type bit = qorv_type(QORV_BV + 1);
            for (const char* v : {"a", "b", "c"}) a.var(v, bit);
            qorv_declare_uif(a.e, "k", kWord8, 1, const_cast<qorv_type*>(&bit));
            const qorv_term base = qorv_from_string(a.e, "k(a) = 0d8_5 & k(b) = 0d8_6");
            ASSERT_EQ(a.assert_(base), 0);
            auto sat_with_model = [&] {
                ASSERT_EQ(a.solve(), QORV_SAT);
                ApiModelCheck check(a.e);
                EXPECT_TRUE(check.holds(base)) << check.listing();
                EXPECT_EQ(check.report(), "");
            };
            sat_with_model();
            ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
            const qorv_term third = qorv_from_string(a.e, "k(c) = 0d8_7");
            ASSERT_EQ(a.assert_(third), 0);
            const int answer = a.solve();
            if (comb == QORV_COMB_NONE && answer == QORV_UNKNOWN) {
                ApiModelCheck check(a.e);
                EXPECT_FALSE(check.holds(a.land(base, third)));
                EXPECT_EQ(check.report(), "");
            } else {
                EXPECT_EQ(answer, QORV_UNSAT);
            }
            ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
            sat_with_model();
        }
}

// The same mixtures built through the term functions, which must ask for
// purification themselves: an application over a word operator, a
// selection, a comparison and a product over applications (this one also
// by replacing the arguments of a comparison). Each formula is
// unsatisfiable; under delayed combination it is decided.
TEST(ModelValues, WordTermsAndApplicationsBuiltThroughTheApi) {
    using Build = qorv_term (*)(ApiEnv&, qorv_term, qorv_term, qorv_term, qorv_decl);
    const struct {
        const char* name;
        Build build;
    } cases[] = {
        {"h(v0 + v1) = v2 & v0 = 1 & v1 = 2 & h(3) != v2",
         [](ApiEnv& a, qorv_term v0, qorv_term v1, qorv_term v2, qorv_decl h) {
             qorv_term sum = qorv_make_bv_plus(a.e, v0, v1), three = a.num("0d8_3");
             qorv_term f = a.land(a.eq(qorv_make_uif(a.e, h, &sum), v2), a.eq(v0, a.num("0d8_1")));
             f = a.land(f, a.eq(v1, a.num("0d8_2")));
             return a.land(f, a.lnot(a.eq(qorv_make_uif(a.e, h, &three), v2)));
         }},
        {"h(v0)[3:0] = 1 & h(v0) = 2",
         [](ApiEnv& a, qorv_term v0, qorv_term, qorv_term, qorv_decl h) {
             qorv_term h0 = qorv_make_uif(a.e, h, &v0);
             return a.land(a.eq(qorv_make_bv_select(a.e, h0, 3, 0), a.num("0d4_1")), a.eq(h0, a.num("0d8_2")));
         }},
        {"h(v0) <u v1 & v1 <u 1",
         [](ApiEnv& a, qorv_term v0, qorv_term v1, qorv_term, qorv_decl h) {
             return a.land(qorv_make_bv_ult(a.e, qorv_make_uif(a.e, h, &v0), v1),
                           qorv_make_bv_ult(a.e, v1, a.num("0d8_1")));
         }},
        {"h(v0) = v1 * v2 & v1 = 0 & h(v0) != 0",
         [](ApiEnv& a, qorv_term v0, qorv_term v1, qorv_term v2, qorv_decl h) {
             qorv_term h0 = qorv_make_uif(a.e, h, &v0), zero = a.num("0d8_0");
             qorv_term f = a.land(a.eq(h0, qorv_make_bv_times(a.e, v1, v2)), a.eq(v1, zero));
             return a.land(f, a.lnot(a.eq(h0, zero)));
         }},
        {"(v2 <u v1)[h(v0), v1] & v1 <u 1",
         [](ApiEnv& a, qorv_term v0, qorv_term v1, qorv_term v2, qorv_decl h) {
             qorv_term args[] = {qorv_make_uif(a.e, h, &v0), v1};
             qorv_term lt = qorv_replace_args(a.e, qorv_make_bv_ult(a.e, v2, v1), args);
             return a.land(lt, qorv_make_bv_ult(a.e, v1, a.num("0d8_1")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiEnv a;
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_WORD);
        qorv_set_theory_combination(a.e, QORV_COMB_DTC);
        qorv_term v0 = a.var("v0", kWord8), v1 = a.var("v1", kWord8), v2 = a.var("v2", kWord8);
        qorv_type arg = kWord8;
        qorv_decl h = qorv_declare_uif(a.e, "h", kWord8, 1, &arg);
        ASSERT_EQ(a.assert_(c.build(a, v0, v1, v2, h)), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
    }
}

// Predicates and functions of every sort with Boolean arguments, in every
// combination mode over EUF alone and with each arithmetic theory: the
// answers (the table read at the truth values the search gives the
// arguments) and the models.
TEST(ModelValues, BooleanArgumentsInEveryMode) {
    const struct {
        const char* text;
        int answer;
    } cases[] = {
        {"q(c0, b0) & !q(c0, b1) & !b0 & !b1", QORV_UNSAT},
        {"q(c0, b0) & !q(c0, b1) & q(c0, b2) & !b0 & b2", QORV_UNSAT},
        {"q(c0, b0) & !q(c1, b1) & c0 = c1 & (b0 | b1) & (!b0 | !b1) & q(c1, b1)", QORV_UNSAT},
        {"q(c0, b0) & !q(c0, b1) & !q(c0, b2)", QORV_SAT},
        {"q(c0, b0 & b1) & !q(c1, b1 | b2) & c0 = c1", QORV_SAT},
        {"h(c0, b0) != h(c0, b1) & q(h(c0, b2), b2) & !q(h(c0, b0), b1)", QORV_SAT},
        {"h(c0, b0) != h(c0, b1) & (b0 <-> b1)", QORV_UNSAT},
        {"h(c0, b0) != h(c0, b1) & h(c0, b1) != h(c0, b2) & h(c0, b0) != h(c0, b2)", QORV_UNSAT},
        {"h(c0, b0 & b1) != h(c1, b1 | b2) & c0 = c1 & b0 & b1", QORV_UNSAT},
        {"h(h(c0, b0), b1) != h(h(c0, b1), b0)", QORV_SAT},
        {"h(c0, b0) = c1 & h(c0, b1) != c1 & !b0 & q(c1, b1)", QORV_SAT},
    };
    const struct {
        std::vector<qorv_theory> theories;
        qorv_type sort;
    } logics[] = {{{QORV_UF}, QORV_OTHER},
                  {{QORV_UF, QORV_LIA}, QORV_INT},
                  {{QORV_UF, QORV_LRA}, QORV_REAL},
                  {{QORV_UF, QORV_IDL}, QORV_INT}};
    for (const auto& l : logics) {
        const std::vector<Decl> decls = {{"c0", l.sort, {}},           {"c1", l.sort, {}},
                                         {"b0", QORV_BOOL, {}},        {"b1", QORV_BOOL, {}},
                                         {"b2", QORV_BOOL, {}},        {"h", l.sort, {l.sort, QORV_BOOL}},
                                         {"q", QORV_BOOL, {l.sort, QORV_BOOL}}};
        for (const auto& c : cases)
            for (int comb : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC}) {
                SCOPED_TRACE(std::string(c.text) + " theory " + std::to_string(l.theories.back()) + " combination " +
                             std::to_string(comb));
                EXPECT_TRUE(
                    passes_in_child([&] { return solves_with_model(l.theories, comb, decls, c.text, c.answer); }));
            }
    }
}

// Mixed terms built through the term functions (which set the
// preprocessing the assertion needs, unlike the reader, which sets it all):
// an equality between an application and arithmetic, a product of a
// negation. Both combination modes over both arithmetic theories.
TEST(ModelValues, MixedTermsBuiltThroughTheApi) {
    for (qorv_theory arith : {QORV_LIA, QORV_LRA})
        for (int comb : {QORV_COMB_ACK, QORV_COMB_DTC}) {
            SCOPED_TRACE(std::to_string(arith) + " combination " + std::to_string(comb));
            const qorv_type sort = arith == QORV_LIA ? QORV_INT : QORV_REAL;
            auto env = [&](ApiEnv& a, qorv_term* x0, qorv_term* x1, qorv_decl* f, qorv_decl* p) {
                qorv_add_theory(a.e, QORV_UF);
                qorv_add_theory(a.e, arith);
                qorv_set_theory_combination(a.e, comb);
                *x0 = a.var("x0", sort);
                *x1 = a.var("x1", sort);
                qorv_type arg = sort;
                *f = qorv_declare_uif(a.e, "f", sort, 1, &arg);
                *p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, &arg);
            };
            {
                // p(-(x0) * -1) & !p(x0): the product is x0.
                ApiEnv a;
                qorv_term x0, x1;
                qorv_decl f, p;
                env(a, &x0, &x1, &f, &p);
                qorv_term same = qorv_make_times(a.e, qorv_make_negate(a.e, x0), a.num("-1"));
                a.assert_(a.land(qorv_make_uif(a.e, p, &same), a.lnot(qorv_make_uif(a.e, p, &x0))));
                EXPECT_EQ(a.solve(), QORV_UNSAT);
            }
            {
                // f(x0) = -2 * x1 & x1 = 1 & f(x0) != f(x1): f(x0) is -2.
                ApiEnv a;
                qorv_term x0, x1;
                qorv_decl f, p;
                env(a, &x0, &x1, &f, &p);
                qorv_term fx0 = qorv_make_uif(a.e, f, &x0), fx1 = qorv_make_uif(a.e, f, &x1);
                qorv_term all = a.land(a.eq(fx0, qorv_make_times(a.e, a.num("-2"), x1)), a.eq(x1, a.num("1")));
                all = a.land(all, a.lnot(a.eq(fx0, fx1)));
                a.assert_(all);
                ASSERT_EQ(a.solve(), QORV_SAT);
                ApiModelCheck check(a.e);
                EXPECT_TRUE(check.holds(all)) << check.report() << check.listing();
                EXPECT_EQ(check.report(), "");
            }
        }
}

// The model is built when it is first read; only without a combination
// mode, over terms EUF shares with another theory, is it built at the
// answer (which rests on it).
TEST(ModelValues, BuiltWhenFirstRead) {
    struct Case {
        std::vector<qorv_theory> theories;
        int comb;
        const char* text;
        bool built_at_answer;
    };
    const Case cases[] = {
        {{QORV_LRA}, QORV_COMB_NONE, "x0 + x1 <= 3 & x0 > 1", false},
        {{QORV_UF, QORV_LIA}, QORV_COMB_ACK, "f(x0) > x1 & x1 = 2", false},
        {{QORV_UF, QORV_LIA}, QORV_COMB_DTC, "f(x0) > x1 & x1 = 2", false},
        {{QORV_UF, QORV_LIA}, QORV_COMB_NONE, "f(x0) > x1 & x1 = 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ApiEnv a;
        for (qorv_theory t : c.theories) qorv_add_theory(a.e, t);
        if (c.comb != QORV_COMB_NONE) qorv_set_theory_combination(a.e, c.comb);
        const qorv_type sort = c.theories.back() == QORV_LRA ? QORV_REAL : QORV_INT;
        qorv_term x0 = a.var("x0", sort);
        a.var("x1", sort);
        qorv_declare_uif(a.e, "f", sort, 1, const_cast<qorv_type*>(&sort));
        ASSERT_EQ(a.assert_(qorv_from_string(a.e, c.text)), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        EXPECT_EQ(a.env().model_store != nullptr, c.built_at_answer);
        EXPECT_NE(qorv_get_model_value(a.e, x0).repr, nullptr);
        EXPECT_NE(a.env().model_store, nullptr);
        // Rounds that never read the model never build it.
        for (int round = 0; round < 3; round++) {
            qorv_push_backtrack_point(a.e);
            a.assert_(qorv_from_string(a.e, "x0 < 100"));
            ASSERT_EQ(a.solve(), QORV_SAT);
            EXPECT_EQ(a.env().model_store != nullptr, c.built_at_answer);
            qorv_pop_backtrack_point(a.e);
        }
    }
}

// Reading one value costs what the value rests on: a variable the search
// valued is read without evaluating every atom of the formula (each atom's
// sum a number term of its own, made when it is evaluated); the iterator
// then has the whole model, every atom true under it.
TEST(ModelValues, OneValueIsReadWithoutEvaluatingTheWholeFormula) {
    ApiEnv a;
    ASSERT_EQ(qorv_add_theory(a.e, QORV_LRA), 0);
    std::vector<qorv_term> x;
    for (const char* name : {"x0", "x1", "x2", "x3"}) x.push_back(a.var(name, QORV_REAL));
    const char* const fixed[] = {"3", "5", "7", "11"};
    qorv_term all = a.t();
    for (size_t i = 0; i < x.size(); i++) all = a.land(all, a.eq(x[i], a.num(fixed[i])));
    const int atoms = 200;
    for (int k = 1; k <= atoms; k++) {
        const qorv_term scaled_x = qorv_make_times(a.e, a.num(std::to_string(k).c_str()), x[size_t(k + 1) % 4]);
        const qorv_term sum = qorv_make_plus(a.e, x[size_t(k) % 4], scaled_x);
        all = a.land(all, qorv_make_leq(a.e, sum, a.num("100000")));
    }
    ASSERT_EQ(a.assert_(all), 0);
    ASSERT_EQ(a.solve(), QORV_SAT);
    // The terms made meanwhile: the difference of two fresh numbers' ids.
    auto fresh_id = [&](const char* text) { return qorv_term_id(a.num(text)); };
    const int before = fresh_id("123456789");
    EXPECT_EQ(repr(qorv_get_model_value(a.e, x[0])), "3");
    EXPECT_EQ(repr(qorv_get_model_value(a.e, x[3])), "11");
    const int made = fresh_id("123456790") - before - 1;
    EXPECT_LT(made, atoms / 4);
    ApiModelCheck check(a.e);
    EXPECT_TRUE(check.holds(all)) << check.report();
    EXPECT_EQ(check.report(), "");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
