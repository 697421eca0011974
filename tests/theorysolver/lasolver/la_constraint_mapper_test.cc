// Constraint mapper: which atoms bound a variable directly, which share a
// slack (with or without sign), proof logging's own slacks for = and !=,
// slack and definition ids, the row order and the cache.
#include "theorysolver/lasolver/constraint_mapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "support/child_process.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

// Builds atoms over two real variables, registers them with the engine, turns them into constraint
// ids through the term mapper and checks what the constraint mapper answers for each id. An answer
// of 0 means that the constraint bounds its own variable; any other answer names a slack whose row
// holds the linear part, with a minus sign when the constraint uses the negated row. All mappings
// of one test go through the same mapper, so a later atom can meet the slacks of earlier ones. The
// row order is tested apart, on rows built by hand.
struct LaMapperFixture : ::testing::Test {
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::unique_ptr<LinearTermMapper> terms;
    ConstraintMapper cm;
    Term *x, *y;

    void SetUp() override {
        engine.reset(new SmtSolver(options, &f));
        terms.reset(new LinearTermMapper(*engine));
        x = real("x");
        y = real("y");
    }
    Term* real(const std::string& name) {
        DataType type(SimpleDataType::TYPE_REAL, 0);
        f.declare_variable(name, type);
        return f.make_variable(name);
    }
    Term* num(const std::string& text) { return f.make_number(text); }
    Term* times(const std::string& c, Term* t) { return f.make_times(num(c), t); }
    Term* sum(Term* a, Term* b) { return f.make_plus(a, b); }
    Term* neg(Term* t) { return f.make_negate(t); }

    // The constraint id of atom (or of its negation), registered and mapped.
    int id(Term* atom, bool negated = false) {
        // The engine's variable number is not needed; the constraint id comes from the term
        // mapper, which also takes the negation.
        int v = -1;
        engine->add_atom(atom, &v);
        return terms->map_term(atom, negated);
    }
    // Maps an atom through the constraint mapper (binding it first).
    int map(Term* atom, bool negated = false) {
        const int c = id(atom, negated);
        // Binding again on each call is harmless: the same mapper stays bound, and slacks from
        // earlier calls are still found.
        cm.initialize(*terms);
        return cm.map_constraint(c);
    }
};

TEST_F(LaMapperFixture, UnitRowsBoundTheirVariable) {
    EXPECT_EQ(map(f.make_leq(x, num("3"))), 0);
    // A coefficient of -1 counts as a unit too, so -y < 2 needs no slack.
    EXPECT_EQ(map(f.make_lt(neg(y), num("2"))), 0);
    const int s = map(f.make_leq(times("2", x), num("3")));
    EXPECT_GT(s, 0);
    EXPECT_TRUE(cm.is_equation_var(s));
    // The row is the linear part alone: the bound 3 is not in it, and the slack is neither an
    // entry nor the basic variable yet.
    EXPECT_EQ(cm.get_equation(s)->to_str(true), "2*x1 = 0");
    EXPECT_EQ(cm.get_equation(s)->get_basic_var(), 0);
}

TEST_F(LaMapperFixture, EqualAndOppositeLinearPartsShareASlack) {
    const int s = map(f.make_leq(sum(x, y), num("3")));
    ASSERT_GT(s, 0);
    EXPECT_EQ(map(f.make_geq(sum(x, y), num("1"))), s);
    // -x - y <= 5 says x + y >= -5, so it reuses the row of x + y with the sign flipped.
    EXPECT_EQ(map(f.make_leq(sum(neg(x), neg(y)), num("5"))), -s);
    EXPECT_EQ(map(f.make_leq(sum(x, y), num("1")), true), s);  // the negation too
    const int t = map(f.make_leq(sum(x, times("2", y)), num("3")));
    EXPECT_GT(t, 0);
    EXPECT_NE(t, s);
    // Rows are never scaled: only the sign is shared.
    const int u = map(f.make_leq(sum(times("2", x), times("2", y)), num("4")));
    EXPECT_NE(u, s);
    EXPECT_NE(u, -s);
    // The rows are x + y, x + 2*y and 2*x + 2*y; the atoms that shared a slack added none.
    EXPECT_EQ(cm.get_all_equation_vars().size(), 3u);
}

TEST_F(LaMapperFixture, ProofLoggingGivesEqualitiesSlacksOfTheirOwnSign) {
    // Set before the first mapping, since the flag affects which slacks get made.
    cm.proof_logging = true;
    const int a = map(f.make_equal(x, num("4")));
    EXPECT_GT(a, 0);  // not short-circuited to x itself
    const int b = map(f.make_equal(sum(x, y), num("1")));
    const int c = map(f.make_equal(sum(neg(x), neg(y)), num("0")), true);  // -x - y != 0
    EXPECT_GT(b, 0);
    EXPECT_GT(c, 0);
    EXPECT_NE(b, c);
    // With both signs present, a bound takes the row that matches it exactly, so the next line
    // gives c and not -b.
    EXPECT_EQ(map(f.make_leq(sum(x, y), num("1"))), b);
    EXPECT_EQ(map(f.make_leq(sum(neg(x), neg(y)), num("0"))), c);
    EXPECT_EQ(map(f.make_leq(x, num("7"))), 0);  // bounds are mapped as without proofs
}

