// Ghost literals and variables: trail order for literals, any true literal
// for variables, empty and missing lists with and without delayed theory
// combination, and the clause references the lists hold.
#include "engine/ghost_filter.h"

#include <gtest/gtest.h>

#include "engine_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct GhostFixture : ::testing::Test {
    EngineKit kit;
    int a = 0, b = 0, c = 0, d = 0;
    std::vector<Clause*> made;

    void SetUp() override {
        kit.make_engine();
        a = kit.var_of(kit.boolv("a"));
        b = kit.var_of(kit.boolv("b"));
        c = kit.var_of(kit.boolv("c"));
        d = kit.var_of(kit.boolv("d"));
    }
    void TearDown() override {
        kit.engine.reset();
        for (Clause* x : made) clause_unref(x);
    }
    Clause* clause(std::vector<Lit> lits) {
        Clause* x = Clause_new(kit.engine->next_clause_id++, lits.data(), (int)lits.size(), false,
                               false);
        made.push_back(x);
        return x;
    }
    void decide(Lit l) {
        kit.engine->newDecisionLevel();
        kit.engine->uncheckedEnqueue(l, nullptr);
    }
};

TEST_F(GhostFixture, LiteralsFollowTrailOrder) {
    GhostFilter& g = kit.engine->ghost_filter;
    g.tell_clause(clause({Lit(a), Lit(b)}));
    decide(Lit(b));
    decide(Lit(a));
    EXPECT_TRUE(g.is_ghost(Lit(a)));   // b satisfied the clause before a
    EXPECT_FALSE(g.is_ghost(Lit(b)));  // a came after b
    // Variables only ask whether the clauses are satisfied.
    EXPECT_TRUE(g.is_ghost(a));
    EXPECT_TRUE(g.is_ghost(b));
    kit.engine->cancelUntil(0);
    EXPECT_FALSE(g.is_ghost(a));
}

TEST_F(GhostFixture, EveryClauseOfTheLiteralMustBeCovered) {
    GhostFilter& g = kit.engine->ghost_filter;
    g.tell_clause(clause({Lit(a), Lit(b)}));
    g.tell_clause(clause({Lit(a), Lit(c, true)}));
    decide(Lit(b));
    decide(Lit(a));
    EXPECT_FALSE(g.is_ghost(Lit(a)));  // (a | ~c) has no other true literal
    kit.engine->cancelUntil(0);
    decide(Lit(b));
    decide(Lit(c, true));
    decide(Lit(a));
    EXPECT_TRUE(g.is_ghost(Lit(a)));
    // The variable's negative literal has clauses of its own.
    g.tell_clause(clause({Lit(a, true), Lit(d)}));
    EXPECT_FALSE(g.is_ghost(a));
}

TEST_F(GhostFixture, EmptyAndMissingListsDependOnCombination) {
    GhostFilter& g = kit.engine->ghost_filter;
    // Registering a literal of d creates the (empty) lists of a, b and c.
    Clause* x = clause({Lit(d)});
    g.tell_clause(x);
    EXPECT_EQ(x->ref_count, 2);
    decide(Lit(c));
    for (bool dtc : {false, true}) {
        kit.options.dtc = dtc;
        EXPECT_EQ(g.is_ghost(Lit(c)), !dtc) << dtc;
        EXPECT_EQ(g.is_ghost(c), !dtc) << dtc;
        EXPECT_FALSE(g.is_ghost(Lit(d, true))) << dtc;  // beyond the lists
    }
    const int e = kit.var_of(kit.boolv("e"));
    EXPECT_FALSE(g.is_ghost(e));
}

TEST_F(GhostFixture, ReferencesPerLiteralAndInitialize) {
    Clause* x = clause({Lit(a), Lit(b, true), Lit(c)});
    Clause* learnt = Clause_new(kit.engine->next_clause_id++, x->lits(), 3, true, false);
    made.push_back(learnt);
    GhostFilter& g = kit.engine->ghost_filter;
    g.tell_clause(x);
    EXPECT_EQ(x->ref_count, 4);
    vec<Clause*> list;
    list.push(x);
    list.push(learnt);
    g.initialize(list, {true, true});
    EXPECT_EQ(x->ref_count, 4);        // given back, then taken again
    EXPECT_EQ(learnt->ref_count, 1);   // learnt clauses are never registered
    g.initialize(list, {false, true});
    EXPECT_EQ(x->ref_count, 1);
    decide(Lit(a));
    EXPECT_TRUE(g.is_ghost(a));  // no clause left: a ghost without combination
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
