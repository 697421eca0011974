// The embedded CDCL solver of the "bv" solver: clause intake, assumptions
// by propagation, answers against brute force and minisat with checked
// models and final conflicts, the counters of minimisation, reduction and
// propagation, and the pass budgets.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "core/os.h"
#include "mini_cnf_support.h"
#include "support/test_scale.h"

namespace qorv::test::mini {
namespace {
namespace QORV_UNITY_ID {

Lit pos(int v) { return Lit(v, false); }
Lit neg(int v) { return Lit(v, true); }

vec<Lit> lits(std::initializer_list<Lit> ls) {
    vec<Lit> v;
    for (Lit l : ls) v.push(l);
    return v;
}

std::vector<Lit> clause_of(const ::qorv::bv::zsolver::mini::Clause& c) {
    return std::vector<Lit>(c.lits(), c.lits() + c.size());
}

TEST(BvMiniSolver, ClauseIntakeCleansSortsAndDrops) {
    Solver s;
    for (int i = 0; i < 4; i++) s.newVar();
    vec<Lit> taut = lits({pos(0), neg(0)});
    EXPECT_TRUE(s.addClause(taut));
    EXPECT_EQ(s.nClauses(), 0);

    vec<Lit> rep = lits({pos(2), pos(1), pos(2)});
    EXPECT_TRUE(s.addClause(rep));
    ASSERT_EQ(s.nClauses(), 1);
    EXPECT_EQ(clause_of(*s.problem_clauses[0]), (std::vector<Lit>{pos(1), pos(2)}));
    EXPECT_EQ(s.problem_literals, 2u);

    vec<Lit> unit = lits({neg(3)});
    EXPECT_TRUE(s.addClause(unit));
    EXPECT_EQ(s.value(3), l_False);
    vec<Lit> with_false = lits({pos(3), pos(0), neg(1)});  // 3 is false: dropped
    EXPECT_TRUE(s.addClause(with_false));
    EXPECT_EQ(clause_of(*s.problem_clauses.last()), (std::vector<Lit>{pos(0), neg(1)}));
    vec<Lit> with_true = lits({neg(3), pos(0)});
    EXPECT_TRUE(s.addClause(with_true));
    EXPECT_EQ(s.nClauses(), 2);

    vec<Lit> empty;
    EXPECT_FALSE(s.addClause(empty));
    EXPECT_FALSE(s.consistent);
    vec<Lit> none;
    EXPECT_EQ(s.solve(none, -1, -1), l_False);
    EXPECT_EQ(s.conflict.size(), 0);
    vec<Lit> more = lits({pos(0)});
    EXPECT_FALSE(s.addClause(more));
}

// A clause added while assumptions are on the trail must not be simplified
// by them: it goes in at level 0 and stays after the assumptions are gone.
TEST(BvMiniSolver, ClauseAddedUnderAssumptionsIsKeptWhole) {
    SimpSolver s;
    for (int i = 0; i < 3; i++) s.newVar();
    ASSERT_TRUE(s.assume(pos(0)));
    vec<Lit> c = lits({pos(0), pos(1)});  // satisfied by the assumption
    ASSERT_TRUE(s.addClause(c));
    EXPECT_EQ(s.decisionLevel(), 0);
    EXPECT_EQ(s.nClauses(), 1);
    vec<Lit> as = lits({neg(0), neg(1)});
    EXPECT_EQ(s.solve(as, -1, -1, false), l_False);
}

TEST(BvMiniSolver, AssumeOpensLevelsAndReportsResponsibleAssumptions) {
    Solver s;
    for (int i = 0; i < 5; i++) s.newVar();
    vec<Lit> c1 = lits({neg(0), neg(1), pos(2)});  // a & b -> c
    vec<Lit> c2 = lits({neg(2), pos(3)});           // c -> d
    vec<Lit> fixed = lits({neg(4)});
    ASSERT_TRUE(s.addClause(c1) && s.addClause(c2) && s.addClause(fixed));

    EXPECT_TRUE(s.assume(pos(0)));
    EXPECT_TRUE(s.assume(pos(1)));
    EXPECT_EQ(s.decisionLevel(), 2);
    EXPECT_EQ(s.value(3), l_True);
    EXPECT_TRUE(s.assume(pos(3)));  // already true: an empty level
    EXPECT_EQ(s.decisionLevel(), 3);
    EXPECT_EQ(s.assumptions.size(), 2);
    EXPECT_FALSE(s.assume(neg(3)));  // refuted: no level opened
    EXPECT_EQ(s.decisionLevel(), 3);
    std::vector<Lit> conflict(s.conflict.begin(), s.conflict.end());
    std::sort(conflict.begin(), conflict.end());
    EXPECT_EQ(conflict, (std::vector<Lit>{neg(0), neg(1), pos(3)}));
    s.cancelUntil(0);
    s.assume_reset();
    EXPECT_EQ(s.decisionLevel(), 0);
    EXPECT_EQ(s.value(3), l_Undef);

    // An assumption fixed false at level 0: the conflict is its negation
    // alone and the clauses stay consistent.
    vec<Lit> as = lits({pos(0), pos(4)});
    EXPECT_EQ(s.solve(as, -1, -1), l_False);
    ASSERT_EQ(s.conflict.size(), 1);
    EXPECT_EQ(s.conflict[0], neg(4));
    EXPECT_TRUE(s.consistent);
    vec<Lit> none;
    EXPECT_EQ(s.solve(none, -1, -1), l_True);
}

TEST(BvMiniSolver, SameCallsMakeSameDecisions) {
    const Cnf f = random_3sat(200, 4.0, 7);
    Solver a, b;
    ASSERT_TRUE(load(a, f) && load(b, f));
    vec<Lit> none;
    a.random_decision_freq = b.random_decision_freq = 0.3;
    ASSERT_EQ(a.solve(none, -1, -1), b.solve(none, -1, -1));
    EXPECT_EQ(a.decisions, b.decisions);
    EXPECT_EQ(a.random_decisions, b.random_decisions);
    EXPECT_GT(a.random_decisions, 0u);
    ASSERT_EQ(a.model.size(), b.model.size());
    for (int v = 0; v < a.model.size(); v++) EXPECT_EQ(a.model[v], b.model[v]);
}

// Small random CNFs, each solved by one solver under several random
// assumption sets (learnt clauses carry over), plain and with elimination.
TEST(BvMiniSolver, RandomCnfsUnderAssumptionsAgreeWithBruteForce) {
    std::mt19937 rng(4711);
    int sat = 0, unsat = 0, failed_assumptions = 0;
    const int rounds = scaled(1500);
    for (int round = 0; round < rounds; round++) {
        if (!begin_case(round)) continue;
        rng.seed(4711u + uint32_t(round));
        const int vars = 4 + (int)(rng() % 13);
        const uint32_t seed = (uint32_t)rng();
        const Cnf f = random_3sat(vars, 3.5 + (rng() % 150) / 100.0, seed);
        SimpSolver s;
        if (!load(s, f)) {
            EXPECT_FALSE(brute_force_sat(f, {}));
            continue;
        }
        for (int k = 0; k < 4; k++) {
            std::vector<Lit> assumps;
            const int n = (int)(rng() % 4);
            for (int i = 0; i < n; i++) {
                const bool negated = rng() & 1;
                assumps.push_back(Lit((int)(rng() % vars), negated));
            }
            const bool simp = (round + k) % 2 == 0;
            const lbool r = checked_solve(s, f, assumps, simp);
            ASSERT_EQ(r == l_True, brute_force_sat(f, assumps)) << "round " << round << " solve " << k;
            if (r == l_True) sat++;
            if (r == l_False) (s.conflict.size() > 0 ? failed_assumptions : unsat)++;
            if (!s.consistent) break;
        }
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    EXPECT_GT(failed_assumptions, 0);
}

TEST(BvMiniSolver, FamiliesAgreeWithMinisat) {
    struct Case {
        std::string name;
        Cnf cnf;
    };
    std::vector<Case> cases;
    // The larger 3-SAT instances (300 to 400 variables) are in the benchmark
    // (bench/compare_embedded.py over bench/gen_cnf.py).
    for (int vars : {150, 200})
        cases.push_back({"3sat-" + std::to_string(vars), random_3sat(vars, 4.26, 31 + vars)});
    cases.push_back({"pigeonhole 8 into 7", pigeonhole(7)});
    cases.push_back({"pigeonhole 9 into 8", pigeonhole(8)});
    cases.push_back({"parity 24", parity_chains(24, 3)});
    const std::string dir = QORV_TEST_DATA_DIR;
    for (const char* file : {"engine/uf250-01.cnf", "engine/uuf50-01.cnf", "engine/r3-250-3.cnf",
                             "theorysolver/cnf/ais8.cnf", "theorysolver/cnf/flat30-1.cnf",
                             "theorysolver/cnf/par8-1-c.cnf", "theorysolver/cnf/ii8a1.cnf",
                             "theorysolver/cnf/2bitcomp_5.cnf"})
        cases.push_back({file, read_dimacs(dir + "/" + file)});
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int expected = minisat_answer(c.cnf);
        if (expected < 0) GTEST_SKIP() << "minisat is not installed";
        SimpSolver s;
        ASSERT_TRUE(load(s, c.cnf));
        const lbool r = checked_solve(s, c.cnf, {}, c.name.size() % 2 == 0);
        if (expected > 0) {
            EXPECT_EQ(r == l_True ? 10 : 20, expected);
        }
        // Random assumptions on the same solver: models or refuted conflicts.
        for (int k = 0; k < 3 && s.consistent; k++) {
            std::vector<Lit> assumps;
            for (int i = 0; i < 6; i++) {
                const bool negated = rng() & 1;
                assumps.push_back(Lit((int)(rng() % c.cnf.num_vars), negated));
            }
            EXPECT_NE(checked_solve(s, c.cnf, assumps, k == 1), l_Undef);
        }
    }
}

TEST(BvMiniSolver, CountersShowMinimisationAndReduction) {
    const Cnf f = pigeonhole(7);
    Solver s;
    ASSERT_TRUE(load(s, f));
    vec<Lit> none;
    ASSERT_EQ(s.solve(none, -1, -1), l_False);
    EXPECT_GT(s.conflicts, 1000u);
    EXPECT_LT(s.kept_learnt_literals, s.max_learnt_literals);
    // reduceDB removed learnt clauses: far fewer are left than were learnt.
    EXPECT_LT((uint64_t)s.nLearnts(), s.conflicts / 2);
    EXPECT_GT(s.starts, 3u);
    EXPECT_GT(s.propagations, s.decisions);
}

// reduceDB sorts binaries last and less active first, removes every
// removable clause of the first half and those of the second half whose
// activity is below clause_bump / count.
TEST(BvMiniSolver, ReduceDBRemovesTheLessActiveHalf) {
    using ::qorv::bv::zsolver::mini::Clause;
    Solver s;
    for (int i = 0; i < 8; i++) s.newVar();
    s.clause_bump = 8.0;  // limit = 8 / 8 learnt clauses = 1.0
    const float activities[] = {5.0f, 0.5f, 3.0f, 0.1f, 2.0f, 0.7f, 9.0f, 4.0f};
    for (int i = 0; i < 8; i++) {
        std::vector<Lit> ls{pos(i), pos((i + 1) % 8)};
        if (i != 6) ls.push_back(pos((i + 2) % 8));  // clause 6 is binary
        Clause* c = Clause::make(ls.data(), (int)ls.size(), true);
        c->set_activity(activities[i]);
        s.learnt_clauses.push(c);
        s.attachClause(*c);
    }
    s.reduceDB();
    // Order: 0.1 0.5 0.7 2.0 | 3.0 4.0 5.0 binary(9.0): the first half goes,
    // the second half stays (every activity is above the limit).
    std::vector<float> kept;
    for (const Clause* c : s.learnt_clauses) kept.push_back(c->activity());
    EXPECT_EQ(kept, (std::vector<float>{3.0f, 4.0f, 5.0f, 9.0f}));
    EXPECT_EQ(s.learnt_literals, 3u + 3 + 3 + 2);
    int watches = 0;
    for (int p = 0; p < 16; p++) watches += s.watch_lists[p].size();
    EXPECT_EQ(watches, 8);
}

// Propagation touches only clauses in the watch list of a falsified
// literal: an unwatched clause keeps its literal order.
TEST(BvMiniSolver, PropagationVisitsOnlyWatchLists) {
    Solver s;
    for (int i = 0; i < 6; i++) s.newVar();
    vec<Lit> c1 = lits({pos(0), pos(1), pos(2), pos(3)});
    vec<Lit> c2 = lits({pos(4), pos(5), pos(2)});
    ASSERT_TRUE(s.addClause(c1) && s.addClause(c2));
    const std::vector<Lit> before1 = clause_of(*s.problem_clauses[0]);
    ASSERT_TRUE(s.assume(neg(3)));  // in c1 but not watched
    EXPECT_EQ(clause_of(*s.problem_clauses[0]), before1);
    ASSERT_TRUE(s.assume(neg(4)));  // watched in c2 only
    EXPECT_EQ(clause_of(*s.problem_clauses[0]), before1);
    EXPECT_NE(clause_of(*s.problem_clauses[1])[0], pos(4));
    EXPECT_EQ(s.propagations, 2u);
}

TEST(BvMiniSolver, NonDecisionVariablesStayUndefinedInTheModel) {
    Solver s;
    s.newVar();
    s.newVar(true, false);
    vec<Lit> c = lits({pos(0), pos(1)});
    ASSERT_TRUE(s.addClause(c));
    vec<Lit> as = lits({pos(0)});
    ASSERT_EQ(s.solve(as, -1, -1), l_True);
    EXPECT_EQ(s.model[0], l_True);
    EXPECT_EQ(s.model[1], l_Undef);
}

// The progress rows of a solve stopped by its conflict limit: pass k gets
// the conflict budget 100 x 1.5^k truncated (a pass checks its budget
// between propagations, so a run of conflicts may pass it by a few) and
// the learnt limit (problem clauses / 3) x 1.1^k truncated.
TEST(BvMiniSolverBudgets, PassBudgetsAndLearntLimits) {
    const Cnf f = pigeonhole(10);
    Solver s;
    ASSERT_TRUE(load(s, f));
    vec<Lit> none;
    testing::internal::CaptureStderr();
    s.verbosity = 1;
    EXPECT_EQ(s.solve(none, -1, 1000), l_Undef);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Conflict limit reached"), std::string::npos);
    EXPECT_EQ(s.starts, 5u);

    std::regex row(R"(\|\s+(\d+) \|\s+\d+\s+\d+\s+\d+ \|\s+(\d+))");
    std::vector<int> starts, limits;
    for (std::sregex_iterator it(log.begin(), log.end(), row), end; it != end; ++it) {
        starts.push_back(std::stoi((*it)[1]));
        limits.push_back(std::stoi((*it)[2]));
    }
    starts.push_back((int)s.conflicts);
    ASSERT_EQ(limits.size(), 5u);
    const int budgets[] = {100, 150, 225, 337, 506};
    double limit = f.clauses.size() / 3.0;
    for (int k = 0; k < 5; k++, limit *= 1.1) {
        EXPECT_GE(starts[k + 1] - starts[k], budgets[k]) << "pass " << k;
        EXPECT_LE(starts[k + 1] - starts[k], budgets[k] + 10) << "pass " << k;
        EXPECT_EQ(limits[k], (int)limit) << "pass " << k;
    }

    // A time limit of 0 means none: without a conflict limit the answer is defined.
    Solver t;
    ASSERT_TRUE(load(t, pigeonhole(6)));
    EXPECT_EQ(t.solve(none, 0, -1), l_False);
}

// Pigeonhole 12/11 with every clause guarded by a selector variable: hard
// under the selector, trivially satisfiable without it.
Cnf selected_pigeonhole(int& selector) {
    Cnf f = pigeonhole(11);
    selector = f.num_vars++;
    for (auto& c : f.clauses) c.push_back(neg(selector));
    return f;
}

// A hard problem behind a selector: a 1 s CPU budget and a conflict budget
// stop the search with undefined; the next solves still answer right.
TEST(BvMiniSolverBudgets, ExhaustedBudgetsLeaveAUsableSolver) {
    int selector = 0;
    Cnf f = selected_pigeonhole(selector);
    SimpSolver s;
    ASSERT_TRUE(load(s, f));
    EXPECT_EQ(checked_solve(s, f, {pos(selector)}, false, 1, -1), l_Undef);
    s.conflicts = 0;
    EXPECT_EQ(checked_solve(s, f, {pos(selector)}, false, -1, 3000), l_Undef);
    EXPECT_GE(s.conflicts, 3000u);
    EXPECT_EQ(checked_solve(s, f, {neg(selector)}, true), l_True);
    EXPECT_EQ(checked_solve(s, f, {}, false), l_True);
    EXPECT_TRUE(s.consistent);
}

// The time limit holds inside a pass: with one pass of 10^6 conflicts
// (several seconds) a 1 s limit still stops the search inside the pass, and
// the solver answers right afterwards. Undefined before 10^6 conflicts can
// only come from the deadline check; the CPU bound leaves room for a busy
// or paused virtual machine, whose stolen time a guest may count as ours.
TEST(BvMiniSolverBudgets, TimeLimitStopsALongPass) {
    int selector = 0;
    Cnf f = selected_pigeonhole(selector);
    SimpSolver s;
    ASSERT_TRUE(load(s, f));
    s.first_restart_conflicts = 1000000;
    const double start = get_cpu_time_sec();
    EXPECT_EQ(checked_solve(s, f, {pos(selector)}, false, 1, -1), l_Undef);
    EXPECT_LT(s.conflicts, 1000000u);
    EXPECT_LT(get_cpu_time_sec() - start, 3.0);
    EXPECT_EQ(checked_solve(s, f, {neg(selector)}, false), l_True);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test::mini