TEST_F(LaMapperFixture, WithoutEqualitiesProofLoggingChangesNothing) {
    cm.proof_logging = true;
    const int s = map(f.make_leq(sum(x, y), num("1")));
    EXPECT_EQ(map(f.make_leq(sum(neg(x), neg(y)), num("0"))), -s);
}

TEST_F(LaMapperFixture, SlackIdsFollowTheCounterAndDefinitionIdsCountDown) {
    // Both constraints are registered before binding, so that x and y have their numbers before n
    // is read.
    const int c1 = id(f.make_leq(sum(x, y), num("3")));
    const int c2 = id(f.make_leq(sum(x, times("3", y)), num("3")));
    const int n = terms->next_var_id;  // x and y are numbered
    cm.initialize(*terms);
    cm.initialize(*terms);  // a second binding to the same mapper skips nothing
    // Binding takes one id from the counter. With n = 3 it uses 3, and the two slacks become 4 and
    // 5.
    EXPECT_EQ(terms->next_var_id, n + 1);
    const int s1 = cm.map_constraint(c1);
    const int s2 = cm.map_constraint(c2);
    EXPECT_EQ(s1, n + 1);
    EXPECT_EQ(s2, n + 2);
    EXPECT_EQ(cm.get_constraint(s1), -1);
    EXPECT_EQ(cm.get_constraint(s2), -2);
    EXPECT_EQ(cm.get_all_vars(), (std::vector<int>{terms->variable(x, true), terms->variable(y, true)}));

    cm.clear_cache();
    EXPECT_FALSE(cm.is_equation_var(s1));
    const int again = cm.map_constraint(c1);
    // Clearing the cache forgets the rows but resets neither counter: with n = 3 the same
    // constraint now gets slack 6 and definition id -3, so old ids are not handed out again.
    EXPECT_EQ(again, n + 3);
    EXPECT_EQ(cm.get_constraint(again), -3);
    EXPECT_EQ(cm.get_all_vars().size(), 2u);
}

TEST_F(LaMapperFixture, ZeroCoefficientsEnterTheVariablesButNotTheRow) {
    // x stands on both sides, so its coefficient is 1 - 1 = 0.
    Term* atom = f.make_binary_operator(Term::TERM_LEQ, sum(x, num("1")), sum(x, num("2")),
                                        SimpleDataType::TYPE_BOOLEAN, 0);
    const int s = map(atom);
    ASSERT_GT(s, 0);
    EXPECT_EQ(cm.get_equation(s)->size(), 0);
    EXPECT_EQ(cm.get_all_vars(), (std::vector<int>{terms->variable(x, true)}));
}

TEST_F(LaMapperFixture, UnknownSlackIsAnInternalError) {
    // Runs in a child process because the error ends the process. No constraint has been mapped,
    // so 42 has no row.
    auto r = qorv::test::run_in_child([&] { cm.get_constraint(42); });
    EXPECT_FALSE(r.exited);
    EXPECT_NE(r.err.find("no slack variable"), std::string::npos);
}

TEST(LaEquationOrder, ByEntriesOnly) {
    auto row = [](std::vector<std::pair<int, int>> terms, int head = 0) {
        Equation e;
        for (auto [c, v] : terms) e.add_var(QNumber(c), v);
        e.set_basic_var(head);
        return e;
    };
    const Equation x_plus_y = row({{1, 1}, {1, 2}}), two_x = row({{2, 1}});
    // The shorter row comes first, even though its leading coefficient 2 is larger than 1.
    EXPECT_TRUE(cm::equation_less(two_x, x_plus_y));
    EXPECT_FALSE(cm::equation_less(x_plus_y, two_x));
    EXPECT_TRUE(cm::equation_less(row({{1, 1}, {2, 2}}), row({{1, 1}, {3, 2}})));
    // The first position that differs decides, by coefficient or variable.
    EXPECT_FALSE(cm::equation_less(row({{5, 1}, {2, 2}}), row({{1, 1}, {1, 3}})));
    EXPECT_TRUE(cm::equation_less(row({{1, 1}, {1, 3}}), row({{5, 1}, {2, 2}})));
    // At the second position variable 2 beats variable 3 although its coefficient 9 is larger than
    // 1, so variables are compared before coefficients.
    EXPECT_TRUE(cm::equation_less(row({{1, 1}, {9, 2}}), row({{1, 1}, {1, 3}})));
    // Same entries with different basic variables: neither is less, so the order treats them as
    // equal.
    const Equation a = row({{1, 1}, {-1, 2}}, 1), b = row({{1, 1}, {-1, 2}}, 2);
    EXPECT_FALSE(cm::equation_less(a, b));
    EXPECT_FALSE(cm::equation_less(b, a));
    EXPECT_FALSE(cm::equation_less(Equation(), Equation()));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
