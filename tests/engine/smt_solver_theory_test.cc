// The engine's side of the theory-solver contract, driven with the scripted
// mock: set-up and reuse, configuration, hand-over filters, early and
// complete passes, conflicts, lemmas with each flag, lazy explanations,
// incomplete checks, models, lemmas, statistics and proofs.
#include <gtest/gtest.h>

#include <sstream>

#include "core/logger.h"
#include "engine_kit.h"
#include "engine_oracle.h"
#include "support/child_process.h"
#include "support/mock_theory_solver.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A kit with n theory atoms x_i <= i and the mock registered as "euf".
struct TheoryKit : EngineKit {
    std::vector<Term*> atoms;
    explicit TheoryKit(int n) {
        options.tsolver = {"euf"};
        options.incr_tsolvers = true;
        for (int i = 0; i < n; i++)
            atoms.push_back(f.make_leq(intv("x" + std::to_string(i)), num(std::to_string(i))));
    }
    void add(std::vector<Term*> c, bool lemma = false) { engine->add_clause(c, lemma, true); }
};

template <class T, class U>
bool contains(const std::vector<T>& list, const U& x) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

TEST(TheorySetUp, PurelyBooleanCreatesNoSolver) {
    ScopedMockFactory mock("euf", MockScript());
    TheoryKit kit(2);
    SmtSolver& e = kit.make_engine();
    Term* p = kit.boolv("p");
    kit.add({p, kit.neg(p), kit.f.make_true()});
    kit.add({p});
    EXPECT_TRUE(e.solve());
    EXPECT_EQ(mock->created, 0);
    kit.add({kit.atoms[0], p});
    EXPECT_TRUE(e.solve());
    ASSERT_EQ(mock->created, 1);
    EXPECT_EQ(kit.engine->theory_solvers.size(), 1u);
    // Only the theory atom is told: never Boolean variables or constants.
    EXPECT_EQ(mock.last().told, std::vector<Term*>{kit.atoms[0]});
}

TEST(TheorySetUp, ConfigurationOfDeducingAndPlainSolvers) {
    struct Case {
        bool deduces;
        int deduction;
        std::vector<int32_t> per_solver;
        bool proof;
        const char* expected;
    } cases[] = {
        {true, -1, {}, false, "set_lazy_explanation_threshold 0, set_fully_incremental"},
        {true, 3, {}, true,
         "set_deduction_level 3, set_lazy_explanation_threshold 0, set_proof_logging 1, "
         "set_fully_incremental"},
        {true, -1, {5}, false,
         "set_deduction_level 5, set_lazy_explanation_threshold 0, set_fully_incremental"},
        {false, 3, {}, true, "set_proof_logging 1, set_fully_incremental"},
    };
    for (const Case& c : cases) {
        MockScript script;
        script.deduces = c.deduces;
        script.proofs = true;
        ScopedMockFactory mock("euf", script);
        TheoryKit kit(1);
        kit.options.deduction = c.deduction;
        kit.options.deduction_per_solver = c.per_solver;
        kit.options.use_proof_logging = c.proof ? 1 : 0;
        kit.make_engine();
        kit.add({kit.atoms[0]});
        kit.engine->init_theory_solvers();
        MockTheorySolver& m = mock.last();
        std::string setup;
        for (const std::string& call : m.calls) {
            if (call.rfind("tell_atoms", 0) == 0) break;
            setup += (setup.empty() ? "" : ", ") + call;
        }
        EXPECT_EQ(setup, c.expected);
    }
}

