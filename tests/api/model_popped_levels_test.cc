// Models after a pushed level and its pop, and under dual rail: small
// formulas of the random model oracle (the generator declares the symbols,
// so the terms are numbered as there), each solved in one combination mode
// and dual-rail encoding, with its later roots inside a pushed level; the
// model of the answer before or after the pop is checked through the API
// alone. The atoms of a popped level keep values from the search that the
// model must not honour (a violated disequality among them left the model
// empty; a theory value they gave a term made a predicate's table disagree
// with a live atom), a Boolean variable that dual rail left open kept no
// value through the model's repair, and the repair refused a predicate with
// a Boolean argument.
#include "api_kit.h"
#include "model_check.h"
#include "model_gen.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct PoppedCase {
    const char* logic;
    uint32_t seed;
    int combination;
    const char* rail;
    std::vector<const char*> base, pushed;
    bool after_pop;  // check the answer after the pop, else the one before
};

const PoppedCase kPoppedCases[] = {
    {"QF_UFIDL", 12117, QORV_COMB_NONE, "off", {"!(x1 <= 1)"},
     {"!(f(ITE(!(2 <= (x0 - x3)), x0, x2)) = x0) & !(f(x1) = f(ITE(!(2 <= (x0 - x3)), x0, x2)))"}, true},
    {"QF_UFIDL", 12275, QORV_COMB_NONE, "off", {"p(x3)"},
     {"x1 <= -3", "!(x0 <= 3) | !(g(x3, x0) = g(x3, x1))"}, true},
    {"QF_UFIDL", 12351, QORV_COMB_NONE, "cnf", {"g(0, x1) = x3"},
     {"false", "(x2 = x0) | !(x3 = x0) | !(-3 <= (x1 - x2))", "(x2 = x1) | (g(x1, x3) = 3)"}, true},
    {"QF_UFIDL", 12310, QORV_COMB_NONE, "off", {"((x4 = x3) & b1) | p(x0) | !(x2 = x0)", "!p(0)"},
     {"((x2 - x4) <= -3) & (!(x4 <= -3) | (x1 = x0))", "(x3 = x1) | p(x1)", "!(x3 = -1)"}, true},
    {"QF_UFIDL", 12164, QORV_COMB_NONE, "circuit", {"f(x3) <= -1", "x1 = x0"},
     {"((x0 - x3) <= -1) | b1 | !(f(x1) <= 1)"}, false},
    {"QF_UFLIA", 10398, QORV_COMB_NONE, "off", {"!q(x1, b0) & (x4 <= -3)"}, {"q(x1 * -2, b0)"}, true},
    {"QF_UFLRA", 11279, QORV_COMB_NONE, "off", {"q(x0, b1)"},
     {"((x2 + x0) = 0) & (g(f(x0), f(x2)) = 0) & !(g(f(x0), f(x2)) = x0)"}, true},
    {"QF_UFLIA", 10244, QORV_COMB_DTC, "off", {"((x1 <= 2) & (x3 = x2)) | (x0 <= 2)", "q(x2, b0)"},
     {"(x3 <= x0) | q(x0, b1)"}, false},
    {"QF_UFLIA", 10160, QORV_COMB_DTC, "circuit", {"(x0 <= -1) | (f(x0) = -1)"}, {"x0 = 0"}, true},
    {"QF_UFBV", 13294, QORV_COMB_DTC, "cnf", {"x2 ~< 0d6_44", "x0 ~< x1"}, {"f(x1) = 0d6_15", "p(x2)"}, true},
    {"QF_UFBV", 13252, QORV_COMB_DTC, "cnf", {"!(b1 & b0)"}, {"x1 ~< x0", "g(x0, 0d6_53) = x1"}, true},
};

