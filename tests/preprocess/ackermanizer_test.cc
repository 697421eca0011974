/*
 * Checks that Ackermann expansion swaps each function application for a fresh variable and adds
 * the constraints that keep the function consistent: equal arguments imply equal results. Each
 * test builds a Formula, sets its root, runs the expansion and compares the returned term, the
 * constraints and the application map with terms built by hand. Terms of one Formula are shared,
 * so equal structure means equal pointer and plain pointer comparison is enough. The last test
 * draws random formulas and compares the original with its expansion by exhaustive search over a
 * small domain.
 */
#include "preprocess/ackermanizer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/logger.h"
#include "support/child_process.h"
#include "term_eval.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::apply;
using test::declare;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;

// f must stay the first member: the initializers below run in declaration order and all of them
// declare into it.
struct Decls {
    Formula f;
    Term *x = declare(f, "x", INT), *y = declare(f, "y", INT), *z = declare(f, "z", INT);
    Symbol* fn = test::declare_fun(f, "f", {INT, INT});
    Symbol* gn = test::declare_fun(f, "g", {INT, INT});
    Symbol* hn = test::declare_fun(f, "h", {INT, INT, INT});
    Symbol* pn = test::declare_fun(f, "p", {INT, BOOL});
    Term* n(const char* s) { return f.make_number(s); }
};

// The replacement of `app` in the Ackermann map.
Term* var_of(Ackermanizer& a, Term* app) {
    // The key is the application as first built, with its original arguments, even when an
    // argument was itself replaced. A missing key gives nullptr, which the tests can assert on
    // before using the result.
    Term** v = a.get_ack_map().find(app);
    return v ? *v : nullptr;
}

TEST(Ackermanizer, EqualApplicationsGetTheirConstraint) {
    Decls d;
    Formula& f = d.f;
    Term* fx = apply(f, d.fn, {d.x});
    Term* fy = apply(f, d.fn, {d.y});
    Term* phi = f.make_equal(fx, fy);
    f.set_root_term(phi);
    Ackermanizer ack(&f);
    std::vector<Term*> cs;
    // The root is set before this call because the call rewrites it too: the tests read the result
    // both from the return value and from the formula's root.
    Term* r = ack.ackermanize_incr(phi, &cs);
    Term* va = var_of(ack, fx);
    Term* vb = var_of(ack, fy);
    ASSERT_TRUE(va && vb);
    // rfind with position 0 can match only at the start, so this is a prefix test. It ties the
    // variable to the id of its application and leaves the rest of the name open.
    EXPECT_EQ(test::name_of(va).rfind("_$ack_" + std::to_string(fx->get_id()), 0), 0u) << test::name_of(va);
    EXPECT_EQ(test::name_of(vb).rfind("_$ack_" + std::to_string(fy->get_id()), 0), 0u) << test::name_of(vb);
    ASSERT_NE(f.get_term_properties(va), nullptr);
    EXPECT_TRUE(f.get_term_properties(va)->has_flag("ackvar"));
    EXPECT_EQ(r, f.make_equal(va, vb));
    EXPECT_EQ(f.get_root_term(), r);
    const std::vector<Term*> want = {f.make_implies(f.make_equal(d.x, d.y), f.make_equal(va, vb))};
    EXPECT_EQ(cs, want);
    // Function symbols are counted, not applications: f(x) and f(y) together count as 1.
    EXPECT_EQ(ack.num_ack_symbols(), 1u);
}

// Four functions with two applications each give one pair per function, hence four constraints.
// The premise for f(g(x)) and f(g(y)) compares the variables of g(x) and g(y), not the
// applications. For h(x, z) and h(y, z) the shared z adds no premise, which leaves only x = y.
// Results of the Boolean p are linked by iff instead of an equality.
TEST(Ackermanizer, PremisesUseReplacedArgumentsAndOnlyDifferingPositions) {
    Decls d;
    Formula& f = d.f;
    Term* gx = apply(f, d.gn, {d.x});
    Term* gy = apply(f, d.gn, {d.y});
    Term* fgx = apply(f, d.fn, {gx});
    Term* fgy = apply(f, d.fn, {gy});
    Term* hxz = apply(f, d.hn, {d.x, d.z});
    Term* hyz = apply(f, d.hn, {d.y, d.z});
    Term* px = apply(f, d.pn, {d.x});
    Term* py = apply(f, d.pn, {d.y});
    Term* phi = f.make_and(f.make_and(f.make_lt(fgx, fgy), f.make_equal(hxz, hyz)), f.make_or(px, py));
    f.set_root_term(phi);
    Ackermanizer ack(&f);
    std::vector<Term*> cs;
    ack.ackermanize_incr(phi, &cs);
    auto v = [&](Term* app) { return var_of(ack, app); };
    Term* xy = f.make_equal(d.x, d.y);
    const std::vector<Term*> want = {
        f.make_implies(f.make_equal(v(gx), v(gy)), f.make_equal(v(fgx), v(fgy))),
        f.make_implies(xy, f.make_equal(v(gx), v(gy))),
        f.make_implies(xy, f.make_equal(v(hxz), v(hyz))),
        f.make_implies(xy, f.make_iff(v(px), v(py))),
    };
    // Functions are visited in a map order; compare as sets.
    EXPECT_EQ(std::set<Term*>(cs.begin(), cs.end()), std::set<Term*>(want.begin(), want.end()));
    // The sets above would hide a constraint reported twice; the size catches it.
    EXPECT_EQ(cs.size(), 4u);
    EXPECT_TRUE(test::collect(f.get_root_term(), Term::TERM_UIF).empty());
}