TEST(TheorySetUp, ReuseRebuildAndDuplicateNames) {
    for (bool incremental : {true, false}) {
        MockScript script;
        script.incremental = incremental;
        ScopedMockFactory mock("euf", script);
        TheoryKit kit(3);
        kit.options.tsolver = {"euf", "euf"};
        SmtSolver& e = kit.make_engine();
        kit.add({kit.atoms[0], kit.atoms[1]});
        EXPECT_TRUE(e.solve());
        ASSERT_EQ(mock->alive.size(), 2u);
        MockTheorySolver* first = mock->alive[0];
        EXPECT_NE(mock->alive[0], mock->alive[1]);
        e.tsolver_stats[0].conflicts = 7;
        kit.add({kit.atoms[2]});
        EXPECT_TRUE(e.solve());
        ASSERT_EQ(mock->alive.size(), 2u);
        if (incremental) {
            EXPECT_EQ(mock->created, 2);
            EXPECT_EQ(mock->alive[0], first);
            EXPECT_EQ(e.tsolver_stats[0].conflicts, 7);
            EXPECT_EQ(first->told, (std::vector<Term*>{kit.atoms[0], kit.atoms[1], kit.atoms[2]}));
        } else {
            EXPECT_EQ(mock->created, 4);
            EXPECT_EQ(mock->destroyed, 2);
            EXPECT_EQ(e.tsolver_stats[0].conflicts, 0);
            // A replacement hears of every atom before it gets the trail.
            EXPECT_EQ(mock->alive[0]->told.size(), 3u);
            EXPECT_EQ(mock->alive[0]->untold, 0);
        }
        for (MockTheorySolver* m : mock->alive) EXPECT_EQ(m->calls.back(), "goto_backtrack_point 0");
    }
}

TEST(TheoryCalls, CompleteChecksForceDeductionZeroAndRestoreIt) {
    MockScript script;
    ScopedMockFactory mock("euf", script);
    TheoryKit kit(2);
    SmtSolver& e = kit.make_engine();
    kit.add({kit.atoms[0], kit.atoms[1]});
    EXPECT_TRUE(e.solve());
    MockTheorySolver& m = mock.last();
    const auto& c = m.calls;
    auto it = std::find(c.begin(), c.end(), "check complete");
    ASSERT_NE(it, c.end());
    EXPECT_EQ(*(it - 1), "set_deduction_level 0");
    EXPECT_EQ(*(it + 1), "set_deduction_level 0");  // the saved level of a plain solver
    EXPECT_EQ(m.complete_checks, 1);
    EXPECT_EQ(e.tsolver_stats[0].complete_calls, 1);
    EXPECT_TRUE(m.violations.empty());
}

TEST(TheoryCalls, EarlyPruningSkipsASolverThatTookNothing) {
    ScopedMockFactory mock("euf", MockScript());
    TheoryKit kit(3);
    mock->script.own = {kit.atoms[2]};  // never assigned
    SmtSolver& e = kit.make_engine();
    kit.add({kit.atoms[0]});
    kit.add({kit.neg(kit.atoms[1]), kit.atoms[0]});
    EXPECT_TRUE(e.solve());
    MockTheorySolver& m = mock.last();
    EXPECT_EQ(m.approx_checks, 0);
    EXPECT_EQ(m.complete_checks, 1);
}

TEST(TheoryCalls, EarlyPassStopsAtTheFirstSolverWithImplications) {
    // Solver 0 implies ~a1 from a0; solver 1 is only reached by complete checks.
    MockScript script;
    script.deduces = true;
    ScopedMockFactory mock("euf", script);
    TheoryKit kit(2);
    mock->script.nogoods = {{{kit.atoms[0], true}, {kit.atoms[1], true}}};
    kit.options.tsolver = {"euf", "euf"};
    SmtSolver& e = kit.make_engine();
    kit.add({kit.atoms[0]});
    kit.add({kit.atoms[1], kit.boolv("p")});
    EXPECT_TRUE(e.solve());
    ASSERT_EQ(mock->alive.size(), 2u);
    // In the first early pass solver 0 implied ~a1 and the pass ended:
    // solver 1 is asked only after solver 0's next hand-over.
    const auto& log = mock->log;
    auto implied = std::find(log.begin(), log.end(), "0 get_explanation");
    ASSERT_NE(implied, log.end());
    auto next0 = std::find_if(implied + 1, log.end(), [](const std::string& c) { return c[0] == '0'; });
    EXPECT_EQ(std::find_if(implied + 1, next0, [](const std::string& c) { return c[0] == '1'; }), next0);
    EXPECT_EQ(e.model[e.atom_to_var(kit.atoms[1])], l_False);
    EXPECT_EQ(e.tsolver_stats[0].implications, 1);
    EXPECT_EQ(e.tsolver_stats[0].explanations, 1);
}

