// Behaviour of the CDCL core: clause intake, propagation and watches,
// decisions and polarity, assumptions, analysis, reduction, simplification,
// the virtual hooks and the debugging output.
#include <gtest/gtest.h>

#include <set>

#include "support/cnf_support.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// Each call clears and refills one shared static vector, so the returned reference holds only
// until the next call. Two calls in one argument list would both refer to the same literals.
vec<Lit>& lits(std::initializer_list<Lit> ls) {
    static vec<Lit> v;
    v.clear();
    for (Lit l : ls) v.push(l);
    return v;
}

// Creates variables until the solver has n, so their indices run from 0 to n - 1. A solver that
// already has n gains none.
Solver& with_vars(Solver& s, int n) {
    while (s.nVars() < n) s.newVar();
    return s;
}

// These positive literals use variables 0 to 3, so b matches index 1 in reason, level and
// saved_phase. A test must create enough variables before using them.
const Lit a = Lit(0), b = Lit(1), c = Lit(2), d = Lit(3);

TEST(AddClause, EmptyTautologyDuplicateAndUnit) {
    {
        Solver s;
        with_vars(s, 2);
        EXPECT_TRUE(s.addClause(lits({a, ~a, b})));  // tautology: ignored
        EXPECT_EQ(s.nClauses(), 0);
        EXPECT_TRUE(s.addClause(lits({b, a, b})));  // repeat dropped
        ASSERT_EQ(s.nClauses(), 1);
        EXPECT_EQ(s.clauses[0]->size(), 2);
        EXPECT_FALSE(s.addClause(lits({})));
        // The refusal sticks: once consistent is false, even a satisfiable clause is rejected,
        // which is why the next block starts with a fresh solver.
        EXPECT_FALSE(s.consistent);
        EXPECT_FALSE(s.addClause(lits({a, b})));  // inconsistent: refused at once
    }
    {
        Solver s;
        with_vars(s, 3);
        // This goes in before the unit a, so that adding a has something to propagate and b
        // becomes true without a search.
        ASSERT_TRUE(s.addClause(lits({~a, b})));
        ASSERT_TRUE(s.addClause(lits({a})));  // enqueued and propagated at once
        EXPECT_EQ(s.value(b), l_True);
        EXPECT_EQ(s.unwatched_clauses.size(), 0);  // no clause object for the unit
        EXPECT_TRUE(s.addClause(lits({~a, b, c})));  // satisfied: nothing added
        EXPECT_EQ(s.nClauses(), 1);
        EXPECT_FALSE(s.addClause(lits({~a, ~b})));  // all false after dropping
        EXPECT_FALSE(s.consistent);
    }
    {
        Solver s;
        s.simplify_problem_clauses = false;
        with_vars(s, 1);
        Clause* out = nullptr;
        ASSERT_TRUE(s.addClause(lits({a}), out, true));
        ASSERT_NE(out, nullptr);  // unit problem clauses get an object
        // A clause with one literal cannot fill two watch positions, so it is held in a separate
        // list. The assignment of a still has no reason clause.
        EXPECT_EQ(s.unwatched_clauses.size(), 1);
        EXPECT_EQ(s.reason[0], nullptr);
    }
}

TEST(AddClause, FalseUnitWithFalseLiteralsKeptIsAConflict) {
    Solver s;
    with_vars(s, 1);
    ASSERT_TRUE(s.addClause(lits({a})));
    Clause* out = nullptr;
    // The variable is already assigned when ~a arrives as a unit. Enqueuing it anyway would put
    // both signs of one variable on the trail, so the call must fail and leave a true.
    EXPECT_FALSE(s.addClause(lits({~a}), out, false));
    EXPECT_FALSE(s.consistent);
    EXPECT_EQ(s.value(a), l_True);  // never enqueued over the assignment
}

