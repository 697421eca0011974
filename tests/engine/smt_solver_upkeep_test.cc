// The engine's clause-database upkeep: reduction of learnt theory clauses
// (never the first time, never permanent ones), level-0 removal of satisfied
// theory clauses, and the initial activity of Boolean variables.
#include <gtest/gtest.h>

#include "engine_kit.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct UpkeepFixture : ::testing::Test {
    EngineKit kit;
    std::vector<Term*> v;
    void SetUp() override {
        kit.options.permanent_theory_lemmas = false;
        kit.make_engine();
        for (int i = 0; i < 12; i++) v.push_back(kit.boolv("v" + std::to_string(i)));
        for (Term* t : v) kit.var_of(t);
    }
    // Lemmas of three literals: learnt theory clauses with activity 0.
    void add_lemmas(int n) {
        for (int i = 0; i < n; i++) kit.engine->add_clause({v[i], v[i + 1], v[i + 2]}, true, true);
    }
};

TEST_F(UpkeepFixture, ReductionSkipsTheFirstCallThenDropsTheLeastActive) {
    SmtSolver& e = *kit.engine;
    add_lemmas(8);
    e.reduceDB();
    EXPECT_EQ(e.theory_clauses.size(), 8);
    EXPECT_EQ(e.num_reduce_db, 1);
    // Four active lemmas stay; the other four (activity 0, below the limit)
    // go, and are kept for the lemma query.
    for (int i = 0; i < 4; i++) e.theory_clauses[2 * i]->set_activity(10.0f);
    e.reduceDB();
    EXPECT_EQ(e.theory_clauses.size(), 4);
    for (Clause* c : e.theory_clauses) EXPECT_EQ(c->activity(), 10.0f);
    EXPECT_EQ(e.removed_theory_clauses.size(), 4);
    for (Clause* c : e.removed_theory_clauses) EXPECT_EQ(c->ref_count, 1);
    std::vector<Term*> lemmas;
    EXPECT_EQ(e.get_theory_lemmas(&lemmas), 8);
}

TEST_F(UpkeepFixture, PermanentLemmasAreNeverReduced) {
    kit.options.permanent_theory_lemmas = true;
    SmtSolver& e = *kit.engine;
    add_lemmas(8);
    const float before = e.theory_clauses[0]->activity();
    e.reduceDB();
    e.reduceDB();
    e.extra_rescale_activity(1e-20f);
    EXPECT_EQ(e.theory_clauses.size(), 8);
    EXPECT_EQ(e.theory_clauses[0]->activity(), before);
}

TEST_F(UpkeepFixture, SatisfiedTheoryClausesLeaveAtLevelZero) {
    SmtSolver& e = *kit.engine;
    add_lemmas(3);
    EXPECT_TRUE(e.simplify());
    e.add_clause({v[2]}, false, true);  // satisfies every lemma
    e.simp_props = 0;                   // no propagation budget left
    EXPECT_TRUE(e.simplify());
    EXPECT_EQ(e.theory_clauses.size(), 0);
    EXPECT_EQ(e.removed_theory_clauses.size(), 3);
    // An auxiliary engine keeps them.
    EngineKit aux;
    SmtSolver& a = aux.make_engine();
    a.is_aux_solver = true;
    Term* p = aux.boolv("p");
    Term* q = aux.boolv("q");
    a.add_clause({p, q}, true, true);
    a.add_clause({p}, false, true);
    a.simp_props = 0;
    EXPECT_TRUE(a.simplify());
    EXPECT_EQ(a.theory_clauses.size(), 1);
}

TEST(Upkeep, BooleanVariablesStartAheadWithIbliwi) {
    EngineKit kit;
    kit.options.ibliwi = true;
    SmtSolver& e = kit.make_engine();
    Term* p = kit.boolv("p");
    Term* c = kit.boolv("c");
    struct Mark : TermProperties {
        bool has_flag(const std::string& n) const override { return n == "cnfvar"; }
    };
    kit.f.set_term_properties(c, new Mark());
    Term* atom = kit.f.make_leq(kit.intv("x"), kit.num("1"));
    e.add_clause({p, c, atom}, false, true);
    e.init_var_activity();
    EXPECT_EQ(e.var_activity[e.atom_to_var(p)], 1000);
    EXPECT_EQ(e.var_activity[e.atom_to_var(c)], 0);
    EXPECT_EQ(e.var_activity[e.atom_to_var(atom)], 0);
    EXPECT_EQ(e.decision_heap[0], e.atom_to_var(p));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