TEST(TheoryConflicts, FlagsAreZeroAndConflictsAreLearnt) {
    MockScript script;
    ScopedMockFactory mock("euf", script);
    TheoryKit kit(3);
    // The negative first decisions on a0 and a1 meet the nogood.
    mock->script.nogoods = {{{kit.atoms[0], false}, {kit.atoms[1], false}}};
    SmtSolver& e = kit.make_engine();
    Problem p;
    p.atoms = kit.atoms;
    p.nogoods = mock->script.nogoods;
    p.clauses = {{kit.atoms[2], kit.atoms[0], kit.atoms[1]}};
    for (Term* t : kit.atoms) kit.var_of(t);
    for (auto& c : p.clauses) kit.add(c);
    e.add_preferred_for_branching(kit.atoms[0]);
    e.add_preferred_for_branching(kit.atoms[1]);
    EXPECT_TRUE(checked_solve(e, p, {}));
    MockTheorySolver& m = mock.last();
    EXPECT_GE(e.tsolver_stats[0].conflicts, 1);
    // The flags word is 0 whenever get_new_clauses is asked.
    ASSERT_FALSE(m.flags_on_entry.empty());
    for (uint32_t f : m.flags_on_entry) EXPECT_EQ(f, 0u);
    EXPECT_TRUE(m.violations.empty());
    for (int i : {0, 1}) {
        p.clauses.push_back({kit.neg(kit.atoms[i])});
        kit.add(p.clauses.back());
    }
    EXPECT_FALSE(checked_solve(e, p, {}));
}

