// The incremental theory-check solver: registration, assumptions and their
// undoing, implied literals, reasons, consistency checks and solves, in both
// modes (with and without backjumping); the examples of its behaviour, the
// undo of an assumption whose atom was fixed earlier, incomplete checks, and
// random assume/undo/check/solve sequences against brute force with a mock
// theory of nogoods (also with the ghost filter and enumerations whose
// blocking clauses stay).
#include "engine/tcc_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "engine_kit.h"
#include "engine_oracle.h"
#include "support/mock_theory_solver.h"
#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::MockScript;
using test::Nogood;
using test::Problem;
using test::ScopedMockFactory;

struct TccFixture : ::testing::Test, test::EngineKit {
    std::unique_ptr<TccSolver> tcc;

    TccSolver& make(bool backjumping = true) {
        if (options.tsolver.empty()) options.tsolver = {"euf"};
        tcc.reset();
        tcc = std::make_unique<TccSolver>(options, &f, backjumping);
        return *tcc;
    }
    void clause(std::vector<Term*> c) { ASSERT_TRUE(tcc->add_clause(c)); }
    std::vector<Term*> implied() {
        std::vector<Term*> out;
        tcc->get_implied(&out);
        return out;
    }
    // Every frame still undone agrees with the trail.
    void frames_hold() {
        if (tcc->to_undo != nullptr) return;
        for (const auto& fr : tcc->assumptions_stack) {
            if (fr.atom->is_boolean_constant()) continue;
            const lbool v = tcc->get_value(fr.atom);
            EXPECT_TRUE(v != l_Undef && (v == l_True) != fr.negated()) << "assumption off the trail: " << fr.atom;
        }
    }
};

// ---- registration ---------------------------------------------------------------------------

TEST_F(TccFixture, RegistrationOnceAndOnlyAtoms) {
    Term *p = boolv("p"), *x = intv("x"), *y = intv("y");
    TccSolver& t = make();
    EXPECT_TRUE(t.add_constraint(f.make_true()));
    EXPECT_FALSE(t.add_constraint(x));
    EXPECT_TRUE(t.add_constraint(p));
    const int vars = t.nVars();
    EXPECT_FALSE(t.is_decision[t.atom_to_var(p)]);
    t.assume(p, false);
    EXPECT_FALSE(t.init_pending);
    EXPECT_TRUE(t.add_constraint(p));
    EXPECT_EQ(t.nVars(), vars);
    EXPECT_FALSE(t.init_pending);
    EXPECT_TRUE(t.add_constraint(f.make_equal(x, y)));
    EXPECT_TRUE(t.init_pending);
    std::vector<Term*> bad{p, f.make_plus(x, y)};
    EXPECT_FALSE(t.add_clause(bad));
}

TEST_F(TccFixture, SplitEqualityHalvesAreDecidedOnlyWhileAssumed) {
    options.split_eq = true;
    Term *x = intv("x"), *y = intv("y");
    Term* eq = f.make_equal(x, y);
    TccSolver& t = make();
    ASSERT_TRUE(t.add_constraint(eq));
    Term* le = f.make_leq(x, y);
    Term* ge = f.make_leq(y, x);
    ASSERT_GE(t.find_atom_var(le), 0);
    ASSERT_GE(t.find_atom_var(ge), 0);
    auto decided = [&](Term* a) { return t.is_decision[t.atom_to_var(a)] != 0; };
    EXPECT_FALSE(decided(le) || decided(ge) || decided(eq));
    t.assume(eq, false);
    EXPECT_TRUE(decided(le) && decided(ge));
    t.undo(eq);
    EXPECT_FALSE(decided(le) || decided(ge));
}

// ---- assumptions and undo ------------------------------------------------------------------