TEST(Ackermanizer, IncrementalCallsReportOnlyNewConstraints) {
    Decls d;
    Formula& f = d.f;
    Term* fx = apply(f, d.fn, {d.x});
    Term* fy = apply(f, d.fn, {d.y});
    Term* a1 = f.make_gt(fx, d.n("0"));
    Term* a2 = f.make_lt(fy, d.n("0"));
    Ackermanizer ack(&f);
    std::vector<Term*> cs;

    f.set_root_term(a1);
    Term* r1 = ack.ackermanize_incr(a1, &cs);
    // A single application of f has no partner to agree with, so no constraint arises yet.
    EXPECT_TRUE(cs.empty());
    Term* vx = var_of(ack, fx);
    ASSERT_NE(vx, nullptr);
    EXPECT_EQ(r1, f.make_gt(vx, d.n("0")));
    EXPECT_EQ(ack.get_ack_map().size(), 1u);

    f.set_root_term(f.make_and(a1, a2));
    // Only the new conjunct is passed in. Its f(y) must still be paired with f(x) from the earlier
    // call, so the map has to survive between calls.
    Term* r2 = ack.ackermanize_incr(a2, &cs);
    Term* vy = var_of(ack, fy);
    ASSERT_NE(vy, nullptr);
    EXPECT_EQ(ack.get_ack_map().size(), 2u);
    EXPECT_EQ(r2, f.make_lt(vy, d.n("0")));
    const std::vector<Term*> want = {f.make_implies(f.make_equal(d.x, d.y), f.make_equal(vx, vy))};
    EXPECT_EQ(cs, want);

    // The same application again: its variable, no constraint.
    f.set_root_term(f.make_and(f.make_and(a1, a2), f.make_equal(fx, d.z)));
    // cs still holds the x = y constraint from the previous call. Finding it empty afterwards
    // shows that the call replaces the contents of its output and does not append.
    EXPECT_EQ(ack.ackermanize_incr(fx, &cs), vx);
    EXPECT_TRUE(cs.empty());

    // A copy carries the state on independently.
    Ackermanizer copy;
    copy = ack;
    Term* fz = apply(f, d.fn, {d.z});
    f.set_root_term(f.make_and(f.get_root_term(), f.make_equal(fz, d.n("1"))));
    copy.ackermanize_incr(fz, &cs);
    // f(z) is paired with both f(x) and f(y), which the copy knows only through the copied state.
    // The original's map must stay at two entries.
    EXPECT_EQ(cs.size(), 2u);
    EXPECT_EQ(copy.get_ack_map().size(), 3u);
    EXPECT_EQ(ack.get_ack_map().size(), 2u);
}

TEST(Ackermanizer, FormulaWithoutApplicationsIsKept) {
    Decls d;
    Formula& f = d.f;
    Term* phi = f.make_or(f.make_lt(d.x, d.y), f.make_equal(d.z, d.n("2")));
    f.set_root_term(phi);
    Ackermanizer ack(&f);
    std::vector<Term*> cs;
    // With nothing to replace, the very same pointer has to come back, not an equivalent rebuilt
    // term.
    EXPECT_EQ(ack.ackermanize_incr(phi, &cs), phi);
    EXPECT_TRUE(cs.empty());
    EXPECT_EQ(f.get_root_term(), phi);
    EXPECT_TRUE(ack.get_ack_map().empty());
}

