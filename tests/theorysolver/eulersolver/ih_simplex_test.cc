// The exact simplex of the integer solver: the rows of its pushes, the
// repair and its explanations, its printing, and random systems against the
// linear-arithmetic simplex.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/dnumber.h"
#include "ih_kit.h"
#include "support/test_scale.h"
#include "theorysolver/eulersolver/integer_handler/ih_simplex.h"
#include "theorysolver/lasolver/solver.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

using qorv::DNumber;
using qorv::QNumber;

// Writes the sum of the terms plus c as <= 0, so x1 <= 3 is {{1, x1}} with c = -3. The unique_ptr
// takes ownership of the constraint, and the tests push the bare pointer.
std::unique_ptr<IhConstraint> leq(const Terms& t, const mpq_class& c, unsigned id) {
    return std::unique_ptr<IhConstraint>(IhKit::constraint(t, c, IH_REL_LEQ, id));
}

// x1 <= 3 becomes s1 = 3 - x1, which holds at x1 = 0. x1 >= 5 becomes s2 = x1 - 5, negative there,
// so one pivot solves it for x1 = s2 + 5. Put into the first row this gives s1 = 3 - (s2 + 5) =
// -s2 - 2: raising s2 only lowers s1, so no variable can repair the row.
TEST(Simplex, RepairFailsOnARowWithoutCandidate) {
    IhKit k;
    Simplex s;
    auto c1 = leq({{1, k.x(1)}}, -3, 1);
    auto c2 = leq({{-1, k.x(1)}}, 5, 2);
    ASSERT_TRUE(s.push_constraint(c1.get()));
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].first, s.slacks[1]);
    EXPECT_EQ(s.slacks[1]->type, IH_VAR_SLACK);
    EXPECT_EQ(s.slacks[1]->id, 1u);
    EXPECT_EQ(full_text(*s.rows[0].second), "-1*x1 | 3");
    EXPECT_FALSE(s.push_constraint(c2.get()));
    EXPECT_EQ(s.pivots, 1u);
    EXPECT_EQ(s.infeasible_row, 0);
    EXPECT_EQ(full_text(*s.rows[0].second), "-1*s2 | -2");
    EXPECT_EQ(s.rows[1].first, k.x(1));
    EXPECT_EQ(full_text(*s.rows[1].second), "1*s2 | 5");  // x1 = s2 + 5
    std::vector<int> ineqs;
    // Only the slacks on the right of the infeasible row are named. Its own basic slack s1 is left
    // out, so a caller that wants the full conflict adds that id itself.
    s.get_ineq_conflict(ineqs);
    EXPECT_EQ(ineqs, (std::vector<int>{2}));
    EXPECT_EQ(full_text(*c1->poly), "1*x1 | -3");  // pushed constraints stay as they were
}

// With no x in the constraint the row is s4 = -1 + 1/2 z3 - z5. Tracking monomes are no pivot
// candidates, so the negative constant alone refuses it, and the ids of the z become the equality
// conflict whatever the sign of their coefficients.
TEST(Simplex, TrackingMonomesExplainAConstantRow) {
    IhKit k;
    Simplex s;
    auto c = leq({{mpq_class(-1, 2), k.z(3)}, {1, k.z(5)}}, 1, 4);
    EXPECT_FALSE(s.push_constraint(c.get()));
    EXPECT_EQ(s.pivots, 0u);  // refused at once
    EXPECT_EQ(s.infeasible_row, 0);
    std::set<int> ids;
    s.get_eq_conflict(ids);
    EXPECT_EQ(ids, (std::set<int>{3, 5}));
}

TEST(Simplex, OneSlackPerConstraintId) {
    IhKit k;
    Simplex s;
    auto a = leq({{1, k.x(1)}}, -3, 7);
    auto b = leq({{1, k.x(2)}}, -3, 7);
    ASSERT_TRUE(s.push_constraint(a.get()));
    ASSERT_TRUE(s.push_constraint(b.get()));
    EXPECT_EQ(s.rows[0].first, s.rows[1].first);
    // The slack table is indexed by constraint id, so id 7 alone makes it 8 entries long.
    EXPECT_EQ(s.slacks.size(), 8u);
}

// Both constants are 0, which is not negative, so both pushes succeed and there is no infeasible
// row to explain. The full conflict gathers the tracking ids over all rows instead.
TEST(Simplex, FullConflictCollectsEveryRow) {
    IhKit k;
    Simplex s;
    auto a = leq({{1, k.x(1)}, {1, k.z(2)}}, 0, 1);
    auto b = leq({{-1, k.x(1)}, {1, k.z(4)}}, 0, 3);
    ASSERT_TRUE(s.push_constraint(a.get()));
    ASSERT_TRUE(s.push_constraint(b.get()));
    std::set<int> ids;
    s.get_eq_full_conflict(ids);
    EXPECT_EQ(ids, (std::set<int>{2, 4}));
}

