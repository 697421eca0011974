// The simplifier of the embedded solver: elimination and its bound, frozen
// variables, subsumption and strengthening, bringing variables back, model
// extension, and answers with and without elimination on random CNFs with
// random frozen sets and clauses added after elimination.
#include <gtest/gtest.h>

#include <random>

#include "mini_cnf_support.h"
#include "support/test_scale.h"

namespace qorv::test::mini {
namespace {
namespace QORV_UNITY_ID {

Lit pos(int v) { return Lit(v, false); }
Lit neg(int v) { return Lit(v, true); }

void add(SimpSolver& s, Cnf& cnf, std::vector<Lit> c) {
    for (Lit l : c)
        while (s.nVars() <= var(l)) s.newVar();
    cnf.num_vars = std::max(cnf.num_vars, s.nVars());
    cnf.clauses.push_back(c);
    vec<Lit> ps;
    for (Lit l : c) ps.push(l);
    s.addClause(ps);
}

TEST(BvSimpSolver, EliminatesEverythingAndExtendsTheModel) {
    SimpSolver s;
    Cnf f;
    add(s, f, {pos(0), pos(1)});
    add(s, f, {neg(0), pos(2)});
    ASSERT_TRUE(s.eliminate());
    EXPECT_EQ(s.nClauses(), 0);
    for (int v = 0; v < 3; v++) EXPECT_TRUE(s.isEliminated(v)) << v;
    EXPECT_EQ(checked_solve(s, f, {}, false), l_True);
}

TEST(BvSimpSolver, EliminationIsBoundedByTheClauseCount) {
    // v = 0 in 2 positive and 3 negative clauses: 6 resolvents > 5 clauses.
    SimpSolver s;
    Cnf f;
    add(s, f, {pos(0), pos(1), pos(2)});
    add(s, f, {pos(0), pos(3), pos(4)});
    add(s, f, {neg(0), pos(5), pos(6)});
    add(s, f, {neg(0), pos(7), pos(8)});
    add(s, f, {neg(0), pos(9), pos(10)});
    for (int v = 1; v <= 10; v++) s.freeze(v);
    ASSERT_TRUE(s.eliminate());
    EXPECT_FALSE(s.isEliminated(0));
    EXPECT_EQ(s.nClauses(), 5);

    // One negative clause less: 4 resolvents <= 4 clauses, v goes.
    SimpSolver t;
    Cnf g;
    add(t, g, {pos(0), pos(1), pos(2)});
    add(t, g, {pos(0), pos(3), pos(4)});
    add(t, g, {neg(0), pos(5), pos(6)});
    add(t, g, {neg(0), pos(7), pos(8)});
    for (int v = 1; v <= 8; v++) t.freeze(v);
    ASSERT_TRUE(t.eliminate());
    EXPECT_TRUE(t.isEliminated(0));
    EXPECT_EQ(t.nClauses(), 4);
    EXPECT_EQ(t.elim_table[0].saved_clauses.size(), 4);
    EXPECT_EQ(checked_solve(t, g, {neg(1), neg(2), neg(5), neg(6)}, false), l_False);
    EXPECT_EQ(checked_solve(t, g, {neg(1), neg(2)}, false), l_True);
}

TEST(BvSimpSolver, FrozenVariablesStay) {
    SimpSolver s;
    Cnf f;
    add(s, f, {pos(0), pos(1)});
    add(s, f, {pos(0), pos(2)});
    s.freeze(0);
    ASSERT_TRUE(s.eliminate());
    EXPECT_FALSE(s.isEliminated(0));
    EXPECT_TRUE(s.isEliminated(1));
    EXPECT_TRUE(s.isEliminated(2));
}

TEST(BvSimpSolver, StrengthensByBackwardSubsumption) {
    SimpSolver s;
    Cnf f;
    add(s, f, {pos(0), pos(1)});
    add(s, f, {pos(0), neg(1)});
    ASSERT_TRUE(s.backwardSubsumptionCheck(false));
    EXPECT_EQ(s.value(0), l_True);
    EXPECT_EQ(s.trail.size(), 1);

    // A subsumed clause goes; the level-0 fact strengthens through the probe.
    SimpSolver t;
    Cnf g;
    add(t, g, {pos(0), pos(1)});
    add(t, g, {pos(0), pos(1), pos(2)});
    add(t, g, {neg(3), pos(4), pos(5)});
    add(t, g, {pos(3)});
    for (int v = 0; v < 6; v++) t.freeze(v);
    ASSERT_TRUE(t.eliminate());
    ASSERT_EQ(t.nClauses(), 2);
    EXPECT_EQ(t.problem_clauses[0]->size(), 2);
    EXPECT_EQ(t.problem_clauses[1]->size(), 2);
    EXPECT_EQ((*t.problem_clauses[1])[0], pos(4));
    EXPECT_EQ(checked_solve(t, g, {neg(4)}, false), l_True);
}

TEST(BvSimpSolver, EliminatedVariablesComeBack) {
    SimpSolver s;
    Cnf f;
    add(s, f, {pos(0), pos(1)});
    add(s, f, {neg(0), pos(2)});
    add(s, f, {neg(0), pos(3)});
    s.freeze(1);
    s.freeze(2);
    s.freeze(3);
    ASSERT_TRUE(s.eliminate());
    ASSERT_TRUE(s.isEliminated(0));
    EXPECT_EQ(s.is_decision[0], 0);

    // A clause over the eliminated variable brings its three clauses back.
    add(s, f, {neg(0), pos(1)});
    EXPECT_FALSE(s.isEliminated(0));
    EXPECT_EQ(s.reintroduced_clauses, 3);
    EXPECT_EQ(s.is_decision[0], 1);
    EXPECT_EQ(checked_solve(s, f, {neg(1)}, false), l_False);

    // An assumption over an eliminated variable brings it back too, with or
    // without simplification.
    ASSERT_TRUE(s.eliminate());
    const int order = s.elim_table[0].order;
    ASSERT_GT(order, 0);
    EXPECT_EQ(checked_solve(s, f, {pos(0), neg(2)}, false), l_False);
    EXPECT_FALSE(s.isEliminated(0));
    ASSERT_TRUE(s.eliminate());
    EXPECT_GT(s.elim_table[0].order, order);  // a new, higher number
    EXPECT_EQ(checked_solve(s, f, {pos(0)}, true), l_True);
    EXPECT_FALSE(s.isEliminated(0));
}

TEST(BvSimpSolver, NoSimplificationWithoutTheFlag) {
    SimpSolver s;
    Cnf f;
    add(s, f, {pos(0), pos(1)});
    add(s, f, {neg(0), pos(2)});
    EXPECT_EQ(checked_solve(s, f, {}, false), l_True);
    EXPECT_EQ(s.nClauses(), 2);
    EXPECT_FALSE(s.isEliminated(0));
    EXPECT_EQ(checked_solve(s, f, {}, true), l_True);
    EXPECT_EQ(s.nClauses(), 0);
}

// The sign is drawn first: one order of draws whatever the compiler's order
// of evaluating arguments.
Lit random_lit(std::mt19937& rng, int vars) {
    const bool sign = rng() & 1;
    return Lit((int)(rng() % vars), sign);
}

// Random CNFs of up to 16 variables with random frozen sets: the answers with
// and without elimination agree with brute force, models satisfy every
// original clause, and clauses added after an elimination (also over
// eliminated variables) keep the answers right.
TEST(BvSimpSolver, RandomFrozenSetsKeepAnswersAndModels) {
    std::mt19937 rng(2024);
    int eliminated = 0, reintroduced = 0;
    const int rounds = scaled(800);
    for (int round = 0; round < rounds; round++) {
        if (!begin_case(round)) continue;
        rng.seed(2024u + uint32_t(round));
        const int vars = 5 + (int)(rng() % 12);
        Cnf f;
        f.num_vars = vars;
        SimpSolver s, plain;
        for (int v = 0; v < vars; v++) {
            s.newVar();
            plain.newVar();
            if (rng() % 4 == 0) s.freeze(v);
        }
        auto add_random = [&](int n) {
            for (int i = 0; i < n; i++) {
                std::vector<Lit> c;
                const int len = 1 + (int)(rng() % 3);
                const int extra = rng() % 8 == 0;
                for (int k = 0; k < len + extra; k++) c.push_back(random_lit(rng, vars));
                f.clauses.push_back(c);
                vec<Lit> a, b;
                for (Lit l : c) {
                    a.push(l);
                    b.push(l);
                }
                s.addClause(a);
                plain.addClause(b);
            }
        };
        add_random((int)(vars * (2.0 + (rng() % 200) / 100.0)));
        for (int step = 0; step < 3; step++) {
            std::vector<Lit> assumps;
            if (rng() % 2) assumps.push_back(random_lit(rng, vars));
            const bool expected = brute_force_sat(f, assumps);
            const lbool a = checked_solve(s, f, assumps, true);
            const lbool b = checked_solve(plain, f, assumps, false);
            ASSERT_EQ(a == l_True, expected) << "round " << round << " step " << step;
            ASSERT_EQ(b == l_True, expected) << "round " << round << " step " << step;
            for (int v = 0; v < vars; v++) eliminated += s.isEliminated(v);
            add_random(1 + (int)(rng() % 3));
        }
        reintroduced += s.reintroduced_clauses;
    }
    EXPECT_GT(eliminated, 0);
    EXPECT_GT(reintroduced, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test::mini