TEST(TheoryConflicts, EmptyConflictSetIsAnInternalError) {
    class Empty : public MockTheorySolver {
    public:
        using MockTheorySolver::MockTheorySolver;
        bool check(bool) override { return false; }
        void get_conflict_set(std::vector<Lit>*) override {}
    };
    class EmptyFactory : public TheorySolverFactory {
    public:
        TheorySolver* operator()(SmtSolver& e) override { return new Empty(e, MockScript(), nullptr); }
    };
    auto r = run_in_child([] {
        delete the_theory_solver_manager().replace_factory("euf", new EmptyFactory);
        TheoryKit kit(1);
        kit.make_engine();
        kit.add({kit.atoms[0]});
        kit.engine->solve();
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "error : internal error: theory solver `mock' reported an empty conflict.\n");
}

TEST(TheoryConflicts, ConflictsOfCompleteChecksEndSearchRuns) {
    // Accepts every partial assignment and rejects every total one: each
    // conflict comes from a complete check.
    class TotalOnly : public MockTheorySolver {
    public:
        using MockTheorySolver::MockTheorySolver;
        bool check(bool approx) override { return approx || MockTheorySolver::check(false); }
    };
    class TotalOnlyFactory : public TheorySolverFactory {
    public:
        explicit TotalOnlyFactory(const MockScript& s) : script(s) {}
        TheorySolver* operator()(SmtSolver& e) override { return new TotalOnly(e, script, nullptr); }
        MockScript script;
    };
    TheoryKit kit(8);
    MockScript script;
    for (int m = 0; m < 256; m++) {
        Nogood n;
        for (int i = 0; i < 8; i++) n.push_back({kit.atoms[i], ((m >> i) & 1) != 0});
        script.nogoods.push_back(n);
    }
    TheorySolverFactory* previous = the_theory_solver_manager().replace_factory("euf", new TotalOnlyFactory(script));
    SmtSolver& e = kit.make_engine();
    for (Term* t : kit.atoms) kit.var_of(t);
    EXPECT_FALSE(e.solve());
    // Over 250 conflicts: the runs end at 100 and 250 (limits 100, 150,
    // 225), the third refutes.
    EXPECT_GT(e.num_conflicts, 250u);
    EXPECT_EQ(e.num_restarts, 3u);
    kit.engine.reset();
    delete the_theory_solver_manager().replace_factory("euf", previous);
}

// Lemmas delivered after the first consistent check, with each flag.
struct LemmaRun {
    std::unique_ptr<ScopedMockFactory> mock;  // outlives the engine's solvers
    TheoryKit kit{2};
    SmtSolver* e = nullptr;
    Term* fresh = nullptr;
    void run(TheorySolver::NewClausesFlags flags, int solvers = 1, bool ghost = false) {
        MockScript script;
        mock.reset(new ScopedMockFactory("euf", script));
        kit.options.tsolver.assign(solvers, "euf");
        kit.options.ghost_filter = ghost;
        e = &kit.make_engine();
        fresh = kit.f.make_leq(kit.intv("fresh"), kit.num("9"));
        kit.add({kit.atoms[0], kit.atoms[1]});
        (*mock)->on_create = [this, flags](MockTheorySolver& m) {
            if (!m.pending_clauses.empty() || (*mock)->created > 1) return;
            MockTheorySolver::ClauseBatch b;
            b.clauses = {{kit.neg(kit.atoms[0]), fresh}, {kit.neg(kit.atoms[1]), kit.atoms[0]}};
            b.flags = flags;
            m.pending_clauses.push_back(b);
        };
        EXPECT_TRUE(e->solve());
    }
    Clause* lemma_with(Term* atom) {
        const int v = e->atom_to_var(atom);
        for (Clause* c : e->theory_clauses)
            for (int i = 0; i < c->size(); i++)
                if (var((*c)[i]) == v) return c;
        return nullptr;
    }
};

TEST(TheoryLemmas, PermanentBit) {
    for (bool permanent : {false, true}) {
        LemmaRun run;
        run.run(permanent ? TheorySolver::NEWCL_PERMANENT : TheorySolver::NewClausesFlags(0), 1,
                true);
        Clause* c = run.lemma_with(run.fresh);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->theory());
        EXPECT_EQ(c->learnt(), !permanent);
        EXPECT_EQ(run.e->num_tlemmas_total, 2);
        EXPECT_EQ(run.e->num_tlemmas_permanent, permanent ? 2 : 0);
        // Permanent lemmas are told to the ghost filter (one reference per literal).
        EXPECT_EQ(c->ref_count, permanent ? 3 : 1);
        // The model satisfies the lemmas.
        const Lit a0 = Lit(run.e->atom_to_var(run.kit.atoms[0]));
        const Lit fr = Lit(run.e->atom_to_var(run.fresh));
        EXPECT_TRUE(run.e->model[var(a0)] == l_False || run.e->model[var(fr)] == l_True);
    }
}

TEST(TheoryLemmas, DecisionAtomsBit) {
    for (bool decide : {false, true}) {
        LemmaRun run;
        run.run(decide ? TheorySolver::NEWCL_DECISION_ATOMS : TheorySolver::NewClausesFlags(0));
        EXPECT_EQ(run.e->is_decision[run.e->atom_to_var(run.fresh)] != 0, decide);
    }
}