TEST(AddClause, WithProofLoggingFalseLiteralsStay) {
    Solver s;
    s.set_proof_logging(1);
    with_vars(s, 4);
    ASSERT_TRUE(s.addClause(lits({~a})));
    ASSERT_TRUE(s.addClause(lits({a, b, c})));
    // The false literal stays but moves out of the watch positions.
    const Clause* k = s.clauses.last();
    ASSERT_EQ(k->size(), 3);
    // A literal that is already false will not become false again, so a watch on it would never
    // wake the clause. The next step depends on this: ~b must wake the clause for c to be derived.
    EXPECT_NE(s.value((*k)[0]), l_False);
    EXPECT_NE(s.value((*k)[1]), l_False);
    ASSERT_TRUE(s.addClause(lits({~b})));
    EXPECT_EQ(s.value(c), l_True);
    ASSERT_TRUE(s.addClause(lits({~d})));
    // Every literal false: kept in the list, unattached, and refuted.
    Clause* out = nullptr;
    const int before = s.nClauses();
    EXPECT_FALSE(s.addClause(lits({a, b, d}), out, true));
    EXPECT_EQ(s.nClauses(), before + 1);
    EXPECT_EQ(s.clauses.last(), out);
    // The clause is counted and listed, yet propagation must not find it. Its refutation is
    // recorded in unsat_proof instead, which is then checked.
    for (const auto& w : s.watches[toInt(~a)]) EXPECT_NE(w.clause, out);
    ASSERT_NE(s.unsat_proof, nullptr);
    EXPECT_TRUE(s.check_unsat_proof(s.unsat_proof, nullptr));
}

TEST(Watches, AttachUsesTheOtherWatchAsBlocker) {
    Solver s;
    with_vars(s, 3);
    ASSERT_TRUE(s.addClause(lits({a, b, c})));
    const Clause* k = s.clauses[0];
    // A watch list is indexed by the negation of the watched literal: the list of ~a holds the
    // clauses to visit when a becomes false.
    ASSERT_EQ(s.watches[toInt(~a)].size(), 1);
    EXPECT_EQ(s.watches[toInt(~a)][0].blocker, b);
    EXPECT_EQ(s.watches[toInt(~b)][0].blocker, a);
    EXPECT_EQ(s.num_problem_literals, 3u);
    // a false: the watch moves to c, and the clause is not unit yet.
    s.newDecisionLevel();
    s.uncheckedEnqueue(~a, nullptr);
    EXPECT_EQ(s.propagate(), nullptr);
    // The watch on a moved to c, so the entry must leave the list of ~a and appear under ~c. The
    // clause is now watched by b and c.
    EXPECT_EQ(s.watches[toInt(~a)].size(), 0);
    EXPECT_EQ(s.watches[toInt(~c)].size(), 1);
    s.newDecisionLevel();
    s.uncheckedEnqueue(~b, nullptr);
    EXPECT_EQ(s.propagate(), nullptr);
    EXPECT_EQ(s.value(c), l_True);
    EXPECT_EQ(s.reason[2], k);
    EXPECT_TRUE(s.locked(*k));
    // The clause is still the reason for c and therefore locked. Undoing the assignment first
    // means that no reason refers to it when it is removed.
    s.cancelUntil(0);
    s.removeClause(*s.clauses[0]);
    s.clauses.clear();
    EXPECT_EQ(s.num_problem_literals, 0u);
    // Three variables give six literal codes. Checking them all shows that removal finds the
    // watches where propagation moved them, not where they were first attached.
    for (int code = 0; code < 6; code++) EXPECT_EQ(s.watches[code].size(), 0);
}

TEST(Watches, BinaryClausesImplyAndConflictThroughTheirBlocker) {
    // ~a gives b by (a | b), b gives c by (~b | c), and (~b | ~c) conflicts.
    Solver s;
    with_vars(s, 3);
    ASSERT_TRUE(s.addClause(lits({a, b})));
    ASSERT_TRUE(s.addClause(lits({~b, c})));
    ASSERT_TRUE(s.addClause(lits({~b, ~c})));
    Clause* ab = s.clauses[0];
    Clause* bc = s.clauses[1];
    s.newDecisionLevel();
    s.uncheckedEnqueue(~a, nullptr);
    Clause* confl = s.propagate();
    ASSERT_EQ(confl, s.clauses[2]);
    // The implied literal is literal 0 of its reason, the false one literal 1.
    EXPECT_EQ(s.reason[1], ab);
    // The clause was given as (a | b), so propagation had to swap its literals to put the implied
    // one first.
    EXPECT_EQ((*ab)[0], b);
    EXPECT_EQ((*ab)[1], a);
    EXPECT_TRUE(s.locked(*ab));
    EXPECT_EQ(s.reason[2], bc);
    EXPECT_EQ((*bc)[0], c);
    EXPECT_EQ((*confl)[0], ~c);
    EXPECT_EQ((*confl)[1], ~b);
    // A conflict ends propagation with the queue marked as fully processed, even though c was
    // enqueued last and its own watches need not have been visited.
    EXPECT_EQ(s.prop_head, s.trail.size());
    EXPECT_EQ(s.watches[toInt(b)].size(), 2);  // both watches kept after the conflict
    vec<Lit> learnt;
    int level = -1;
    // Resolving (~b | ~c) with the reason (~b | c) leaves only ~b. Analysis stops there and does
    // not go back to the decision ~a, because b is already the single literal of the current
    // level.
    s.analyze(confl, learnt, level);
    ASSERT_EQ(learnt.size(), 1);
    EXPECT_EQ(learnt[0], ~b);  // b is the first unique implication point
    EXPECT_EQ(level, 0);
}

