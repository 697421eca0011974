// The integer solver's front end: translation of linear forms into integer
// constraints (orientation, strict relations, normalisation, tightening),
// the pushed-id stack and the core in step with it, counted checks,
// conflicts as constraint ids, values as text, and the fatal relations.
#include "theorysolver/eulersolver/euler_class.h"

#include <gtest/gtest.h>

#include "engine/engine_kit.h"
#include "engine/linear_term_mapper.h"
#include "ih_kit.h"
#include "scratch_dir.h"
#include "support/child_process.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Drives Euler_Class from engine terms down to its integer core and reads the results back as
// return codes, constraint ids and text. id() maps an atom to an int, and the solver turns that
// int into an IhConstraint when it is needed. A push only records the id and the next check hands
// it to the core, whereas popping the last copy of an id takes it out of the core at once. SetUp
// has to make the engine before the mapper, which is built on it. Variable numbers in the expected
// texts come from the mapper, not from the names of the terms.
struct FrontEnd : ::testing::Test {
    ih_test::ScratchDir scratch;  // a fresh working directory for the solves
    EngineKit kit;
    std::unique_ptr<LinearTermMapper> mapper;
    Term *x = kit.intv("x"), *y = kit.intv("y"), *z = kit.intv("z");

    void SetUp() override {
        kit.make_engine();
        mapper = std::make_unique<LinearTermMapper>(*kit.engine);
    }
    Formula& f() { return kit.f; }
    Term* num(const char* text) { return kit.num(text); }
    Term* times(const char* c, Term* t) { return f().make_times(num(c), t); }
    // The constraint id of `atom` (or of its negation).
    int id(Term* atom, bool negated = false) {
        // Gives a newly built atom its engine variable first, so that callers can pass terms the
        // engine has not seen yet.
        kit.var_of(atom);
        return mapper->map_term(atom, negated);
    }
};

TEST_F(FrontEnd, TranslationOfRelations) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
    // Atoms the canonizer would not tighten: an integer side against a
    // fraction, a fraction of a variable.
    Term* half_y = times("1/2", y);
    // Two rows traced: 2x <= 3 is divided by 2 to x - 3/2 <= 0, and the constant is rounded up to
    // -1, which says x <= 1. For 6x + 9y >= 4 the sides are swapped to -6x - 9y + 4 <= 0, division
    // by 3 leaves the constant 4/3, and rounding gives 2. An equality is divided but not rounded,
    // so 2x = 3 keeps its -3/2.
    const struct {
        Term* atom;
        bool negated;
        const char* text;
    } cases[] = {
        {f().make_lt(x, num("3")), false, "1*x1 + -2 <= 0"},
        {f().make_gt(x, num("3")), false, "-1*x1 + 4 <= 0"},
        {f().make_geq(x, num("3")), false, "-1*x1 + 3 <= 0"},
        {f().make_leq(times("2", x), num("3")), false, "1*x1 + -1 <= 0"},
        {f().make_equal(times("2", x), num("3")), false, "1*x1 + -3/2 = 0"},
        {f().make_leq(x, num("4")), true, "-1*x1 + 5 <= 0"},
        {f().make_lt(x, num("5/2")), false, "1*x1 + -2 <= 0"},
        {f().make_gt(x, num("3/2")), false, "-1*x1 + 2 <= 0"},
        {f().make_lt(x, half_y), false, "2*x1 + -1*x2 + 1 <= 0"},
        {f().make_gt(half_y, x), false, "2*x1 + -1*x2 + 1 <= 0"},
        {f().make_geq(f().make_plus(times("6", x), times("9", y)), num("4")), false, "-2*x1 + -3*x2 + 2 <= 0"},
    };
    // The rows share one mapper, so x, met in the first row, is x1 in the later ones too,
    // whichever side it stands on.
    for (const auto& c : cases) {
        IhConstraint* con = ec.get_IhConstr(id(c.atom, c.negated));
        EXPECT_EQ(ih_test::text(*con), c.text) << c.atom << (c.negated ? " negated" : "");
    }
}

// Once x cancels, only a constant is left. Rounding would turn 1/2 into 1 and dividing by a gcd
// would turn 4 into 1, so the texts show that neither step ran.
TEST_F(FrontEnd, ConstantComparisonsAreNeitherNormalisedNorTightened) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
    auto raw = [&](Term::nodetype_t kind, Term* a, Term* b) {
        return f().make_binary_operator(kind, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
    };
    Term* half = raw(Term::TERM_LEQ, f().make_plus(x, num("1/2")), x);
    Term* four = raw(Term::TERM_LEQ, f().make_plus(times("2", x), num("4")), times("2", x));
    EXPECT_EQ(ih_test::text(*ec.get_IhConstr(id(half))), "1/2 <= 0");
    EXPECT_EQ(ih_test::text(*ec.get_IhConstr(id(four))), "4 <= 0");
}