// A branch lemma over atoms the engine knows but never decides (halves of
// interface equalities before splitting) would stay open under every total
// assignment: with the decision bit its atoms are decided.
TEST(TheoryLemmas, DecisionAtomsBitDecidesKnownUndecidedAtoms) {
    for (int dual : {0, 1}) {
        SCOPED_TRACE(dual);
        ScopedMockFactory mock("euf", MockScript());
        TheoryKit kit(3);
        kit.options.dual_rail = dual;
        SmtSolver& e = kit.make_engine();
        kit.add({kit.atoms[0]});
        for (int i : {1, 2}) {
            int v = -1;
            e.add_atom(kit.atoms[i], &v);
            e.setDecisionVar(v, false);
            if (dual) e.setDecisionVar(v + 1, false);
        }
        mock->on_create = [&](MockTheorySolver& m) {
            MockTheorySolver::ClauseBatch b;
            b.clauses = {{kit.atoms[1], kit.atoms[2]}};
            b.flags = TheorySolver::NewClausesFlags(TheorySolver::NEWCL_DECISION_ATOMS |
                                                    TheorySolver::NEWCL_PERMANENT);
            m.pending_clauses.push_back(b);
        };
        ASSERT_TRUE(e.solve());
        std::vector<Term*> model;
        e.get_bool_model(model);
        EXPECT_TRUE(contains(model, kit.atoms[1]) || contains(model, kit.atoms[2]));
        EXPECT_TRUE(mock.last().violations.empty());
    }
}

TEST(TheoryLemmas, TellAllBit) {
    for (bool all : {false, true}) {
        LemmaRun run;
        run.run(all ? TheorySolver::NEWCL_TELL_ALL : TheorySolver::NewClausesFlags(0), 2);
        auto& alive = (*run.mock)->alive;
        ASSERT_EQ(alive.size(), 2u);
        const bool told0 = contains(alive[0]->told, run.fresh);
        const bool told1 = contains(alive[1]->told, run.fresh);
        EXPECT_TRUE(told0);
        EXPECT_EQ(told1, all);
        // The producer hears of the new atoms even when there are none.
        EXPECT_TRUE(contains(alive[0]->calls, "tell_atoms 1")) << alive[0]->call_line();
        for (MockTheorySolver* m : alive) EXPECT_TRUE(m->violations.empty());
        // Without the bit the other solver sees literals of an atom it
        // never heard of (and must ignore them).
        EXPECT_EQ(alive[0]->untold, 0);
        EXPECT_EQ(alive[1]->untold > 0, !all);
    }
}

TEST(TheoryLemmas, UnitAndFalseLemmasActAtOnce) {
    // After the first consistent check the mock hands (~a0) and (~a1 | ~a0).
    MockScript script;
    ScopedMockFactory mock("euf", script);
    TheoryKit kit(2);
    SmtSolver& e = kit.make_engine();
    kit.add({kit.atoms[0], kit.atoms[1]});
    mock->on_create = [&](MockTheorySolver& m) {
        MockTheorySolver::ClauseBatch b;
        b.clauses = {{kit.neg(kit.atoms[0])}, {kit.neg(kit.atoms[1]), kit.neg(kit.atoms[0])}};
        b.flags = TheorySolver::NEWCL_PERMANENT;
        m.pending_clauses.push_back(b);
    };
    ASSERT_TRUE(e.solve());
    EXPECT_EQ(e.model[e.atom_to_var(kit.atoms[0])], l_False);
    EXPECT_EQ(e.model[e.atom_to_var(kit.atoms[1])], l_True);
    // The one-literal lemma became a level-0 fact.
    EXPECT_EQ(e.value(Lit(e.atom_to_var(kit.atoms[0]), true)), l_True);
    EXPECT_EQ(e.level(e.atom_to_var(kit.atoms[0])), 0);
    std::vector<Term*> lemmas;
    EXPECT_EQ(e.get_theory_lemmas(&lemmas), 2);
    EXPECT_TRUE(mock.last().violations.empty());
}