TEST(Simplex, PrintFormatted) {
    struct Case {
        int width, align;
        std::string text, out;
    };
    // Align 1 pads on the left, -1 on the right and 0 on both sides, with the odd blank going
    // right: 5 - 2 = 3 blanks split into 1 and 2. Another align value adds no padding. A text as
    // long as the width still fits; a longer one is replaced by "Too long", whatever the width.
    const std::vector<Case> cases = {
        {8, 1, "-7/2", "    -7/2"}, {2, 0, "abc", "Too long"}, {5, 0, "ab", " ab  "},
        {5, -1, "ab", "ab   "},     {5, 7, "ab", "ab"},         {3, 1, "abc", "abc"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Simplex::_print_formatted(c.width, c.align, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.width << " " << c.align << " " << c.text;
    }
}

TEST(Simplex, PrintTableaux) {
    const std::string dashes(80, '-');
    const std::string head = "\n" + dashes + "\n  Simplex Tableaux \n" + dashes + "\nRow # : Base = Constant + Polynome \n" +
                             dashes + "\n";
    Simplex empty;
    testing::internal::CaptureStdout();
    empty.print_tableaux();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head + dashes + "\n\n");

    IhKit k;
    Simplex s;
    // The row is s1 = 3 - x1 - 2 z9, but the expected print has no z9: the tableau leaves tracking
    // monomes out.
    auto c = leq({{1, k.x(1)}, {2, k.z(9)}}, -3, 1);
    ASSERT_TRUE(s.push_constraint(c.get()));
    testing::internal::CaptureStdout();
    s.print_tableaux();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head + "    1 :   s1 =        3 + -1*x1\n" + dashes + "\n\n");
}

// ---- random systems -------------------------------------------------------------------

constexpr int VARS = 6;

// Stands for coeffs * x + constant + tracking <= 0, where tracking holds pairs of z id and
// coefficient. The inequality with id i sits at index i - 1.
struct Ineq {
    std::vector<mpq_class> coeffs;  // x1..x6
    mpq_class constant;
    std::vector<std::pair<unsigned, mpq_class>> tracking;
};

// Feasibility of sum coeffs x + constant <= 0 over the rationals for the
// rows of `ids`, by the linear-arithmetic simplex: one row variable per
// inequality with an upper bound.
bool la_feasible(const std::vector<Ineq>& rows, const std::vector<int>& ids) {
    qorv::lasolver::Solver la(false, 0);
    for (int id : ids) {
        const Ineq& r = rows[(size_t)id - 1];
        qorv::lasolver::Equation eq;
        // Builds sum coeffs x - slack = 0. For id 1, 2 x1 - 3 <= 0 becomes 2 x1 - v7 = 0 with v7
        // <= 3. The tracking part is left out, since it must not influence feasibility.
        for (int v = 0; v < VARS; v++) eq.add_var(qorv::qnumber_from_number(r.coeffs[(size_t)v]), v + 1);
        const int slack = VARS + id;
        eq.add_var(QNumber(-1), slack);
        eq.set_basic_var(slack);
        // Equations take the negated id and bounds the plain one, so the two never share an id and
        // the pushes below can name a bound by its inequality.
        la.tell_equation(-id, eq);
        la.tell_upper_bound(id, slack, DNumber(-qorv::qnumber_from_number(r.constant), 0));
    }
    for (int id : ids)
        if (!la.push_constraint(id)) return false;
    // A push may already refuse a bound; passing all of them still leaves the joint check to
    // decide.
    return la.check();
}

mpq_class ratio(int num, unsigned den) {
    mpq_class q(num, den);
    // mpq_class does not reduce a numerator and denominator pair by itself, and GMP expects
    // canonical operands: 4/2 must become 2 before it is compared or added.
    q.canonicalize();
    return q;
}

Ineq random_ineq(std::mt19937& rng) {
    Ineq r;
    r.coeffs.assign(VARS, 0);
    const int width = 1 + (int)(rng() % 3);
    for (int t = 0; t < width; t++) {
        const auto den = 1 + rng() % 2;
        const auto coeff = ratio((int)(rng() % 11) - 5, den);
        // A later draw of the same variable overwrites the earlier one, and a coefficient may be
        // 0, so a row can have fewer than width variables or none at all.
        r.coeffs[rng() % VARS] = coeff;
    }
    const auto den = 1 + rng() % 3;
    r.constant = ratio((int)(rng() % 21) - 10, den);
    for (int t = (int)(rng() % 3); t > 0; t--) {
        const mpq_class weight((int)(rng() % 5) - 2);
        r.tracking.emplace_back(1 + rng() % 9, weight);
    }
    return r;
}