TEST_F(TccFixture, AssumptionsImpliedLiteralsAndUndo) {
    Term *p = boolv("p"), *q = boolv("q"), *r = boolv("r"), *s = boolv("s");
    TccSolver& t = make();
    clause({neg(p), q});
    clause({neg(q), neg(r)});
    t.add_constraint(s);
    t.assume(p, false);
    EXPECT_EQ(t.decisionLevel(), 1);
    EXPECT_EQ(implied(), (std::vector<Term*>{q, neg(r)}));
    EXPECT_TRUE(implied().empty());
    // q is true already: an empty level, nothing implied.
    t.assume(q, false);
    EXPECT_EQ(t.decisionLevel(), 2);
    EXPECT_EQ(t.has_implied(), 0);
    // r is false already: the atom to undo; later assumptions only recorded.
    t.assume(r, false);
    EXPECT_EQ(t.to_undo, r);
    t.assume(s, false);
    EXPECT_EQ(t.get_value(s), l_Undef);
    Term* out = nullptr;
    EXPECT_FALSE(t.is_consistent(true, &out));
    EXPECT_EQ(out, r);
    EXPECT_FALSE(t.solve(&out));
    EXPECT_EQ(out, r);
    t.undo(r);
    EXPECT_EQ(t.to_undo, nullptr);
    EXPECT_EQ(t.assumptions_stack.size(), 2u);
    // r was fixed at level 1: undoing it went below that level, and p is
    // back on the trail (q, implied by it, needs no level of its own).
    frames_hold();
    const int before = t.decisionLevel();
    EXPECT_EQ(before, 1);
    t.assume(s, true);
    EXPECT_EQ(t.decisionLevel(), before + 1);
    // Undoing the topmost goes below its own level; a middle one pops the rest.
    t.undo(s);
    EXPECT_EQ(t.decisionLevel(), before);
    t.undo(p);
    EXPECT_TRUE(t.assumptions_stack.empty());
    EXPECT_EQ(t.decisionLevel(), 0);
    EXPECT_EQ(t.get_value(q), l_Undef);
}

TEST_F(TccFixture, Constants) {
    Term* p = boolv("p");
    TccSolver& t = make();
    t.add_constraint(p);
    t.assume(f.make_true(), false);
    EXPECT_EQ(t.to_undo, nullptr);
    EXPECT_EQ(t.decisionLevel(), 0);
    t.assume(f.make_true(), true);
    EXPECT_EQ(t.to_undo, f.make_true());
    t.undo(f.make_true());
    EXPECT_EQ(t.to_undo, nullptr);
    EXPECT_EQ(t.get_value(f.make_false()), l_False);
    EXPECT_EQ(t.get_reason(f.make_true()), nullptr);
}

TEST_F(TccFixture, ReasonIsTheLatestAssumptionItFollowsFrom) {
    Term *p = boolv("p"), *q = boolv("q"), *r = boolv("r"), *u = boolv("u");
    TccSolver& t = make();
    clause({neg(p), neg(q), r});
    t.add_constraint(u);
    t.assume(p, false);
    t.assume(u, false);
    t.assume(q, false);
    // r is implied at q's level: on a tie r's own atom wins.
    EXPECT_EQ(t.get_reason(r), r);
    EXPECT_EQ(t.get_reason(p), p);
    EXPECT_EQ(t.get_reason(u), u);
    EXPECT_EQ(t.get_reason(boolv("free")), nullptr);
}

// An assumption whose atom was already true carries the level that fixed it;
// undoing it must not leave the assumption that fixed it off the trail.
TEST_F(TccFixture, UndoingAnAlreadyFixedAssumptionKeepsTheEarlierOnes) {
    Term *a = boolv("a"), *b = boolv("b"), *c = boolv("c"), *d = boolv("d");
    for (bool backjumping : {true, false}) {
        TccSolver& t = make(backjumping);
        clause({neg(b), c});
        t.add_constraint(a);
        t.add_constraint(d);
        t.assume(a, false);
        t.assume(b, false);
        t.assume(c, false);  // true since b: an empty level, frame level 2
        t.assume(d, false);
        t.undo(c);
        EXPECT_EQ(t.assumptions_stack.size(), 2u);
        frames_hold();
        EXPECT_EQ(t.get_value(c), l_True);
        Term* out = nullptr;
        EXPECT_TRUE(t.is_consistent(false, &out));
        EXPECT_TRUE(t.solve(&out));
        frames_hold();
    }
}

// ---- checks ------------------------------------------------------------------------------------