TEST(Ackermanizer, WholeRootExpansionLogs) {
    // The child process keeps the changed verbosity away from the other tests and lets the printed
    // text be compared exactly. A wrong root ends the child with status 3, which then fails the
    // status check in the parent.
    auto res = test::run_in_child([] {
        the_logger().verbosity = 1;
        Decls d;
        Formula& f = d.f;
        Term* fx = apply(f, d.fn, {d.x});
        Term* fy = apply(f, d.fn, {d.y});
        f.set_root_term(f.make_lt(fx, fy));
        Ackermanizer ack(&f);
        ack.ackermanize();
        // Constraint first, rewritten root last.
        Term* vx = *ack.get_ack_map().find(fx);
        Term* vy = *ack.get_ack_map().find(fy);
        Term* want = f.make_and(f.make_implies(f.make_equal(d.x, d.y), f.make_equal(vx, vy)), f.make_lt(vx, vy));
        if (f.get_root_term() != want) std::exit(3);
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Ackermanizing...done (removed 1 symbols, added 1 implications)\n");
}

// Random formulas over applications of f, g (unary), h (binary) and p.
struct RandomApps {
    Decls d;
    std::mt19937 rng;
    // Counts applications over the whole formula, not per atom. term() offers applications only
    // while the count is below 5 and counts itself before recursing, so it never lifts the count
    // past 5; atom() adds its own one or two without looking.
    int apps = 0;
    explicit RandomApps(unsigned seed) : rng(seed) {}
    // The raw generator output is fixed by the C++ standard, while the results of the library's
    // distributions are not, so a seed gives the same formula everywhere.
    int pick(int n) { return static_cast<int>(rng() % n); }
    Term* term(int depth) {
        Formula& f = d.f;
        switch (pick(depth > 0 && apps < 5 ? 7 : 3)) {
            case 0: return d.x;
            case 1: return d.y;
            case 2: return pick(2) ? d.z : f.make_number(std::to_string(pick(3)));
            case 3: ++apps; return apply(f, d.fn, {term(depth - 1)});
            case 4: ++apps; return apply(f, d.gn, {term(depth - 1)});
            // A braced list is evaluated left to right, so the two draws have a fixed order here
            // without separate statements.
            case 5: ++apps; return apply(f, d.hn, {term(depth - 1), term(depth - 1)});
            default: return f.make_plus(term(depth - 1), f.make_number("1"));
        }
    }
    Term* atom() {
        Formula& f = d.f;
        switch (pick(5)) {
            // Right operands are drawn first, one statement each.
            case 0: {
                // The evaluation order of function arguments is unspecified. Two draws inside one
                // call could turn the same seed into different formulas on different compilers.
                Term* b = term(2);
                return f.make_equal(term(2), b);
            }
            case 1: {
                Term* b = term(2);
                return f.make_lt(term(2), b);
            }
            case 2: ++apps; return apply(f, d.pn, {term(1)});
            // Random nesting alone may yield few pairs. This case and the default one apply the
            // same function twice, so constraints appear often enough for the count at the end of
            // the test.
            case 3: {  // two applications of one function
                apps += 2;
                Term* b = apply(f, d.hn, {term(0), term(0)});
                return f.make_equal(apply(f, d.hn, {term(0), term(0)}), b);
            }
            default: {
                apps += 2;
                Term* b = apply(f, d.fn, {term(0)});
                return f.make_lt(apply(f, d.fn, {term(1)}), b);
            }
        }
    }
};

TEST(Ackermanizer, ExpansionPreservesSatisfiabilityForEveryAssignment) {
    const std::vector<mpq_class> dom = {0, 1, 2};
    int constrained = 0;
    for (unsigned seed = 1; seed <= 120; ++seed) {
        RandomApps g(seed);
        Formula& f = g.d.f;
        Term* a4 = g.atom();
        Term* right = f.make_and(f.make_not(g.atom()), a4);
        Term* a2 = g.atom();
        Term* phi = f.make_or(f.make_and(g.atom(), a2), right);
        f.set_root_term(phi);
        Ackermanizer ack(&f);
        std::vector<Term*> cs;
        Term* r = ack.ackermanize_incr(phi, &cs);
        if (!cs.empty()) ++constrained;
        // The rewritten root alone is too weak: with x = y it would still let the variables of
        // f(x) and f(y) differ. Only its conjunction with the constraints can be compared with the
        // original.
        cs.push_back(r);
        Term* out = f.make_and(cs);
        // Three values for x, three for y and two for z give 18 assignments per formula.
        for (int vx = 0; vx <= 2; ++vx)
            for (int vy = 0; vy <= 2; ++vy)
                for (int vz = 0; vz <= 1; ++vz) {
                    // Some function tables satisfy the original exactly when
                    // some values of the fresh variables satisfy the expansion.
                    test::Assignment a;
                    a.vars = {{g.d.x, vx}, {g.d.y, vy}, {g.d.z, vz}};
                    const bool want = test::exists(phi, a, dom);
                    EXPECT_EQ(test::exists(out, a, dom), want) << phi->to_str() << " -> " << out->to_str();
                }
    }
    // Guards against a vacuous pass: more than half of the 120 formulas must have produced at
    // least one constraint.
    EXPECT_GT(constrained, 60);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