// A solver may hand its lemmas over with a conflict and never give them
// again (an integer solver records a disequality as split when it makes the
// split). The engine learns them on every conflict path: here they make the
// problem unsatisfiable, which it is not without them. The first decision
// (a0 true) meets the conflict; the mixed path is off, so the conflict takes
// the plain path (two literals of its level) or the one of a single literal.
TEST(TheoryLemmas, LemmasHandedOverWithAConflictAreKept) {
    struct Case {
        bool single;  // a conflict of one literal, else of a0 and the a3 it implies
        int proof;
    } cases[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.single) + " " + std::to_string(k.proof));
        TheoryKit kit(4);
        const auto& a = kit.atoms;
        MockScript script;
        script.nogoods = {k.single ? Nogood{{a[0], true}} : Nogood{{a[0], true}, {a[3], true}}};
        ScopedMockFactory mock("euf", script);
        kit.options.mixed_cs = false;
        kit.options.use_proof_logging = k.proof;
        SmtSolver& e = kit.make_engine();
        kit.add({a[0], a[1]});
        if (!k.single) kit.add({kit.neg(a[0]), a[3]});
        e.add_preferred_for_branching(a[0]);
        e.user_polarity[e.atom_to_var(a[0])] = 0;
        mock->on_create = [&](MockTheorySolver& m) {
            MockTheorySolver::ClauseBatch b;
            b.clauses = {{kit.neg(a[1]), a[2]}, {kit.neg(a[1]), kit.neg(a[2])}};
            b.flags = TheorySolver::NEWCL_PERMANENT;
            m.pending_clauses.push_back(b);
        };
        EXPECT_FALSE(e.solve());
        EXPECT_TRUE(mock.last().pending_clauses.empty());
        EXPECT_TRUE(mock.last().violations.empty());
    }
}

TEST(TheoryImplications, LazyExplanationsInConflictAnalysis) {
    // Deciding a0 true makes the lazy solver imply a1, a2 and ~a3 (the
    // chain a0 -> a1 -> a2 -> ~a3); Boolean propagation then fails through
    // ~a3, so analysis needs the explanations of ~a3 and a2 and a1.
    for (int mode : {0, 1}) {
        MockScript script;
        script.deduces = true;
        script.eager = false;
        ScopedMockFactory mock("euf", script);
        TheoryKit kit(5);
        kit.options.use_proof_logging = mode;
        const auto& a = kit.atoms;
        mock->script.nogoods = {{{a[0], true}, {a[1], false}}, {{a[1], true}, {a[2], false}},
                                {{a[2], true}, {a[3], true}}};
        SmtSolver& e = kit.make_engine();
        PolarityMap pol;
        pol[a[0]] = NEG;  // decided positively
        e.polarity_map = &pol;
        Problem p;
        p.atoms = a;
        p.nogoods = mock->script.nogoods;
        p.clauses = {{a[3], a[4]}, {kit.neg(a[0]), kit.neg(a[4]), a[3]}};
        for (Term* t : a) kit.var_of(t);
        for (auto& c : p.clauses) kit.add(c);
        e.add_preferred_for_branching(a[0]);
        EXPECT_TRUE(checked_solve(e, p, {}));
        MockTheorySolver& m = mock.last();
        EXPECT_TRUE(m.violations.empty()) << m.violations.front();
        EXPECT_TRUE(contains(m.calls, "get_explanation forced")) << m.call_line();
        EXPECT_EQ(e.tsolver_stats[0].explanations, 3);
        EXPECT_EQ(e.value(Lit(e.atom_to_var(a[0]), true)), l_True);  // learnt at level 0
        // Unsatisfiable under a0: the refutation rests on explained theory
        // clauses (checked leaf by leaf in proof mode); the assumption
        // conflict names a0 alone.
        EXPECT_FALSE(checked_solve(e, p, {a[0]}));
        EXPECT_EQ(e.conflict.size(), 1);
        p.clauses.push_back({a[0]});
        kit.add(p.clauses.back());
        EXPECT_FALSE(checked_solve(e, p, {}));
        EXPECT_TRUE(m.violations.empty());
    }
}

