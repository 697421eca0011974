// Operators that no theory of the environment interprets: a satisfiable
// search over them is left open (unknown, with a log line naming the theory
// to add) and no value is read; refutations stand, and the same formulas
// with the theory added get their answers.
#include <string>
#include <vector>

#include "api_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Case {
    const char* formula;
    qorv_theory needed;  // the theory that interprets the formula
    const char* named;   // the theory the log line names; null: answer stands
    int answer;          // with the theory added
};

// An environment with the given theories over x, y, z (integers), r, s
// (reals), u, v, w (words of width `width`) and f, a function on integers.
struct CoverageEnv : ApiEnv {
    CoverageEnv(const std::vector<qorv_theory>& theories, int width) {
        for (qorv_theory t : theories) EXPECT_EQ(qorv_add_theory(e, t), 0);
        for (const char* n : {"x", "y", "z"}) ints.push_back(var(n, QORV_INT));
        for (const char* n : {"r", "s"}) var(n, QORV_REAL);
        for (const char* n : {"u", "v", "w"}) var(n, QORV_BV + width);
        qorv_type one = QORV_INT;
        qorv_declare_uif(e, "f", QORV_INT, 1, &one);
    }
    std::vector<qorv_term> ints;
};

TEST(TheoryCoverage, OperatorsNoTheoryInterpretsLeaveSatisfiableSearchesOpen) {
    const Case cases[] = {
        // Word division taken as an uninterpreted function.
        {"(u / v) = 0d4_5 & u = 0d4_12 & v = 0d4_2", QORV_WORD, "QORV_WORD", QORV_UNSAT},
        // A finite sort: three distinct words of width 1 do not exist.
        {"!(u = v) & !(v = w) & !(u = w)", QORV_WORD, "QORV_WORD", QORV_UNSAT},
        {"x <= y & y <= x & !(x = y)", QORV_LIA, "QORV_LIA", QORV_UNSAT},
        {"r + 1 <= s & s <= r", QORV_LRA, "QORV_LRA", QORV_UNSAT},
        {"x + 1 <= y", QORV_LIA, "QORV_LIA", QORV_SAT},
        // EUF alone decides these: no arithmetic or word operator.
        {"f(x) = y & !(f(z) = y)", QORV_LIA, nullptr, QORV_SAT},
        {"x = 3 & x = 4", QORV_LIA, nullptr, QORV_UNSAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const int width = std::string(c.formula).find("(u / v)") != std::string::npos ? 4 : 1;
        {
            CoverageEnv a({QORV_UF}, width);
            ASSERT_EQ(a.assert_(qorv_from_string(a.e, c.formula)), 0);
            std::string log;
            const int answer = solve_logged(a.e, &log);
            if (c.named == nullptr) {
                EXPECT_EQ(answer, c.answer);
            } else {
                EXPECT_EQ(answer, QORV_UNKNOWN);
                EXPECT_NE(log.find(std::string("add ") + c.named), std::string::npos) << log;
                EXPECT_EQ(qorv_get_model_value(a.e, a.ints[0]).repr, nullptr);
            }
        }
        CoverageEnv b({QORV_UF, c.needed}, width);
        ASSERT_EQ(b.assert_(qorv_from_string(b.e, c.formula)), 0);
        EXPECT_EQ(b.solve(), c.answer);
    }
}

// A refutation over an uninterpreted reading is a refutation: equal words
// with different images, and a word equal to two constants.
TEST(TheoryCoverage, RefutationsStandWithoutTheTheory) {
    for (const char* formula : {"u = v & !(u + w = v + w)", "u = 0d4_1 & u = 0d4_2"}) {
        SCOPED_TRACE(formula);
        CoverageEnv a({QORV_UF}, 4);
        ASSERT_EQ(a.assert_(qorv_from_string(a.e, formula)), 0);
        EXPECT_EQ(a.solve(), QORV_UNSAT);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