// The infeasible row reads s_b = c + sum a_j s_j + T(z) with c < 0 and
// every a_j <= 0: with every slack s_i = -p_i(x, z), the identity holds at
// random points, so the constraints it names are infeasible together.
void expect_certificate(const Simplex& s, IhKit& k, const std::vector<Ineq>& rows, std::mt19937& rng) {
    const IhPolynome* row = s.rows[(size_t)s.infeasible_row].second;
    const IhVariable* basic = s.rows[(size_t)s.infeasible_row].first;
    ASSERT_EQ(basic->type, IH_VAR_SLACK);
    ASSERT_LT(sgn(row->constant), 0);
    // An x is unbounded and could still repair the row, so none may be left. With slacks >= 0 and
    // tracking at 0, the row then gives s_b <= c < 0, against s_b >= 0.
    row->for_each([](const IhMonome& m) {
        ASSERT_TRUE(m.var->type == IH_VAR_SLACK || m.var->type == IH_VAR_TRACKING) << m;
        if (m.var->type == IH_VAR_SLACK) {
            EXPECT_LE(sgn(m.coeff), 0) << m;
        }
    });
    for (int round = 0; round < 3; round++) {
        for (int v = 1; v <= VARS; v++) k.x((unsigned)v)->value = (int)(rng() % 41) - 20;
        // Nonzero z values bring the tracking coefficients into the identity too, so an error in
        // them shows up.
        for (unsigned z = 1; z <= 9; z++) k.z(z)->value = (int)(rng() % 41) - 20;
        auto slack_value = [&](unsigned id) {
            const Ineq& r = rows[id - 1];
            mpq_class p = r.constant;
            for (int v = 0; v < VARS; v++) p += r.coeffs[(size_t)v] * k.x((unsigned)v + 1)->value;
            for (const auto& [z, c] : r.tracking) p += c * k.z(z)->value;
            // Negating p yields a GMP expression that refers to the local p; the conversion
            // returns a value that outlives the lambda.
            return mpq_class(-p);
        };
        mpq_class rhs = row->constant;
        row->for_each([&](const IhMonome& m) {
            rhs += m.coeff * (m.var->type == IH_VAR_SLACK ? slack_value(m.var->id) : m.var->value);
        });
        EXPECT_EQ(slack_value(basic->id), rhs);
    }
    for (unsigned z = 1; z <= 9; z++) k.z(z)->value = 0;
}

void run_random_systems(uint64_t pivot_limit, int count, int* infeasible_systems) {
    std::mt19937 rng(7 + (unsigned)pivot_limit);
    for (int n = 0; n < count; n++) {
        if (!qorv::test::begin_case(n)) continue;
        // Reseeding from n makes each system independent of the draws before it, so a single case
        // can be run alone.
        rng.seed(7u + unsigned(pivot_limit) + 7919u * unsigned(n));
        IhKit k;
        Simplex s;
        s.pivot_limit = pivot_limit;
        std::vector<Ineq> rows;
        std::vector<std::unique_ptr<IhConstraint>> cs;
        std::vector<int> ids;
        const int size = 1 + (int)(rng() % 16);
        for (int i = 1; i <= size; i++) {
            rows.push_back(random_ineq(rng));
            const Ineq& r = rows.back();
            Terms terms;
            for (int v = 0; v < VARS; v++)
                if (sgn(r.coeffs[(size_t)v]) != 0) terms.emplace_back(r.coeffs[(size_t)v], k.x((unsigned)v + 1));
            for (const auto& [z, c] : r.tracking) terms.emplace_back(c, k.z(z));
            cs.emplace_back(IhKit::constraint(terms, r.constant, IH_REL_LEQ, (unsigned)i));
            ids.push_back(i);
            const bool feasible = s.push_constraint(cs.back().get());
            // The tableau is repaired push after push, while the reference solves the whole prefix
            // afresh each time.
            ASSERT_EQ(feasible, la_feasible(rows, ids)) << "system " << n << " push " << i;
            if (feasible) continue;
            expect_certificate(s, k, rows, rng);
            std::vector<int> named;
            s.get_ineq_conflict(named);
            // Completes the conflict with the basic slack's id; without it the named rows could be
            // feasible together.
            named.push_back((int)s.rows[(size_t)s.infeasible_row].first->id);
            EXPECT_FALSE(la_feasible(rows, named)) << "system " << n;
            // The tracking ids are those of the row.
            std::set<int> eqs, expected;
            s.get_eq_conflict(eqs);
            s.rows[(size_t)s.infeasible_row].second->for_each_tracking([&](const IhMonome& m) { expected.insert((int)m.var->id); });
            EXPECT_EQ(eqs, expected);
            ++*infeasible_systems;
            break;
        }
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(Simplex, RandomSystemsAgreeWithTheArithmeticSimplex) {
    int infeasible = 0;
    const int count = qorv::test::scaled(1500);
    run_random_systems(1000, count, &infeasible);
    // Ensures that the certificate checks run often enough. The division rounds down, so even a
    // count below ten needs one infeasible system.
    EXPECT_GT(infeasible, count / 10);
}

// With the smallest-index rule from the first pivot on (the rule a long
// repair falls back to, which cannot cycle) the answers are the same.
TEST(Simplex, SmallestIndexRuleAgreesToo) {
    int infeasible = 0;
    const int count = qorv::test::scaled(500);
    // The limit also enters the seeds, so these systems are drawn from other seeds than those of
    // the test above.
    run_random_systems(0, count, &infeasible);
    EXPECT_GT(infeasible, count / 10);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