TEST(TheoryIncomplete, EngineIsBackAtLevelZeroAndTheNextSolveWorks) {
    MockScript script;
    script.incomplete_at = 0;
    ScopedMockFactory mock("euf", script);
    TheoryKit kit(3);
    mock->script.nogoods = {{{kit.atoms[0], true}, {kit.atoms[1], true}}};
    SmtSolver& e = kit.make_engine();
    Problem p;
    p.atoms = kit.atoms;
    p.nogoods = mock->script.nogoods;
    p.clauses = {{kit.atoms[0]}, {kit.atoms[1], kit.atoms[2]}};
    for (auto& c : p.clauses) kit.add(c);
    EXPECT_THROW(e.solve(), TheorySolver::ExceptionIncomplete);
    EXPECT_EQ(e.decisionLevel(), 0);
    MockTheorySolver& m = mock.last();
    EXPECT_TRUE(m.marks.empty());
    EXPECT_EQ(m.calls.back(), "goto_backtrack_point 0");
    EXPECT_TRUE(e.pending_implications.empty());
    EXPECT_TRUE(checked_solve(e, p, {}));
    EXPECT_FALSE(checked_solve(e, p, {kit.neg(kit.atoms[2])}));
    EXPECT_TRUE(m.violations.empty());
}

TEST(TheoryFilters, PureLiteralFilterAndDualRail) {
    {
        ScopedMockFactory mock("euf", MockScript());
        TheoryKit kit(2);
        kit.options.pure_literal_filter = true;
        SmtSolver& e = kit.make_engine();
        PolarityMap pol;
        pol[kit.atoms[0]] = NEG;
        pol[kit.atoms[1]] = POS;
        e.polarity_map = &pol;
        kit.add({kit.atoms[0]});
        kit.add({kit.neg(kit.atoms[1])});
        EXPECT_TRUE(e.solve());
        // a0 true occurs only negatively, a1 false only positively: neither given.
        EXPECT_TRUE(mock.last().asserted.empty());
        std::vector<Term*> model;
        e.get_bool_model(model);
        EXPECT_TRUE(model.empty());
    }
    {
        ScopedMockFactory mock("euf", MockScript());
        TheoryKit kit(2);
        kit.options.dual_rail = 1;
        SmtSolver& e = kit.make_engine();
        Problem p;
        p.atoms = kit.atoms;
        p.clauses = {{kit.atoms[0]}, {kit.neg(kit.atoms[1])}};
        for (auto& c : p.clauses) kit.add(c);
        EXPECT_TRUE(e.solve());
        // Only true rails reach the solver, as atom literals.
        MockTheorySolver& m = mock.last();
        const int v0 = e.atom_to_var(kit.atoms[0]), v1 = e.atom_to_var(kit.atoms[1]);
        EXPECT_EQ(m.asserted, (std::vector<Lit>{Lit(v0), Lit(v1, true)}));
        EXPECT_TRUE(m.violations.empty());
        std::vector<Term*> model;
        e.get_bool_model(model);
        EXPECT_EQ(model, (std::vector<Term*>{kit.atoms[0], kit.neg(kit.atoms[1])}));
    }
}

TEST(TheoryModels, ValuesFromTheLastSolverAndBooleanModel) {
    ScopedMockFactory mock("euf", MockScript());
    TheoryKit kit(1);
    kit.options.tsolver = {"euf", "euf"};
    kit.options.print_model = true;
    SmtSolver& e = kit.make_engine();
    Term* x = kit.f.make_variable("x0");
    kit.add({kit.atoms[0]});
    ASSERT_TRUE(e.solve());
    mock->alive[0]->model[x] = kit.num("1");
    EXPECT_EQ(e.get_model_value(x), kit.num("1"));
    mock->alive[1]->model[x] = kit.num("2");
    EXPECT_EQ(e.get_model_value(x), kit.num("2"));
    EXPECT_EQ(e.get_model_value(kit.atoms[0]), kit.f.make_true());
    EXPECT_EQ(e.get_model_value(kit.intv("nothing")), nullptr);
    for (MockTheorySolver* m : mock->alive) EXPECT_TRUE(contains(m->calls, "build_model"));
    kit.options.print_model = false;
    EXPECT_EQ(e.get_model_value(kit.atoms[0]), nullptr);
}