TEST(ModelPoppedLevels, ModelsOfTheLiveFormulasInEveryModeAndDualRail) {
    for (const PoppedCase& c : kPoppedCases) {
        const OracleLogic* L = nullptr;
        for (const OracleLogic& l : kOracleLogics)
            if (std::string(l.name) == c.logic) L = &l;
        ASSERT_NE(L, nullptr);
        ApiEnv a;
        for (qorv_theory t : L->theories) ASSERT_EQ(qorv_add_theory(a.e, t), 0);
        qorv_set_theory_combination(a.e, c.combination);
        ASSERT_EQ(qorv_set_option(a.e, "dual_rail", c.rail), 0);
        ModelGen gen(a, *L, c.seed);
        const std::string name = std::string(c.logic) + " " + std::to_string(c.seed);
        qorv_term base = a.t(), all = a.t();
        for (const char* text : c.base) {
            qorv_term t = qorv_from_string(a.e, text);
            ASSERT_NE(t.repr, nullptr) << name << ": " << text;
            ASSERT_EQ(a.assert_(t), 0);
            base = a.land(base, t);
        }
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        all = base;
        for (const char* text : c.pushed) {
            qorv_term t = qorv_from_string(a.e, text);
            ASSERT_NE(t.repr, nullptr) << name << ": " << text;
            ASSERT_EQ(a.assert_(t), 0);
            all = a.land(all, t);
        }
        int answer = a.solve();
        if (c.after_pop) {
            ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
            answer = a.solve();
        }
        ASSERT_EQ(answer, QORV_SAT) << name;
        ApiModelCheck check(a.e);
        EXPECT_TRUE(check.holds(c.after_pop ? base : all)) << name << "\n" << check.report() << check.listing();
        EXPECT_TRUE(check.problems().empty()) << name << "\n" << check.report() << check.listing();
    }
}

// A change between a satisfiable answer and the first read of its model:
// the model read is still that answer's, whole (as a twin environment read
// it before the change), in every combination mode and dual-rail encoding.
// The pushed level's atoms, its application f(x0) and the polarities of its
// atoms are what a pop or an assertion changes; f(x0) had no value after a
// pop under Ackermann expansion and delayed combination.
TEST(ModelPoppedLevels, AModelFirstReadAfterAChangeIsTheAnswersWholeModel) {
    struct Change {
        const char* name;
        std::vector<const char*> steps;  // "pop", "push", "theory", or a formula to assert
    };
    const Change changes[] = {
        {"pop", {"pop"}},
        {"pop, then assert the popped formula negated", {"pop", "!(f(x0) = x0 + 5 & (!(x1 < x0) | b))"}},
        {"assert on the pushed level", {"x0 < 3"}},
        {"push, then assert", {"push", "!(f(x0) = x0 + 5) & (x1 < x0)"}},
        {"add a theory", {"theory"}},
        {"assert over new mixed terms", {"f(x1 + 1) = f(x0 + 2) & f(x1 + 1) > x1"}},
    };
    const char* const base = "x0 > 3";
    const char* const pushed = "f(x0) = x0 + 5 & (!(x1 < x0) | b)";
    auto start = [&](ApiEnv& a, int mode, const char* rail) {
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_LRA);
        qorv_set_theory_combination(a.e, mode);
        qorv_set_option(a.e, "dual_rail", rail);
        a.var("x0", QORV_REAL);
        a.var("x1", QORV_REAL);
        a.var("b");
        qorv_type real = QORV_REAL;
        qorv_declare_uif(a.e, "f", QORV_REAL, 1, &real);
        EXPECT_EQ(a.assert_(qorv_from_string(a.e, base)), 0);
        qorv_push_backtrack_point(a.e);
        EXPECT_EQ(a.assert_(qorv_from_string(a.e, pushed)), 0);
        EXPECT_EQ(a.solve(), QORV_SAT);
    };
    for (int mode : kCombinations)
        for (const char* rail : {"off", "cnf", "circuit"})
            for (const Change& c : changes) {
                SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode) + ", dual rail " + rail);
                ApiEnv twin;
                start(twin, mode, rail);
                const auto before = model_listing(twin.e);
                ApiEnv a;
                start(a, mode, rail);
                for (const char* step : c.steps) {
                    const std::string s = step;
                    if (s == "pop")
                        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
                    else if (s == "push")
                        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
                    else if (s == "theory")
                        ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
                    else
                        ASSERT_EQ(a.assert_(qorv_from_string(a.e, step)), 0);
                }
                ApiModelCheck check(a.e);
                const qorv_term answered = a.land(qorv_from_string(a.e, base), qorv_from_string(a.e, pushed));
                EXPECT_TRUE(check.holds(answered)) << check.report() << check.listing();
                EXPECT_EQ(check.report(), "") << check.listing();
                EXPECT_EQ(listing_difference(before, model_listing(a.e)), "");
            }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