TEST(Decisions, PolarityModesAndSavedPhase) {
    struct Case {
        int mode;
        bool user_polarity;
        // Mode 0 gives the positive literal whatever the user polarity. Mode 1 gives the negative
        // one while no phase is saved. Mode 2 follows the user polarity, where true means negated.
        // A mode outside these, such as 7, gives the positive literal.
        Lit expected;
    } cases[] = {{0, true, a}, {1, false, ~a}, {2, true, ~a}, {2, false, a}, {7, true, a}};
    for (const auto& k : cases) {
        Solver s;
        s.newVar(k.user_polarity, true);
        EXPECT_EQ(s.pickBranchLit(k.mode, 0.0), k.expected) << k.mode;
    }
    Solver s;
    s.newVar();
    s.newDecisionLevel();
    s.uncheckedEnqueue(a, nullptr);
    // Undoing the assignment is what stores the phase, so a needs a decision level of its own that
    // can be cancelled.
    s.cancelUntil(0);
    EXPECT_EQ(s.saved_phase[0], l_True);
    EXPECT_EQ(s.pickBranchLit(1, 0.0), a);  // repeats the saved phase
}

TEST(Decisions, EveryCallDrawsARandomNumber) {
    Solver s;
    with_vars(s, 1);
    const double seed = s.random_seed;
    // The pick takes variable 0 out of the heap without assigning it, so the second call finds
    // nothing. The seed advances even though the random frequency is 0.
    s.pickBranchLit(1, 0.0);
    EXPECT_NE(s.random_seed, seed);
    EXPECT_EQ(s.pickBranchLit(1, 0.0), lit_Undef);  // heap empty now
}

TEST(Decisions, NonDecisionVariablesStayInTheHeapButAreSkipped) {
    Solver s;
    with_vars(s, 2);
    s.setDecisionVar(0, false);
    EXPECT_TRUE(s.decision_heap.inHeap(0));
    s.var_activity[0] = 5;
    // The activity was written directly, so the heap has to be told to restore its order. Variable
    // 0 is now on top, and the pick must discard it to reach variable 1.
    s.decision_heap.decrease(0);
    EXPECT_EQ(var(s.pickBranchLit(1, 0.0)), 1);
    EXPECT_EQ(s.pickBranchLit(1, 0.0), lit_Undef);
}

TEST(Search, AssumptionsOpenOneLevelEach) {
    Solver s;
    with_vars(s, 4);
    ASSERT_TRUE(s.addClause(lits({~a, b})));
    vec<Lit>& as = s.assumptions;
    as.push(a);
    as.push(b);  // already true after a: an empty level
    as.push(~c);
    // Calling search directly, not solve, lets the levels be read afterwards. Assumption a takes
    // level 1 and implies b there, b opens the empty level 2, ~c takes level 3 and the free
    // decision on d level 4.
    EXPECT_EQ(s.search(-1, -1), l_True);  // the assignment stays in place
    EXPECT_EQ(s.level(0), 1);
    EXPECT_EQ(s.level(1), 1);
    EXPECT_EQ(s.level(2), 3);
    EXPECT_EQ(s.level(3), 4);
    EXPECT_EQ(s.num_decisions, 2u);  // d and the final call that finds nothing
}

TEST(Search, AssumptionFalseAtLevelZero) {
    Solver s;
    with_vars(s, 2);
    ASSERT_TRUE(s.addClause(lits({~a})));
    EXPECT_FALSE(s.solve(lits({b, a})));
    ASSERT_EQ(s.conflict.size(), 1);
    // Only the assumption that fails is named; b plays no part. Failing under assumptions does not
    // make the solver inconsistent, so it can be used again with others.
    EXPECT_EQ(s.conflict[0], ~a);
    EXPECT_TRUE(s.consistent);
    EXPECT_TRUE(s.solve(lits({b})));
    vec<Lit> out;
    s.analyzeFinal(~b, out);  // level 0: just the literal
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], ~b);
}

