/*
 * Checks that an arithmetic equality a = b is split into a <= b and b <= a without changing the
 * meaning of the formula. Some tests call split_equality on one equality and look at the atoms,
 * clauses and marks it hands back; others set a root term, run split_equalities and read the new
 * root and num_split. Terms are compared by pointer, which works because a Formula gives back the
 * same node when the same term is built again. Where the shape does not matter, the formulas are
 * evaluated on a small grid of points.
 */
#include "preprocess/equality_splitter.h"

#include <gtest/gtest.h>

#include <random>

#include "core/logger.h"
#include "support/child_process.h"
#include "term_eval.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::declare;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;

// A term without properties yields a null pointer here and counts as unmarked.
bool split_flag(Formula& f, Term* t) {
    TermProperties* p = f.get_term_properties(t);
    return p && p->has_flag("splittedeqvar");
}

TEST(EqualitySplitter, FourClausesInTheirOrder) {
    Formula f;
    Term* x = declare(f, "x", INT);
    Term* y = declare(f, "y", INT);
    Term* eq = f.make_equal(x, y);
    EqualitySplitter s(&f);
    Term *le1 = nullptr, *le2 = nullptr;
    std::vector<std::vector<Term*>> clauses;
    EXPECT_TRUE(s.split_equality(eq, le1, le2, &clauses, true));
    // make_equal puts the larger id first: eq is (y = x).
    EXPECT_EQ(le1, f.make_leq(eq->get_child(0), eq->get_child(1)));
    EXPECT_EQ(le2, f.make_leq(eq->get_child(1), eq->get_child(0)));
    // The comparison is by position, so the order of the clauses and of the literals inside them
    // is part of the contract. With x = 1 and y = 2, eq and le1 (y <= x) are false and le2 is
    // true: the first two clauses hold through not eq, the third through not le1, the last through
    // le2.
    const std::vector<std::vector<Term*>> want = {
        {f.make_not(eq), le1},
        {f.make_not(eq), le2},
        {f.make_not(le1), f.make_not(le2), eq},
        {le1, le2},
    };
    EXPECT_EQ(clauses, want);
    EXPECT_TRUE(split_flag(f, eq));
    EXPECT_TRUE(split_flag(f, le1));
    EXPECT_TRUE(split_flag(f, le2));

    // The clauses are valid: every integer point satisfies them.
    for (int vx = -2; vx <= 2; ++vx)
        for (int vy = -2; vy <= 2; ++vy) {
            test::Assignment a;
            a.vars = {{x, vx}, {y, vy}};
            for (const auto& c : clauses) {
                bool any = false;
                for (Term* l : c) any = any || test::holds(l, a);
                EXPECT_TRUE(any) << vx << " " << vy;
            }
        }

    // Splitting again gives the same atoms and the four clauses once more.
    Term *m1 = nullptr, *m2 = nullptr;
    // The vector is appended to, not cleared: four old clauses plus four new ones make eight.
    s.split_equality(eq, m1, m2, &clauses, true);
    EXPECT_EQ(m1, le1);
    EXPECT_EQ(m2, le2);
    EXPECT_EQ(clauses.size(), 8u);
}

TEST(EqualitySplitter, MarkingKeepsExistingPropertiesAndCanBeOff) {
    Formula f;
    Term* x = declare(f, "x", REAL);
    Term* y = declare(f, "y", REAL);
    Term* eq = f.make_equal(x, y);
    Term* le1 = f.make_leq(eq->get_child(0), eq->get_child(1));
    // These properties exist before the splitter runs; the marking has to put its flag on this
    // object rather than install another one, which the pointer checks below would notice.
    TermProperties* mine = f.set_term_properties(le1, new AtomProperties());

    EqualitySplitter s(&f);
    Term *a = nullptr, *b = nullptr;
    // A null clause vector is accepted when just the two atoms are wanted, and with marking off
    // neither eq nor b gains properties.
    s.split_equality(eq, a, b, nullptr, false);
    EXPECT_EQ(f.get_term_properties(eq), nullptr);
    EXPECT_EQ(f.get_term_properties(b), nullptr);

    s.split_equality(eq, a, b, nullptr, true);
    EXPECT_EQ(a, le1);
    EXPECT_EQ(f.get_term_properties(le1), mine);
    EXPECT_TRUE(split_flag(f, eq));
    EXPECT_TRUE(split_flag(f, b));
    EXPECT_EQ(s.set_splitted_property(le1), mine);
}

TEST(EqualitySplitter, WholeFormulaPassSplitsArithmeticEqualitiesOnly) {
    Formula f;
    Term* x = declare(f, "x", INT);
    Term* y = declare(f, "y", INT);
    Term* r = declare(f, "r", REAL);
    Term* p = declare(f, "p", BOOL);
    Symbol* g = test::declare_fun(f, "g", {INT, INT});
    Term* gx = test::apply(f, g, {x});
    Term* e1 = f.make_equal(x, y);
    Term* e2 = f.make_equal(r, f.make_number("1/2"));
    Term* e3 = f.make_equal(gx, y);  // an application: not split
    Term* root = f.make_and(f.make_or(e1, p), f.make_and(f.make_not(e2), e3));
    f.set_root_term(root);

    EqualitySplitter s(&f);
    s.split_equalities();
    // e1 and e2 are counted, the second although it stands under a negation.
    EXPECT_EQ(s.num_split, 2);
    EXPECT_TRUE(split_flag(f, e1));
    EXPECT_TRUE(split_flag(f, e2));
    EXPECT_FALSE(split_flag(f, e3));

    // The new root is equivalent to the old one on every point.
    Term* out = f.get_root_term();
    for (int vx = -1; vx <= 1; ++vx)
        for (int vy = -1; vy <= 1; ++vy)
            for (const char* vr : {"0", "1/2", "1"})
                for (int vp = 0; vp <= 1; ++vp)
                    for (int vg = -1; vg <= 1; ++vg) {
                        test::Assignment a;
                        a.vars = {{x, vx}, {y, vy}, {r, mpq_class(vr)}, {p, vp}};
                        // The formula applies g to x alone, so one table entry per point defines
                        // everything the evaluation looks up.
                        a.table[{g, {mpq_class(vx)}}] = vg;
                        EXPECT_EQ(test::holds(out, a), test::holds(root, a));
                    }

    // Real equalities stay whole when split_reals is off.
    Formula f2;
    Term* r2 = declare(f2, "r", REAL);
    Term* e4 = f2.make_equal(r2, f2.make_number("2"));
    f2.set_root_term(e4);
    EqualitySplitter s2(&f2);
    // The switch has to be set before the pass runs; the root then remains the very same node.
    s2.split_reals = false;
    s2.split_equalities();
    EXPECT_EQ(s2.num_split, 0);
    EXPECT_EQ(f2.get_root_term(), e4);
}

TEST(EqualitySplitter, WholeFormulaPassLogs) {
    // The child process keeps the raised verbosity away from the other tests and lets the printed
    // text be compared exactly.
    auto res = test::run_in_child([] {
        the_logger().verbosity = 1;
        Formula f;
        Term* x = declare(f, "x", INT);
        f.set_root_term(f.make_equal(x, f.make_number("3")));
        EqualitySplitter(&f).split_equalities();
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Splitting equalities...done (1 equalities splitted)\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
