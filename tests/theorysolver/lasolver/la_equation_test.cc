// Linear rows: entry arithmetic, basic-variable changes, substitution as one
// merge, constant terms, and the row text.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "theorysolver/lasolver/equation.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

using Terms = std::vector<std::pair<QNumber, int>>;

// The basic variable is only recorded here: nothing is scaled, and it need not occur in the row.
Equation row_of(const Terms& terms, int basic = 0) {
    Equation e;
    for (const auto& [c, v] : terms) e.add_var(c, v);
    e.set_basic_var(basic);
    return e;
}

// Keeps the stored order, so comparing the result also checks that entries are sorted by variable.
// The constant term and the basic variable are left out.
Terms terms_of(const Equation& e) {
    Terms out;
    for (const auto& vc : e.get_entries()) out.emplace_back(vc.coeff, vc.var);
    return out;
}

TEST(LaEquation, AddVarSumsAndDropsZeroEntries) {
    Equation e;
    e.add_var(0, 4);
    EXPECT_EQ(e.size(), 0);
    e.add_var(2, 4);
    e.add_var(1, 2);
    e.add_var(QNumber(1, 3), 9);
    EXPECT_EQ(e.get_variables(), (std::vector<int>{2, 4, 9}));
    // 2 - 2 = 0 removes the entry instead of leaving a zero behind.
    e.add_var(-2, 4);
    EXPECT_EQ(e.get_variables(), (std::vector<int>{2, 9}));
    EXPECT_EQ(e.get_coefficient(9), QNumber(1, 3));
    // Compares addresses, not values: absent variables all answer with a reference to the same
    // object.
    EXPECT_EQ(&e.get_coefficient(4), &e.get_coefficient(77));  // the one shared zero
    EXPECT_EQ(&e.get_coefficient(4), &Equation::zero());
    EXPECT_TRUE(e.get_coefficient(4).is_zero());
}

TEST(LaEquation, IsSimpleOnlyForOneUnitEntry) {
    EXPECT_TRUE(row_of({{-1, 9}}).is_simple());
    EXPECT_TRUE(row_of({{1, 9}}).is_simple());
    EXPECT_FALSE(row_of({{2, 9}}).is_simple());
    EXPECT_FALSE(row_of({{1, 9}, {1, 10}}).is_simple());
    EXPECT_FALSE(Equation().is_simple());
}

TEST(LaEquation, ChangeBasicVarScalesSoTheNewBasicReadsMinusOne) {
    Equation e = row_of({{2, 3}, {4, 5}});
    // Scaled by -1/2: 2 becomes -1 and 4 becomes -2.
    e.change_basic_var(3);
    EXPECT_EQ(terms_of(e), (Terms{{-1, 3}, {-2, 5}}));
    EXPECT_EQ(e.get_basic_var(), 3);
    // The coefficient is already -1, so the factor is 1 and a repeated change leaves the row as it
    // was.
    e.change_basic_var(3);
    EXPECT_EQ(terms_of(e), (Terms{{-1, 3}, {-2, 5}}));

    Equation f = row_of({{QNumber(-2, 3), 1}, {QNumber(1, 2), 2}, {-1, 7}}, 7);
    f.change_basic_var(1);  // scaled by -1/(-2/3) = 3/2
    EXPECT_EQ(terms_of(f), (Terms{{-1, 1}, {QNumber(3, 4), 2}, {QNumber(-3, 2), 7}}));
}

TEST(LaEquation, SubstituteVarMergesAndReportsCancelled) {
    struct Case {
        Terms row;
        Terms def;  // defines 5 (coefficient -1)
        Terms expected;
        std::vector<int> cancelled;
    };
    // In the first case x5 has coefficient 2, so twice the definition is added: x5 vanishes, x6
    // gets 2 and x7 gets 2*3 = 6. The last case empties the row, as -3 + 3/2*2 = 0. The cancelled
    // list names variables whose sum became zero, but not the substituted 5.
    const Case cases[] = {
        {{{-1, 1}, {2, 5}}, {{-1, 5}, {1, 6}, {3, 7}}, {{-1, 1}, {2, 6}, {6, 7}}, {}},
        {{{-1, 1}, {1, 5}, {-1, 6}}, {{-1, 5}, {1, 6}}, {{-1, 1}}, {6}},
        {{{-1, 1}, {-1, 5}, {1, 6}, {1, 8}}, {{1, 2}, {-1, 5}, {1, 6}, {-1, 8}}, {{-1, 1}, {-1, 2}, {2, 8}}, {6}},
        {{{3, 4}, {QNumber(1, 2), 5}}, {{2, 4}, {-1, 5}, {4, 9}}, {{4, 4}, {2, 9}}, {}},
        {{{-3, 4}, {QNumber(3, 2), 5}}, {{2, 4}, {-1, 5}}, {}, {4}},
    };
    // One buffer serves all cases in turn, so contents left from an earlier merge must not show up
    // in a later result.
    std::vector<Equation::VarCoeff> scratch;
    for (bool with_scratch : {false, true}) {
        for (const Case& c : cases) {
            Equation e = row_of(c.row, 1);
            const Equation def = row_of(c.def, 5);
            std::vector<int> cancelled;
            e.substitute_var(5, def, &cancelled, with_scratch ? &scratch : nullptr);
            EXPECT_EQ(terms_of(e), c.expected);
            EXPECT_EQ(cancelled, c.cancelled);
            EXPECT_EQ(e.get_basic_var(), 1);  // the head is not touched
        }
    }
}