TEST(Search, AssumptionConflictNamesTheAssumptionsUsed) {
    Solver s;
    with_vars(s, 4);
    ASSERT_TRUE(s.addClause(lits({~a, ~c, d})));
    ASSERT_TRUE(s.addClause(lits({~d, ~b})));
    // With a and c assumed, the first clause gives d, and the second then gives ~b, so assumption
    // b is already false. The conflict lists the failed assumption first and then the others from
    // the latest to the earliest.
    EXPECT_FALSE(s.solve(lits({a, c, b})));
    ASSERT_EQ(s.conflict.size(), 3);
    EXPECT_EQ(s.conflict[0], ~b);
    EXPECT_EQ(s.conflict[1], ~c);
    EXPECT_EQ(s.conflict[2], ~a);
}

TEST(Search, NegativeBudgetNeverGivesUp) {
    Solver s;
    ASSERT_TRUE(test::load(s, test::pigeonhole(6)));
    EXPECT_EQ(s.search(-1, -1), l_False);
    // The whole refutation happens within this one call, which itself counts as a restart.
    EXPECT_EQ(s.num_restarts, 1u);
}

TEST(Analyze, ConflictWithOneCurrentLevelLiteralLearnsAUnit) {
    Solver s;
    with_vars(s, 2);
    ASSERT_TRUE(s.addClause(lits({~a, b})));
    ASSERT_TRUE(s.addClause(lits({~a, ~b})));
    s.newDecisionLevel();
    s.uncheckedEnqueue(a, nullptr);
    Clause* confl = s.propagate();
    ASSERT_NE(confl, nullptr);
    vec<Lit> learnt;
    int level = -1;
    s.analyze(confl, learnt, level);
    ASSERT_EQ(learnt.size(), 1);
    EXPECT_EQ(learnt[0], ~a);
    EXPECT_EQ(level, 0);
    // Analysis marks variables in seen and must clear every mark, since a leftover would make a
    // later analysis treat that variable as already visited.
    for (int v = 0; v < 2; v++) EXPECT_EQ(s.seen[v], 0);
}

TEST(Analyze, SecondWatchHasTheHighestLevel) {
    // Decisions a (1), b (2), c (3), d (4); the clause (~a | ~b | ~d | ~c)
    // makes d imply a conflict through e.
    Solver s;
    with_vars(s, 5);
    const Lit e = Lit(4);
    ASSERT_TRUE(s.addClause(lits({~a, ~c, ~d, e})));
    ASSERT_TRUE(s.addClause(lits({~b, ~c, ~d, ~e})));
    for (Lit p : {a, b, c, d}) {
        s.newDecisionLevel();
        s.uncheckedEnqueue(p, nullptr);
        // The loop stops before propagating d, so that the conflict is returned to the call below
        // and not to the assertion in the loop.
        if (p == d) break;
        ASSERT_EQ(s.propagate(), nullptr);
    }
    Clause* confl = s.propagate();
    ASSERT_NE(confl, nullptr);
    vec<Lit> learnt;
    int level = -1;
    s.analyze(confl, learnt, level);
    ASSERT_EQ(learnt.size(), 4);
    // Resolving both clauses on e gives (~a | ~b | ~c | ~d). The literal of level 4 goes first and
    // ~c, from level 3, second. After backtracking to level 3 the clause implies ~d, and its
    // second watch is the last of the others to be undone. Nothing can be minimized away, because
    // the remaining literals are decisions without reasons.
    EXPECT_EQ(learnt[0], ~d);
    EXPECT_EQ(learnt[1], ~c);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(s.num_literals_after_min, 4u);
}

TEST(Activity, VariableRescaleKeepsTheOrder) {
    Solver s;
    with_vars(s, 3);
    s.var_activity[1] = 1e99;
    s.decision_heap.decrease(1);
    s.var_bump = 5e99;
    s.varBumpActivity(2);  // 5e99: no rescale yet
    s.varBumpActivity(2);  // 1e100: still not above
    s.varBumpActivity(2);  // 1.5e100: everything times 1e-100
    EXPECT_NEAR(s.var_activity[2], 1.5, 1e-9);
    EXPECT_NEAR(s.var_activity[1], 1e-1, 1e-9);
    // The bump is scaled along with the activities, from 5e99 to 0.5. Left unscaled, the next bump
    // would swamp every rescaled activity.
    EXPECT_NEAR(s.var_bump, 5e-1, 1e-9);
    EXPECT_EQ(s.decision_heap[0], 2);
}