struct EufTcc : TccFixture {
    Term *x = intv("x"), *y = intv("y"), *z = intv("z"), *w = intv("w");
    Term *xy = f.make_equal(x, y), *yz = f.make_equal(y, z), *xz = f.make_equal(x, z), *zw = f.make_equal(z, w);
    Term* e = boolv("e");
    void SetUp() override {}
    TccSolver& setup(bool backjumping) {
        TccSolver& t = make(backjumping);
        for (Term* a : {xy, yz, xz, zw, e}) t.add_constraint(a);
        return t;
    }
};

TEST_F(EufTcc, ApproximateAndCompleteChecks) {
    TccSolver& t = setup(true);
    t.assume(xy, false);
    t.assume(yz, false);
    const uint64_t decisions = t.num_decisions;
    Term* out = nullptr;
    EXPECT_TRUE(t.is_consistent(true, &out));
    EXPECT_EQ(t.num_decisions, decisions);
    for (Term* a : {xz, zw, e}) t.assume(a, a == zw);
    const int level = t.decisionLevel();
    EXPECT_TRUE(t.is_consistent(false, &out));
    EXPECT_EQ(t.decisionLevel(), level);
}

TEST_F(EufTcc, ConflictsNameTheAssumptionToUndo) {
    for (bool backjumping : {true, false}) {
        TccSolver& t = setup(backjumping);
        t.assume(xy, false);
        t.assume(zw, false);
        t.assume(yz, false);
        t.assume(xz, true);
        Term* out = nullptr;
        EXPECT_FALSE(t.is_consistent(true, &out)) << backjumping;
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out, zw);
        // Asked again before undoing: the same answer at once.
        Term* again = nullptr;
        EXPECT_FALSE(t.is_consistent(false, &again));
        EXPECT_EQ(again, out);
        t.undo(out);
        frames_hold();
        EXPECT_TRUE(t.is_consistent(false, &out)) << backjumping;
    }
}

TEST_F(EufTcc, TheoryConflictAtLevelZeroNamesTheFirstAssumption) {
    TccSolver& t = setup(true);
    clause({xy});
    clause({yz});
    clause({neg(xz)});
    t.assume(e, false);
    t.assume(zw, false);
    Term* out = nullptr;
    EXPECT_FALSE(t.is_consistent(true, &out));
    EXPECT_EQ(out, e);
}

TEST_F(EufTcc, UnsatisfiableSolveWithBackjumpingNamesTheDeepestAssumption) {
    TccSolver& t = setup(true);
    t.assume(xy, false);
    t.assume(zw, false);
    t.assume(yz, false);
    t.assume(xz, true);
    t.assume(e, false);
    Term* out = nullptr;
    ASSERT_FALSE(t.solve(&out));
    EXPECT_EQ(out, xz);
    ASSERT_EQ(t.assumptions_stack.size(), 5u);
    EXPECT_EQ(t.assumptions_stack.back().atom, e);
    EXPECT_EQ(t.assumptions_stack.back().level(), -1);
    EXPECT_GE(t.assumptions_stack[3].level(), 0);
    t.undo(xz);
    EXPECT_EQ(t.assumptions_stack.size(), 3u);
    frames_hold();
    EXPECT_TRUE(t.solve(&out));
    frames_hold();
}

TEST_F(TccFixture, UnsatisfiableSolveWithoutBackjumpingNamesTheLastAssumption) {
    // Unsatisfiable under p and q together only through branching on r and s.
    Term *p = boolv("p"), *q = boolv("q"), *r = boolv("r"), *s = boolv("s"), *e = boolv("e");
    TccSolver& t = make(false);
    for (bool rs : {false, true})
        for (bool ss : {false, true}) clause({neg(p), neg(q), rs ? r : neg(r), ss ? s : neg(s)});
    t.add_constraint(e);
    t.assume(p, false);
    t.assume(q, false);
    t.assume(e, false);
    Term* out = nullptr;
    EXPECT_TRUE(t.is_consistent(true, &out));
    ASSERT_FALSE(t.solve(&out));
    EXPECT_EQ(out, e);
    EXPECT_TRUE(t.learnt_clauses.size() == 0);
    t.undo(e);
    EXPECT_FALSE(t.solve(&out));
    EXPECT_EQ(out, q);
    t.undo(q);
    EXPECT_TRUE(t.solve(&out));
    frames_hold();
}