TEST_F(FrontEnd, ChecksConflictsAndValues) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
    const int x_is_2y = id(f().make_equal(x, times("2", y)));
    const int x_is_1 = id(f().make_equal(x, num("1")));
    const int y_le_3 = id(f().make_leq(y, num("3")));
    const int x_le_3 = id(f().make_leq(f().make_minus(x, times("2", y)), num("-1")));
    ec.push_constraint(x_is_2y);
    ec.push_constraint(y_le_3);
    // The return codes are 1 for satisfiable, 0 for unsatisfiable and 2 for undecided. Here x = y
    // = 0 meets both constraints, which agrees with the value read back below.
    EXPECT_EQ(ec.is_satisfiable(0), 1);
    std::string text;
    ec.get_value_as_string(mapper->variable(x, true), text);
    EXPECT_EQ(text, "0");
    // Level 1 reaches the base handler: undecided.
    EXPECT_EQ(ec.is_satisfiable(1), 2);
    EXPECT_EQ(ec.dontknow_count, 1);
    EXPECT_EQ(ec.is_maybe_satisfiable(1), 2);
    EXPECT_EQ(ec.maybe_sat_count, 1);

    ec.push_constraint(x_is_1);
    // x = 1 and x = 2y give 2y = 1, which has no integer solution. The bound on y plays no part
    // and must not appear in the conflict.
    EXPECT_EQ(ec.is_satisfiable(2), 0);
    EXPECT_EQ(ec.get_conflict(), (std::vector<int>{x_is_1, x_is_2y}));
    // x = 1 has to go first, or its clash with x = 2y would still be there to explain the next
    // answer.
    ec.pop_constraint();
    ec.push_constraint(x_le_3);  // x - 2y <= -1 is 0 <= -1 under x = 2y
    EXPECT_EQ(ec.is_satisfiable(2), 0);
    EXPECT_EQ(ec.get_conflict(), (std::vector<int>{x_is_2y, x_le_3}));
    EXPECT_EQ(ec.unsat_count, 2);
    // The next counted check starts with an empty conflict.
    ec.pop_constraint();
    EXPECT_EQ(ec.is_satisfiable(0), 1);
    EXPECT_TRUE(ec.get_conflict().empty());
}

TEST_F(FrontEnd, RePushReusesTheConstraintAndTheCoreFollowsTheStack) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
    const int a = id(f().make_equal(x, times("3", y)));
    const int b = id(f().make_leq(x, num("7")));
    ec.push_constraint(a);
    ec.push_constraint(b);
    EXPECT_EQ(ec.is_satisfiable(0), 1);
    // Kept to compare addresses after the second push: equal pointers mean that the constraint was
    // not translated again.
    IhConstraint* ca = ec.get_IhConstr(a);
    EXPECT_TRUE(ec.core().is_present(a));
    ec.pop_constraint();
    ec.pop_constraint();
    EXPECT_FALSE(ec.core().is_present(a));
    EXPECT_FALSE(ec.core().is_present(b));
    // Leaving the core does not discard the translation, which stays stored under its id.
    EXPECT_TRUE(ec.has_constr(a));
    ec.push_constraint(a);
    EXPECT_FALSE(ec.core().is_present(a));  // given to the core at the next check
    EXPECT_EQ(ec.is_satisfiable(0), 1);
    EXPECT_EQ(ec.get_IhConstr(a), ca);
    EXPECT_TRUE(ec.core().is_present(a));
    // Here y is x1 and x is x2. A single tracking monome with coefficient 1 carries the
    // constraint's id, so neither solving nor pushing again has changed the stored polynome.
    EXPECT_EQ(ih_test::full_text(*ca->poly), "3*x1 -1*x2 1*z" + std::to_string(a) + " | 0");  // 3y - x
    // These are running totals, not the depth: three pushes and two pops leave one id on the
    // stack.
    EXPECT_EQ(ec.pushed_total, 3);
    EXPECT_EQ(ec.popped_total, 2);
}

// An id pushed twice with another between: the core keeps it until its
// last copy is popped, so its stacks stay in order.
TEST_F(FrontEnd, IdPushedTwiceLeavesTheCoreWithItsLastCopy) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
    const int a = id(f().make_equal(x, times("2", y)));
    const int b = id(f().make_equal(z, f().make_plus(x, num("1"))));
    ec.push_constraint(a);
    ec.push_constraint(b);
    ec.push_constraint(a);
    // Without this check the core would have received nothing, and the tests for presence below
    // would mean little.
    EXPECT_EQ(ec.is_satisfiable(0), 1);
    ec.pop_constraint();
    EXPECT_TRUE(ec.core().is_present(a));
    ec.pop_constraint();
    EXPECT_FALSE(ec.core().is_present(b));
    // The core holds the id once although it was pushed twice.
    EXPECT_EQ(ec.core().eq_stack, (std::vector<uint32_t>{(uint32_t)a}));
    ec.pop_constraint();
    EXPECT_TRUE(ec.core().eq_stack.empty());
    EXPECT_TRUE(ec.core().subst_order.empty());
}

TEST_F(FrontEnd, ValueOfAnUnusedIdIsEmpty) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
    // Starts non-empty, so that a call which left the string alone would be noticed.
    std::string text = "stale";
    ec.get_value_as_string(3, text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ec.has_var(0));
}

TEST_F(FrontEnd, VerboseLinesNameTheLevelThatDecided) {
    Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 1);
    const int a = id(f().make_equal(times("2", x), num("1")));
    ec.push_constraint(a);
    testing::internal::CaptureStdout();
    // Level 2 is allowed, but 2x = 1 already fails on the equalities alone, and the line printed
    // is therefore the one for EU.
    EXPECT_EQ(ec.is_satisfiable(2), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("EU: # Equalities   : 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("UNS ( EU )\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EU: Conflict set ( 1 + 0 ) : eq" + std::to_string(a) + " \n"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    ec.print_stats();
    const std::string stats = testing::internal::GetCapturedStdout();
    EXPECT_NE(stats.find("EU: Calls to is_satisfiable: 1 (sat: 0, unsat: 1, dontknow: 0)"), std::string::npos) << stats;
}

TEST_F(FrontEnd, NegatedEqualityIsFatal) {
    // x != 1 means x <= 0 or x >= 2, a choice that no single linear constraint can express.
    const int ne = id(f().make_equal(x, num("1")), true);
    // The error ends the process, so the solver is built and asked in a child.
    const auto r = run_in_child([&] {
        Euler_Class ec(*mapper, Euler_Class::IH_BASIC, 0);
        ec.get_IhConstr(ne);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Arisolver Error: Euler does not handle negated equalities\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