// Records calls to the overridable operations. cancelUntil must still forward to the base class,
// or the search would never undo an assignment.
struct Hooked : Solver {
    int cancels = 0;
    float rescale = 0;
    void cancelUntil(int level) override {
        cancels++;
        Solver::cancelUntil(level);
    }
    void extra_rescale_activity(float f) override { rescale = f; }
};

TEST(Hooks, SearchCallsTheVirtualOperations) {
    Hooked s;
    ASSERT_TRUE(test::load(s, test::pigeonhole(5)));
    EXPECT_FALSE(s.solve());
    EXPECT_GT(s.cancels, 1);

    Hooked t;
    with_vars(t, 3);
    vec<Lit> ls;
    for (Lit p : {a, b, c}) ls.push(p);
    Clause* k = Clause_new(0, ls, true, false);
    // The clause is built by hand, so it must be listed among the learnt clauses for the rescale
    // to reach it.
    t.learnt_clauses.push(k);
    t.attachClause(*k);
    t.clause_bump = 2e20;
    // The activity rises from 0 to 2e20, which triggers a rescale by 1e-20 and leaves 2. The hook
    // receives the same factor, so that a derived class can scale clauses it keeps elsewhere.
    t.claBumpActivity(*k);
    EXPECT_FLOAT_EQ(t.rescale, 1e-20f);
    EXPECT_NEAR(k->activity(), 2.0f, 1e-5);
    EXPECT_NEAR(t.clause_bump, 2.0, 1e-9);
}

TEST(ReduceDB, RemovesTheLeastActiveAndKeepsBinaries) {
    Solver s;
    with_vars(s, 6);
    std::vector<Clause*> ternary, binary;
    const float acts[] = {0.1f, 0.2f, 0.3f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f,
                          0.5f, 1.0f, 2.0f, 3.0f};
    for (float act : acts) {
        vec<Lit> ls;
        for (int v = 0; v < 3; v++) ls.push(Lit(v));
        Clause* k = Clause_new(s.next_clause_id++, ls, true, false);
        k->set_activity(act);
        s.learnt_clauses.push(k);
        s.attachClause(*k);
        ternary.push_back(k);
    }
    // These clauses get no activity, so by activity alone they would be the first to go. They stay
    // because of their size.
    for (int i = 0; i < 4; i++) {
        vec<Lit> ls;
        ls.push(Lit(3));
        ls.push(Lit(4 + i % 2));
        Clause* k = Clause_new(s.next_clause_id++, ls, true, false);
        s.learnt_clauses.push(k);
        s.attachClause(*k);
        binary.push_back(k);
    }
    s.clause_bump = 16;  // limit = 16 / 16 clauses = 1.0
    s.reduceDB();
    // First half (8 least active ternaries) goes; of the rest only the one
    // below the limit; 1.0 equals the limit and stays.
    ASSERT_EQ(s.nLearnts(), 7);
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.learnt_clauses[i]->size(), 3);
    EXPECT_FLOAT_EQ(s.learnt_clauses[0]->activity(), 1.0f);
    for (int i = 3; i < 7; i++) EXPECT_EQ(s.learnt_clauses[i]->size(), 2);
    EXPECT_EQ(s.num_learnt_literals, 3u * 3 + 4 * 2);
    EXPECT_EQ(s.learnt_clauses[6], binary[3]);
}

