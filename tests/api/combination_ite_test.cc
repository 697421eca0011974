// Term-level if-then-else under every theory combination: each formula is
// solved with no combination, with Ackermann expansion and with delayed
// combination over each theory set it fits, the answer is compared with the
// known one, and every satisfiable answer's model is checked by evaluating
// the formula from the values the API gives.
#include "api_kit.h"
#include "model_eval.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct TheorySet {
    const char* name;
    std::vector<qorv_theory> theories;
    qorv_type sort;
};

// Declares x0, x1, y of the set's sort and the functions f (unary) and p
// (a predicate) when EUF is in the set; asserts `text`; solves.
int solve_text(const TheorySet& set, int combination, const char* text, std::string* failure) {
    ApiEnv a;
    for (qorv_theory th : set.theories) EXPECT_EQ(qorv_add_theory(a.e, th), 0);
    if (combination != QORV_COMB_NONE) qorv_set_theory_combination(a.e, combination);
    for (const char* v : {"x0", "x1", "y"}) a.decl(v, set.sort);
    if (set.theories.front() == QORV_UF) {
        qorv_type arg = set.sort;
        qorv_declare_uif(a.e, "f", set.sort, 1, &arg);
        qorv_declare_uif(a.e, "p", QORV_BOOL, 1, &arg);
    }
    const qorv_term f = qorv_from_string(a.e, text);
    EXPECT_EQ(a.assert_(f), 0);
    const int answer = a.solve();
    if (answer == QORV_SAT) {
        ModelEval eval(a.e);
        ::testing::AssertionResult ok = eval.holds(f);
        if (!ok) *failure = ok.message();
    }
    return answer;
}

TEST(CombinationIte, AnswersAndModelsInEveryMode) {
    const TheorySet lia{"LIA", {QORV_LIA}, QORV_INT};
    const TheorySet uflia{"UF+LIA", {QORV_UF, QORV_LIA}, QORV_INT};
    const TheorySet uflra{"UF+LRA", {QORV_UF, QORV_LRA}, QORV_REAL};
    struct Case {
        const char* text;
        int answer;
        bool euf;  // uses f or p: only the sets with EUF
    };
    const Case cases[] = {
        // x1 = -3 satisfies them; Ackermann expansion lost the if-then-else
        // removal and refuted them.
        {"ITE(x1 < 6, x1, 7) = -3", QORV_SAT, false},
        {"-3 = ITE(6 > x1, x1, x0 + x1)", QORV_SAT, false},
        {"y = ITE(x1 < 6, x1, x0 + x1) & y = -3", QORV_SAT, false},
        {"ITE(x1 < 6, x1, 7) = 8", QORV_UNSAT, false},
        {"ITE(x1 < 6 & x0 > 1, x1, 2 * x0) = -3 & x0 > -3", QORV_SAT, false},
        {"ITE(x1 < 6 & x0 > 1, x1, 2 * x0) = -3 & x0 > 1", QORV_SAT, false},
        {"ITE(x1 < 6 & x0 > 1, x1, 2 * x0) = -3 & x0 > 1 & x1 > -2", QORV_UNSAT, false},
        // Applications over and under the if-then-else: the Ackermann
        // constraints relate its fresh variable.
        {"f(ITE(x1 < 6, x1, 7)) = -3 & f(x0) = 2 & x0 = 7 & x1 > 8", QORV_UNSAT, true},
        {"p(ITE(x1 < 6, x1, 7)) & !p(x0) & x0 = 7 & x1 > 6", QORV_UNSAT, true},
        {"ITE(f(x1) < 6, f(x0), 7) = -3 & x0 = x1", QORV_SAT, true},
        {"ITE(f(x1) < 6, f(x0), 7) = -3 & x0 = x1 & f(x1) > 2", QORV_UNSAT, true},
        {"f(x0) = ITE(p(x1), f(x1), x1 + 1) & x0 = x1 & f(x0) = -3 & !p(x0)", QORV_SAT, true},
        {"f(x0) = ITE(p(x1), f(x1), x1 + 1) & x0 = x1 & f(x0) = -3 & !p(x0) & x1 > 0", QORV_UNSAT, true},
        {"ITE(p(x0), f(x0), 2) < ITE(p(x1), f(x1), 1) & x0 = x1", QORV_UNSAT, true},
        {"ITE(p(x0), f(x0), 0) < ITE(p(x1), f(x1), 1) & x0 = x1", QORV_SAT, true},
    };
    const std::pair<const char*, int> modes[] = {
        {"none", QORV_COMB_NONE}, {"ack", QORV_COMB_ACK}, {"dtc", QORV_COMB_DTC}};
    for (const Case& c : cases)
        for (const TheorySet* set : {&lia, &uflia, &uflra}) {
            if (c.euf && set == &lia) continue;
            for (const auto& [mode, code] : modes) {
                SCOPED_TRACE(std::string(c.text) + " over " + set->name + ", combination " + mode);
                std::string failure;
                const int answer = solve_text(*set, code, c.text, &failure);
                // Without a combination, terms shared between EUF and the
                // arithmetic may leave the answer unknown.
                if (!(code == QORV_COMB_NONE && c.euf && answer == QORV_UNKNOWN)) {
                    EXPECT_EQ(answer, c.answer);
                }
                EXPECT_EQ(failure, "");
            }
        }
}

// Ackermann expansion across assertions and levels: applications over the
// fresh variable of an earlier assertion's if-then-else meet later ones in
// the constraints of each new assertion, and leave with a popped level.
TEST(CombinationIte, AckermannAcrossAssertionsAndLevels) {
    ApiEnv a;
    ASSERT_EQ(qorv_add_theory(a.e, QORV_UF), 0);
    ASSERT_EQ(qorv_add_theory(a.e, QORV_LIA), 0);
    qorv_set_theory_combination(a.e, QORV_COMB_ACK);
    for (const char* v : {"x0", "x1"}) a.decl(v, QORV_INT);
    qorv_type arg = QORV_INT;
    qorv_declare_uif(a.e, "f", QORV_INT, 1, &arg);
    auto assert_text = [&](const char* text) { return a.assert_(qorv_from_string(a.e, text)); };
    ASSERT_EQ(assert_text("f(ITE(x1 < 6, x1, 7)) = -3"), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
    ASSERT_EQ(assert_text("f(x0) = 2 & x0 = 7"), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
    ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
    ASSERT_EQ(assert_text("x1 > 8"), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
    ASSERT_EQ(assert_text("ITE(x1 = 5, f(x1), 3) = 2 & x1 > 4"), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);  // x1 = 5 < 6 makes f(5) = -3
    ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
    ASSERT_EQ(assert_text("ITE(x0 > 9, f(x0), f(x1)) = 4 & x1 > 6"), 0);
    EXPECT_EQ(a.solve(), QORV_SAT);
    ASSERT_EQ(assert_text("x1 = 7 & x0 < 9"), 0);
    EXPECT_EQ(a.solve(), QORV_UNSAT);  // f(x1) = 4 against f(7) = -3
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