TEST(LaEquation, MultAndCopiesCarryTheConstantTerm) {
    Equation e = row_of({{1, 4}});
    e.set_constant(3);
    EXPECT_EQ(e.to_str(false), "1*x4 + 3 = 0");
    e.mult(-1);
    EXPECT_EQ(e.to_str(false), "-1*x4 + -3 = 0");
    Equation copy(e);
    Equation* heap = e.new_copy();
    // Changed only after both copies were made; they must keep -3, so the constant is not shared
    // between rows.
    e.set_constant(10);
    EXPECT_EQ(copy.get_constant(), QNumber(-3));
    EXPECT_EQ(heap->get_constant(), QNumber(-3));
    Equation assigned;
    assigned = *heap;
    // The heap copy belongs to the caller. It is deleted before the assigned row is read, which
    // therefore must not depend on it.
    delete heap;
    EXPECT_EQ(assigned.to_str(true), "-1*x4 + -3 = 0");
    Equation moved(std::move(assigned));
    EXPECT_TRUE(moved.has_constant());
    // Reads the moved-from row on purpose: the move must take the constant away from the source.
    EXPECT_FALSE(assigned.has_constant());
}

TEST(LaEquation, TextOfRows) {
    const Equation e = row_of({{2, 3}, {QNumber(-1, 2), 5}, {-1, 7}}, 7);
    // Without the flag the entry of the basic variable, here x7, is left out.
    EXPECT_EQ(e.to_str(false), "2*x3 + -1/2*x5 = 0");
    EXPECT_EQ(e.to_str(true), "2*x3 + -1/2*x5 + -1*x7 = 0");
    EXPECT_EQ(Equation().to_str(true), "EMPTY");
    EXPECT_EQ(row_of({{-1, 9}}, 9).to_str(false), "");
    // Variable 0 stands for the constant one, so its coefficient prints without a variable name.
    EXPECT_EQ(row_of({{4, 0}, {1, 2}}).to_str(true), "4 + 1*x2 = 0");
}

TEST(LaEquation, GuessBasicVar) {
    Equation a = row_of({{1, 2}, {1, 4}});
    EXPECT_EQ(a.guess_basic_var(0), 2);
    EXPECT_EQ(terms_of(a), (Terms{{-1, 2}, {-1, 4}}));  // negated on the way
    Equation b = row_of({{-1, 2}, {-1, 5}});
    // The argument is a lower limit on the variable: 3 passes over x2, although its coefficient is
    // a unit as well.
    EXPECT_EQ(b.guess_basic_var(3), 5);
    Equation c = row_of({{2, 2}});
    // A coefficient of 2 does not qualify, and -1 reports that no candidate was found.
    EXPECT_EQ(c.guess_basic_var(1), -1);
    EXPECT_EQ(Equation().guess_basic_var(0), -1);
}

TEST(LaEquation, BigCoefficientsStayExact) {
    const QNumber big(2147483647, 2);  // leaves the small form once doubled
    Equation e = row_of({{big, 1}, {-1, 2}}, 2);
    Equation def = row_of({{-1, 1}, {big, 3}}, 1);
    // The definition reads x1 = big*x3, so x3 gets big*big. The list of cancelled variables is
    // optional.
    e.substitute_var(1, def, nullptr);
    EXPECT_EQ(e.get_coefficient(3), big * big);
    // The factor is -1/(big*big), which turns the -1 of x2 into the positive reciprocal.
    e.change_basic_var(3);
    EXPECT_EQ(e.get_coefficient(2), reciprocal(big * big));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
