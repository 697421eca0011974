// The integer solver with its handler over the constraint simplex, against
// z3, on random integer systems (2 to 8 variables, coefficients up to +-9)
// pushed and popped in stack order with a full check after every step:
//  - the answer is 0 exactly when z3 finds no integer solution of the live
//    constraints (undecided answers are counted apart);
//  - every conflict names live constraints only and is unsatisfiable alone;
//  - after 1 the stored values are integral and satisfy every live
//    constraint exactly.
#include <gtest/gtest.h>

#include <random>

#include "ih_run.h"
#include "ih_system.h"
#include "scratch_dir.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"

namespace ih_test {
namespace {
namespace QORV_UNITY_ID {

int pick(std::mt19937& rng, int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); }

Row random_row(std::mt19937& rng, int vars, bool equality) {
    Row row;
    row.equality = equality;
    row.coeffs.assign((size_t)vars, 0);
    for (int t = pick(rng, 1, std::min(vars, 4)); t > 0; t--) {
        const int delta = pick(rng, -9, 9);  // drawn before the place
        row.coeffs[(size_t)pick(rng, 0, vars - 1)] += delta;
    }
    row.constant = pick(rng, -30, 30);
    return row;
}

// Boxed variables, a few equalities and more inequalities; half of the
// systems get strips k(u - v) in [1, k - 1], which only integrality excludes.
System random_system(std::mt19937& rng) {
    System s;
    s.vars = pick(rng, 2, 8);
    for (int v = 0; v < s.vars; v++) {
        if (rng() % 3 == 0) continue;
        Row up, down;
        up.coeffs.assign((size_t)s.vars, 0);
        down.coeffs.assign((size_t)s.vars, 0);
        up.equality = down.equality = false;
        up.coeffs[(size_t)v] = 1;
        up.constant = -pick(rng, 0, 8);
        down.coeffs[(size_t)v] = -1;
        down.constant = -pick(rng, 0, 8);
        s.rows.push_back(up);
        s.rows.push_back(down);
    }
    for (int r = pick(rng, 0, 2); r > 0; r--) s.rows.push_back(random_row(rng, s.vars, true));
    for (int r = pick(rng, 1, 6); r > 0; r--) s.rows.push_back(random_row(rng, s.vars, false));
    if (rng() % 2 == 0) {
        const int k = pick(rng, 2, 5), u = pick(rng, 0, s.vars - 1), v = (u + 1) % s.vars;
        Row a, b;
        a.equality = b.equality = false;
        a.coeffs.assign((size_t)s.vars, 0);
        b.coeffs.assign((size_t)s.vars, 0);
        a.coeffs[(size_t)u] -= k;
        a.coeffs[(size_t)v] += k;
        a.constant = 1;  // k(u - v) >= 1
        b.coeffs[(size_t)u] += k;
        b.coeffs[(size_t)v] -= k;
        b.constant = 1 - k;  // k(u - v) <= k - 1
        s.rows.push_back(a);
        s.rows.push_back(b);
    }
    std::shuffle(s.rows.begin(), s.rows.end(), rng);
    for (size_t i = 0; i < s.rows.size(); i++) s.rows[i].id = (unsigned)i + 1;
    return s;
}

struct Script {
    std::string text;
    std::string expected;
};

// z3's budget per check (its work count: about 200 ms of CPU time).
constexpr unsigned kZ3Budget = 200 * qorv::test::kZ3RlimitPerMs;
// z3 decides all of these scripts today; the integer handler leaves none
// undecided.
const qorv::test::OracleBounds kBounds =
    qorv::test::OracleBounds::decided(0.95).allow(qorv::test::Unknown::integer_budget, 0.01);

struct Tally {
    int checks = 0, conflicts = 0, models = 0;
    qorv::test::OurAnswers ours{kBounds, "IhSolverCW checks"};
};

struct CwRun : SystemRun<IhSolverCW> {
    std::vector<Script>& scripts;
    Tally& tally;