// A solve that learns a fact contradicting an earlier assumption names that
// one, not the last: naming the last would leave the contradiction unseen.
TEST_F(TccFixture, UnsatisfiableSolveNamesAnAssumptionALearntFactContradicts) {
    Term *p = boolv("p"), *r = boolv("r"), *s = boolv("s"), *e = boolv("e");
    TccSolver& t = make(false);
    for (bool rs : {false, true})
        for (bool ss : {false, true}) clause({neg(p), rs ? r : neg(r), ss ? s : neg(s)});
    t.add_constraint(e);
    t.assume(p, false);
    t.assume(e, false);
    Term* out = nullptr;
    ASSERT_FALSE(t.solve(&out));
    EXPECT_EQ(out, p);
    t.undo(p);
    EXPECT_TRUE(t.solve(&out));
}

// Theory implications at level 0 that falsify a clause: the clauses and the
// theory are unsatisfiable for good, so every later check and solve says so.
TEST_F(TccFixture, ConflictWithoutAssumptionsStaysForGood) {
    DataType integer(SimpleDataType::TYPE_INTEGER, 0);
    std::vector<Term*> x;
    for (int i = 0; i < 2; i++) {
        const std::string n = "x" + std::to_string(i);
        f.declare_variable(n, integer);
        x.push_back(f.make_leq(f.make_variable(n), f.make_number(std::to_string(i))));
    }
    for (bool backjumping : {false, true}) {
        SCOPED_TRACE(backjumping ? "backjumping" : "scanning");
        MockScript script;
        script.deduces = true;
        script.eager = false;
        // x0 is false; then x1 is false; the clause wants one of them.
        script.nogoods = {{{x[0], true}}, {{x[0], false}, {x[1], true}}};
        ScopedMockFactory mock("dl", script);
        options.tsolver = {"dl"};
        TccSolver& t = make(backjumping);
        ASSERT_TRUE(t.add_constraint(x[0]));
        ASSERT_TRUE(t.add_constraint(x[1]));
        clause({x[0], x[1]});
        Term* out = nullptr;
        // Once a check has found the conflict, every later one reports it.
        bool found = false;
        for (bool approximate : {false, true, false, true}) {
            const bool consistent = t.is_consistent(approximate, &out);
            if (found) {
                EXPECT_FALSE(consistent) << "approximate " << approximate;
            }
            found = found || !consistent;
            if (!consistent) {
                EXPECT_EQ(out, nullptr);
            }
        }
        EXPECT_TRUE(found);
        EXPECT_FALSE(t.solve(&out));
        EXPECT_FALSE(t.is_consistent(false, &out));
        tcc.reset();
    }
}

TEST_F(EufTcc, UnsatisfiableSolveNamesAContradictedAssumption) {
    // The theory clause learnt by the solve makes x = z true again when the
    // frames are put back: that assumption is named.
    TccSolver& t = setup(false);
    t.assume(xy, false);
    t.assume(yz, false);
    t.assume(xz, true);
    t.assume(e, false);
    Term* out = nullptr;
    ASSERT_FALSE(t.solve(&out));
    EXPECT_EQ(out, xz);
    t.undo(xz);
    frames_hold();
    EXPECT_TRUE(t.solve(&out));
    frames_hold();
}

TEST_F(EufTcc, NothingToNameOnAnEmptyStack) {
    TccSolver& t = setup(true);
    EXPECT_EQ(t.get_assumption_to_undo(), nullptr);
    Term* out = e;
    EXPECT_TRUE(t.is_consistent(false, &out));
    t.undo(xy);  // not assumed: nothing happens
    EXPECT_EQ(t.decisionLevel(), 0);
    clause({xy});
    clause({yz});
    clause({neg(xz)});
    EXPECT_FALSE(t.solve(&out));
    EXPECT_EQ(out, nullptr);
}