// Reduction removes its clauses in bulk: every watch list must then hold the
// watches of the kept clauses in their former order, and a removed clause that
// someone else still references must come back unmarked.
TEST(ReduceDB, BulkRemovalKeepsTheOtherWatchesInOrder) {
    Solver s;
    with_vars(s, 8);
    uint32_t seed = 12345;
    // The comma operator first advances the seed and then returns 15 of its bits. The fixed seed
    // gives the same clauses in every run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 0; i < 60; i++) {
        vec<Lit> ls;
        // Sizes run from 3 to 5, so no clause is binary and exempt from removal.
        const int size = 3 + (int)(next() % 3);
        for (int v = 0; ls.size() < size; v = (v + 1 + (int)(next() % 2)) % 8) {
            bool dup = false;
            for (int k = 0; k < ls.size(); k++) dup = dup || var(ls[k]) == v;
            if (!dup) ls.push(Lit(v, next() % 2 == 0));
        }
        Clause* k = Clause_new(s.next_clause_id++, ls, true, false);
        k->set_activity((float)(next() % 100) / 10.0f);
        s.learnt_clauses.push(k);
        s.attachClause(*k);
    }
    std::vector<std::vector<Clause*>> before(s.watches.size());
    for (int code = 0; code < s.watches.size(); code++)
        for (const auto& w : s.watches[code]) before[code].push_back(w.clause);
    Clause* held = nullptr;
    for (Clause* k : s.learnt_clauses)
        if (held == nullptr || k->activity() < held->activity()) held = k;
    clause_ref(held);  // the least active goes, but stays referenced
    // The limit becomes 0, and since no activity is negative, only the less active half is
    // removed.
    s.clause_bump = 0;
    s.reduceDB();
    ASSERT_LT(s.nLearnts(), 60);
    std::set<Clause*> kept(s.learnt_clauses.begin(), s.learnt_clauses.end());
    EXPECT_EQ(kept.count(held), 0u);
    EXPECT_EQ(held->mark(), 0u);
    for (int code = 0; code < s.watches.size(); code++) {
        std::vector<Clause*> expected, now;
        // Filtering the snapshot by the kept clauses preserves its order, so the comparison
        // catches reordered watches as well as lost or stale ones.
        for (Clause* k : before[code])
            if (kept.count(k) != 0) expected.push_back(k);
        for (const auto& w : s.watches[code]) now.push_back(w.clause);
        EXPECT_EQ(now, expected) << "watch list " << code;
    }
    // Gives back the test's own reference, and only after the last read of the clause.
    clause_unref(held);
}

TEST(Simplify, RemovesSatisfiedClausesOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        Solver s;
        s.simplify_problem_clauses = allowed;
        with_vars(s, 3);
        ASSERT_TRUE(s.addClause(lits({a, b, c})));
        ASSERT_TRUE(s.addClause(lits({~a, b, c})));
        ASSERT_TRUE(s.addClause(lits({a})));
        ASSERT_TRUE(s.simplify());
        // With a true, (a | b | c) is satisfied and may go, while (~a | b | c) still depends on b
        // or c and stays in both cases.
        EXPECT_EQ(s.nClauses(), allowed ? 1 : 2);
        EXPECT_FALSE(s.decision_heap.inHeap(0));
        EXPECT_EQ(s.simp_assigns, 1);
        EXPECT_TRUE(s.simplify());  // nothing new: no scan
    }
}

TEST(Debugging, VerifyModelReportsUnsatisfiedClauses) {
    auto r = test::run_in_child([] {
        Solver s;
        with_vars(s, 2);
        s.addClause(lits({~a, b}));
        s.addClause(lits({a, b}));
        s.model.growTo(2, l_False);
        // The model is filled in by hand as a true and b false, which violates (~a | b) only. No
        // search has run, so the report shows X, unassigned, for both literals.
        s.model[0] = l_True;
        s.verbosity = 1;
        s.verifyModel();
        s.checkLiteralCount();
        // The first count agrees with the real total of 4 and prints nothing; the forced 9 makes
        // the second call report.
        s.num_problem_literals = 9;
        s.checkLiteralCount();
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "unsatisfied clause: -1:X 2:X \nVerified 2 original clauses.\n"
              "literal count: 9, real value = 4\n");
}

TEST(Debugging, ProgressTableAtVerbosityOne) {
    auto r = test::run_in_child([] {
        Solver s;
        s.verbosity = 1;
        test::load(s, test::pigeonhole(5));
        s.solve();
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("============================[ Search Statistics ]===", 0), 0u);
    // Six pigeons and five holes give 30 variables. There are 6 clauses of 5 literals and 5 * 15
    // binary ones, making 81 clauses and 30 + 150 = 180 literals. The learnt limit of 27 is a
    // third of the clauses.
    EXPECT_NE(r.err.find("|         0 |      30       81      180 |       27        0      0 |  0.000 % |\n"),
              std::string::npos)
        << r.err;
    // The closing rule is 79 characters plus a newline on either side, hence 81.
    EXPECT_EQ(r.err.substr(r.err.size() - 81), "\n" + std::string(79, '=') + "\n");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