// A theory atom the pure-literal filter kept from the solvers may contradict
// their classes (p(a) true beside a false p(b) with a = b): it has no value
// of its own. Atoms the solvers were given and Boolean variables keep theirs.
TEST(TheoryModels, AtomsKeptFromTheSolversHaveNoValue) {
    ScopedMockFactory mock("euf", MockScript());
    TheoryKit kit(3);
    kit.options.pure_literal_filter = true;
    kit.options.print_model = true;
    SmtSolver& e = kit.make_engine();
    Term* b = kit.boolv("b");
    PolarityMap pol;
    pol[kit.atoms[0]] = NEG;
    pol[kit.atoms[1]] = POS;
    pol[kit.atoms[2]] = NEG;
    pol[b] = NEG;
    e.polarity_map = &pol;
    kit.add({kit.atoms[0]});
    kit.add({kit.neg(kit.atoms[1])});
    kit.add({kit.neg(kit.atoms[2])});
    kit.add({b});
    ASSERT_TRUE(e.solve());
    EXPECT_EQ(mock.last().asserted, (std::vector<Lit>{Lit(e.atom_to_var(kit.atoms[2]), true)}));
    EXPECT_EQ(e.get_model_value(kit.atoms[0]), nullptr);
    EXPECT_EQ(e.get_model_value(kit.atoms[1]), nullptr);
    EXPECT_EQ(e.get_model_value(kit.atoms[2]), kit.f.make_false());
    EXPECT_EQ(e.get_model_value(b), kit.f.make_true());
}

TEST(TheoryStats, ReportLines) {
    ScopedMockFactory mock("euf", MockScript());
    TheoryKit kit(1);
    SmtSolver& e = kit.make_engine();
    std::ostringstream before;
    e.print_stats(before);
    EXPECT_EQ(before.str(),
              "DPLL Engine Statistics:\nAtoms: 0 (0 bool, 0 theory, 0 cnf) \nClauses: 0\n"
              "Avg clause length: -1\nRestarts: 0\nDecisions: 0\nAll propagations: 0\n"
              "All conflicts: 0\n\nTheory Solvers Statistics:");
    kit.add({kit.atoms[0], kit.boolv("p")});
    ASSERT_TRUE(e.solve());
    std::ostringstream after;
    e.print_stats(after);
    EXPECT_NE(after.str().find("Atoms: 2 (1 bool, 1 theory, 0 cnf) \n"), std::string::npos);
    EXPECT_NE(after.str().find("\nTheory solver #0 (euf):\nCalls: "), std::string::npos);
    EXPECT_NE(after.str().find("Avg conflict size: 0\n"), std::string::npos);
}

TEST(TheoryProofs, TheoryLeavesAndPrinting) {
    MockScript script;
    script.proofs = true;
    ScopedMockFactory mock("euf", script);
    TheoryKit kit(2);
    kit.options.use_proof_logging = 1;
    mock->script.nogoods = {{{kit.atoms[0], true}, {kit.atoms[1], true}}};
    SmtSolver& e = kit.make_engine();
    Problem p;
    p.atoms = kit.atoms;
    p.nogoods = mock->script.nogoods;
    p.clauses = {{kit.atoms[0]}, {kit.atoms[1], kit.boolv("q")}, {kit.atoms[1], kit.neg(kit.boolv("q"))}};
    p.atoms.push_back(kit.boolv("q"));
    for (auto& c : p.clauses) kit.add(c);
    EXPECT_FALSE(checked_solve(e, p, {}));
    ASSERT_NE(e.unsat_proof, nullptr);
    std::ostringstream out;
    e.print_proof(out);
    EXPECT_NE(out.str().find("(CONTRA: (!(x0 <= 0) | !(x1 <= 1))"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("(HYP: ((x0 <= 0)))"), std::string::npos) << out.str();
    MockTheorySolver& m = mock.last();
    EXPECT_TRUE(contains(m.calls, "begin_print_proof"));
    EXPECT_EQ(m.calls.back(), "end_print_proof");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