    CwRun(const System& s, std::mt19937& r, std::vector<Script>& sc, Tally& t)
        : SystemRun(s, r), scripts(sc), tally(t) {}

    void check() {
        qorv::test::note_case(sys.script(stack));
        tally.checks++;
        int level = 2;
        const int result = solver.solve(level, 0, 0);
        tally.ours.count(result == 2 ? -1 : result, qorv::test::Unknown::integer_budget);
        if (result == 2) return;
        scripts.push_back({sys.script(stack), result == 0 ? "unsat" : "sat"});
        if (result == 1) {
            expect_model();
            return;
        }
        tally.conflicts++;
        std::vector<int> eqs, ineqs;
        solver.get_conflict(eqs, ineqs);
        std::vector<unsigned> ids(eqs.begin(), eqs.end());
        ids.insert(ids.end(), ineqs.begin(), ineqs.end());
        for (unsigned id : ids) ASSERT_TRUE(solver.is_present((int)id)) << "conflict names an inactive " << id;
        scripts.push_back({sys.script(ids), "unsat"});
    }

    void expect_model() {
        tally.models++;
        for (int i = 1; i <= sys.vars; i++)
            ASSERT_EQ(mpz_cmp_ui(k.x((unsigned)i)->value.get_den_mpz_t(), 1), 0) << "x" << i << " not integral";
        for (unsigned id : stack) {
            const mpq_class v = sys.rows[id - 1].value(k);
            if (sys.rows[id - 1].equality)
                ASSERT_EQ(v, 0) << "equality " << id << " violated:\n" << sys.script(stack);
            else
                ASSERT_LE(v, 0) << "inequality " << id << " violated:\n" << sys.script(stack);
        }
    }

    void play(int steps) {
        SystemRun::play(steps, 4, [this] { check(); });
    }
};

TEST(IhSolverCWOracle, RandomSystemsAgainstZ3) {
    ScratchDir scratch;  // a fresh working directory for the solves
    std::mt19937 rng(20261215);
    std::vector<Script> scripts;
    Tally tally;
    uint64_t relaxation = 0, elimination = 0, branch = 0;
    const int count = qorv::test::scaled(300);
    for (int n = 0; n < count; n++) {
        if (!qorv::test::begin_case(n)) continue;
        rng.seed(20261215u + uint32_t(n));
        const System sys = random_system(rng);
        CwRun run(sys, rng, scripts, tally);
        run.play(2 * (int)sys.rows.size());
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << "system " << n;
        relaxation += run.solver.stats.relaxation_conflicts;
        elimination += run.solver.stats.elimination_conflicts;
        branch += run.solver.stats.branch_conflicts;
    }
    std::vector<std::string> texts;
    for (const Script& s : scripts) texts.push_back(s.text);
    const std::vector<std::string> answers = qorv::test::z3_check(texts, kBounds, qorv::test::z3_options("QF_LIA", kZ3Budget));
    ASSERT_EQ(answers.size(), scripts.size());
    int disagreements = 0, unknown = 0;
    for (size_t i = 0; i < answers.size(); i++) {
        if (answers[i] == "unknown") {
            unknown++;
            continue;
        }
        if (answers[i] == scripts[i].expected) continue;
        if (++disagreements <= 5)
            ADD_FAILURE() << "z3 says " << answers[i] << ", expected " << scripts[i].expected << ":\n" << scripts[i].text;
    }
    EXPECT_EQ(disagreements, 0);
    // Elimination and branch-and-cut conflicts are rare: looked for only in
    // the full count of systems.
    if (count == 300) {
        EXPECT_GT(elimination + branch, 0u);
    }
    tally.ours.check();
    std::cout << count << " systems, " << tally.checks << " checks, " << tally.conflicts << " conflicts ("
              << relaxation << " of the relaxation, " << elimination << " of the elimination, " << branch
              << " of the branch and cut), " << tally.models << " models checked, " << unknown
              << " left undecided by z3" << std::endl;
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace ih_test