TEST_F(TccFixture, IncompleteCheckLeavesTheAssumptionsLevel) {
    MockScript script;
    script.incomplete_at = 0;
    ScopedMockFactory mock("dl", script);
    options.tsolver = {"dl"};
    Term *x = intv("x"), *y = intv("y");
    Term *a = f.make_leq(x, f.make_number("1")), *b = f.make_leq(y, f.make_number("2"));
    TccSolver& t = make();
    t.add_constraint(a);
    t.add_constraint(b);
    t.assume(a, false);
    t.assume(b, true);
    Term* out = nullptr;
    EXPECT_THROW(t.is_consistent(false, &out), TheorySolver::ExceptionIncomplete);
    EXPECT_EQ(t.decisionLevel(), 2);
    frames_hold();
    EXPECT_TRUE(t.is_consistent(false, &out));
    t.undo(b);
    EXPECT_TRUE(t.solve(&out));
    EXPECT_TRUE(mock.last().violations.empty()) << mock.last().violations[0];
}

// Without incremental theory solvers every set-up makes them anew; one made
// above level 0 must drop what it was handed when the engine backtracks
// below that level (here x > 2 after it was undone).
TEST_F(TccFixture, TheorySolverMadeAboveLevelZeroBacktracksWithTheEngine) {
    options.tsolver = {"la"};
    options.incr_tsolvers = false;
    Term* x = realv("x");
    Term *ge1 = f.make_leq(num("1"), x), *le2 = f.make_leq(x, num("2"));
    for (bool backjumping : {false, true}) {
        SCOPED_TRACE(backjumping ? "backjumping" : "scanning");
        TccSolver& t = make(backjumping);
        ASSERT_TRUE(t.add_constraint(ge1));
        t.assume(ge1, true);  // x < 1
        ASSERT_TRUE(t.add_constraint(le2));
        t.assume(le2, true);  // x > 2: the solver is made anew at level 1
        Term* out = nullptr;
        ASSERT_FALSE(t.is_consistent(true, &out));
        ASSERT_NE(out, nullptr);
        t.undo(out);
        frames_hold();
        EXPECT_TRUE(t.is_consistent(true, &out));
        EXPECT_TRUE(t.is_consistent(false, &out));
        EXPECT_TRUE(t.solve(&out));
        tcc.reset();
    }
}

// ---- random sequences against brute force --------------------------------------------------------

struct RandomCase {
    bool backjumping;
    bool deduces;
    bool eager;
    // Option ghost_filter, and enumerations among the steps.
    bool ghost = false;
};

// The cubes of an enumeration.
struct CubeLog : AllSatModelFoundHook {
    std::vector<std::vector<Term*>> cubes;
    void operator()(const std::vector<Term*>& model) override { cubes.push_back(model); }
};

class TccRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(TccRandom, SequencesAgreeWithBruteForce) {
    const RandomCase cfg = GetParam();
    const uint32_t seed = 777 + cfg.backjumping * 3 + cfg.deduces * 5 + cfg.eager + cfg.ghost * 11;
    std::mt19937 rng(seed);
    const int rounds = test::scaled(200);
    int inconsistent = 0, solves_unsat = 0, implied_checked = 0, cubes_checked = 0;
    for (int round = 0; round < rounds; round++) {
        if (!test::begin_case(round)) continue;
        rng.seed(seed * 7919u + uint32_t(round));
        Formula f;
        SmtOptions options;
        options.tsolver = {"dl"};
        options.ghost_filter = cfg.ghost;
        Problem p;
        std::vector<Term*> reserve;
        DataType integer(SimpleDataType::TYPE_INTEGER, 0), boolean(SimpleDataType::TYPE_BOOLEAN, 0);
        const int theory = 3 + int(rng() % 6), bools = 1 + int(rng() % 4);
        for (int i = 0; i < theory; i++) {
            const std::string n = "x" + std::to_string(i);
            f.declare_variable(n, integer);
            p.atoms.push_back(f.make_leq(f.make_variable(n), f.make_number(std::to_string(i))));
        }
        for (int i = 0; i < bools; i++) {
            const std::string n = "b" + std::to_string(i);
            f.declare_variable(n, boolean);
            p.atoms.push_back(f.make_variable(n));
        }
        MockScript script;
        // With the ghost filter the engine leaves variables unassigned whose
        // clauses are satisfied, so the theory must be one whose consistent
        // partial assignments extend to total ones, as real theories are: a
        // mock one with nogoods over disjoint atoms.
        std::vector<bool> used(size_t(theory), false);
        for (int k = 1 + int(rng() % 5); k > 0; k--) {
            Nogood g;
            for (int len = 1 + int(rng() % 3); len > 0; len--) {
                if (!cfg.ghost) {
                    g.emplace_back(p.atoms[rng() % theory], rng() % 2 == 0);
                    continue;
                }
                const size_t i = rng() % size_t(theory);
                const bool value = rng() % 2 == 0;
                if (used[i]) continue;
                used[i] = true;
                g.emplace_back(p.atoms[i], value);
            }
            if (!g.empty()) script.nogoods.push_back(g);
        }
        script.deduces = cfg.deduces;
        script.eager = cfg.eager;
        p.nogoods = script.nogoods;
        ScopedMockFactory mock("dl", script);
        TccSolver t(options, &f, cfg.backjumping);
        // Atoms registered later (between assumptions).
        const size_t registered = p.atoms.size() - (p.atoms.size() > 4 ? 2 : 0);
        for (size_t i = 0; i < p.atoms.size(); i++) (i < registered ? (void)t.add_constraint(p.atoms[i]) : (void)0);
        std::vector<Term*> known(p.atoms.begin(), p.atoms.begin() + long(registered));
        auto random_clause = [&](const std::vector<Term*>& from) {
            std::vector<Term*> c;
            for (int len = 1 + int(rng() % 3); len > 0; len--) {
                Term* a = from[rng() % from.size()];
                c.push_back(rng() % 2 ? f.make_not(a) : a);
            }
            return c;
        };
        for (int k = int(rng() % 4); k > 0; k--) {
            std::vector<Term*> c = random_clause(known);
            ASSERT_TRUE(t.add_clause(c));
            p.clauses.push_back(c);
        }

        // The theory sees only registered atoms: a nogood over an atom not
        // registered yet cannot fire.
        auto satisfiable = [&](const std::vector<Term*>& assumptions) {
            Problem q = p;
            q.atoms = known;
            q.nogoods.clear();
            for (const Nogood& g : p.nogoods)
                if (std::all_of(g.begin(), g.end(), [&](const auto& l) {
                        return std::find(known.begin(), known.end(), l.first) != known.end();
                    }))
                    q.nogoods.push_back(g);
            return test::brute_force(q, assumptions);
        };
        auto assumed = [&] {
            std::vector<Term*> out;
            for (const auto& fr : t.assumptions_stack) out.push_back(fr.negated() ? f.make_not(fr.atom) : fr.atom);
            return out;
        };
        auto on_stack = [&](Term* a) {
            return a == nullptr || std::any_of(t.assumptions_stack.begin(), t.assumptions_stack.end(),
                                               [&](const TccSolver::AssumpFrame& fr) { return fr.atom == a; });
        };
        // An enumeration over a few known atoms under the assumptions: each
        // cube is a model for every value of the atoms it leaves out, and its
        // blocking clause stays for good.
        auto enumerate = [&](int step) {
            std::vector<Term*> important;
            for (int k = 1 + int(rng() % 3); k > 0; k--) important.push_back(known[rng() % known.size()]);
            const std::vector<Term*> now = assumed();
            CubeLog log;
            t.set_all_sat_important_symbols(important);
            options.allsat = true;
            t.allsat_hook = &log;
            Term* out = nullptr;
            const bool sat = t.solve(&out);
            options.allsat = false;
            t.allsat_hook = nullptr;
            EXPECT_FALSE(sat) << "round " << round << " step " << step;
            for (const std::vector<Term*>& cube : log.cubes) {
                std::vector<Term*> open;
                for (Term* a : important)
                    if (std::none_of(cube.begin(), cube.end(), [&](Term* l) { return test::atom_of(l).first == a; }) &&
                        std::find(open.begin(), open.end(), a) == open.end())
                        open.push_back(a);
                for (uint32_t bits = 0; bits < (1u << open.size()); bits++) {
                    std::vector<Term*> with = now;
                    with.insert(with.end(), cube.begin(), cube.end());
                    for (size_t i = 0; i < open.size(); i++)
                        with.push_back(bits >> i & 1 ? open[i] : f.make_not(open[i]));
                    EXPECT_TRUE(satisfiable(with)) << "round " << round << " step " << step << ": a cube covers no model";
                    cubes_checked++;
                }
                test::TermClause block;
                for (Term* l : cube) block.push_back(f.make_not(l));
                p.clauses.push_back(block);
            }
            EXPECT_FALSE(satisfiable(now)) << "round " << round << " step " << step << ": a model is left";
            if (out != nullptr) t.undo(out);
        };
        for (int step = 0; step < 25; step++) {
            const int op = int(rng() % 10);
            Term* out = nullptr;
            if (op < 4) {
                Term* a = known[rng() % known.size()];
                t.assume(a, rng() % 2 == 0);
            } else if (op == 4 && !t.assumptions_stack.empty()) {
                t.undo(t.assumptions_stack[rng() % t.assumptions_stack.size()].atom);
            } else if (op == 5 && rng() % 3 == 0) {
                t.undo_all();
            } else if (op == 6 && known.size() < p.atoms.size()) {
                // A new atom and a clause over it while assumptions stand.
                known.push_back(p.atoms[known.size()]);
                ASSERT_TRUE(t.add_constraint(known.back()));
                std::vector<Term*> c = random_clause(known);
                c.push_back(known.back());
                ASSERT_TRUE(t.add_clause(c));
                p.clauses.push_back(c);
            } else if (op < 9) {
                const std::vector<Term*> now = assumed();
                if (!t.is_consistent(op == 7, &out)) {
                    inconsistent++;
                    EXPECT_FALSE(satisfiable(now)) << "round " << round << " step " << step;
                    EXPECT_TRUE(on_stack(out));
                    if (out != nullptr) t.undo(out);
                } else {
                    // The complete check leaves no nogood of the theory on the
                    // trail.
                    if (op == 8) {
                        for (const Nogood& g : p.nogoods) {
                            const bool holds = std::all_of(g.begin(), g.end(), [&](const auto& l) {
                                return std::find(known.begin(), known.end(), l.first) != known.end() &&
                                       t.get_value(l.first) == (l.second ? l_True : l_False);
                            });
                            EXPECT_FALSE(holds) << "round " << round << " step " << step << ": a nogood on the trail";
                        }
                    }
                    std::vector<Term*> imp;
                    t.get_implied(&imp);
                    for (Term* l : imp) {
                        std::vector<Term*> with = now;
                        with.push_back(f.make_not(l));
                        EXPECT_FALSE(satisfiable(with)) << "not implied: " << l;
                        implied_checked++;
                    }
                }
            } else if (cfg.ghost && rng() % 3 == 0) {
                enumerate(step);
            } else {
                const std::vector<Term*> now = assumed();
                const bool sat = t.solve(&out);
                ASSERT_EQ(sat, satisfiable(now)) << "round " << round << " step " << step;
                if (!sat) {
                    solves_unsat++;
                    EXPECT_TRUE(on_stack(out));
                    if (out != nullptr) t.undo(out);
                }
            }
            if (t.to_undo == nullptr) {
                for (const auto& fr : t.assumptions_stack) {
                    const lbool v = t.get_value(fr.atom);
                    ASSERT_TRUE(v != l_Undef && (v == l_True) != fr.negated())
                        << "round " << round << " step " << step << ": assumption off the trail";
                }
            }
        }
        for (auto* m : mock->alive) EXPECT_TRUE(m->violations.empty()) << m->violations[0];
    }
    EXPECT_GT(inconsistent, rounds / 4);
    EXPECT_GT(solves_unsat, rounds / 10);
    EXPECT_GT(implied_checked, 0);
    if (cfg.ghost) {
        EXPECT_GT(cubes_checked, rounds / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TccRandom,
                         ::testing::Values(RandomCase{true, false, true}, RandomCase{true, true, true},
                                           RandomCase{true, true, false}, RandomCase{false, false, true},
                                           RandomCase{false, true, false}, RandomCase{true, false, true, true},
                                           RandomCase{true, true, false, true}, RandomCase{false, false, true, true},
                                           RandomCase{false, true, false, true}));

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
