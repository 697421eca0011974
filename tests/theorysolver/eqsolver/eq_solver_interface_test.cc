// The EUF theory solver driven directly through the theory-solver contract:
// atom selection, hand-over, conflicts, implied literals and explanations
// (thresholds, and no lost constraints after a deferred explanation),
// backtrack points, proofs, models, statistics and the dynamic Ackermann
// expansion.
#include "theorysolver/eqsolver/eq_solver_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

#include "core/logger.h"
#include "core/smt_options.h"
#include "eq_kit.h"
#include "engine/smt_solver.h"
#include "preprocess/equality_splitter.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using eqsolver::test::EufKit;
using eqsolver::test::Literal;

// Each test pairs an SmtSolver engine with an EqSolverInterface over the same formula. Atoms first
// get an engine variable, are then told to the interface, and travel as literals: pushed in, and
// read back as conflicts, implied literals or explanations. The levels of the engine and of the
// interface are opened separately, so a test that needs both must keep them in step. Options are
// read from the fixture when the pair is built, which is why a test that changes them calls make()
// again.
struct EufFixture : ::testing::Test {
    EufKit k;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::unique_ptr<EqSolverInterface> euf;
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c"), *d = k.var("d"), *e = k.var("e");

    void SetUp() override { make(); }
    void make() {
        // The old interface was built on the old engine, so it is destroyed before that engine is
        // replaced.
        euf.reset();
        engine = std::make_unique<SmtSolver>(options, &k.f);
        euf = std::make_unique<EqSolverInterface>(*engine);
    }
    // Asking again for a known atom gives the same variable, so tests can build literals of one
    // atom wherever they need them. The -1 remains if the engine sets nothing.
    int var_of(Term* atom) {
        int v = -1;
        engine->add_atom(atom, &v);
        return v;
    }
    // The second argument of Lit is the sign, where true means negated, hence the inverted value.
    Lit lit(Term* atom, bool value = true) { return Lit(var_of(atom), !value); }
    // Registers the atoms with the engine and tells them.
    void tell(std::initializer_list<Term*> atoms) {
        std::vector<Term*> v(atoms);
        // All atoms have their engine variables before the interface sees the first of them.
        for (Term* t : v) var_of(t);
        euf->tell_atoms(v);
    }
    // Answers how many of the literals the interface took; those of atoms it does not handle are
    // not counted.
    int push(std::initializer_list<Lit> lits) { return euf->push_constraints(std::vector<Lit>(lits)); }
    // Opens a level on the engine (so values have levels) and in the solver.
    void level_up() {
        // This opens the engine's level alone; the callers follow it with push_backtrack_point()
        // to open the matching one in the interface.
        engine->newDecisionLevel();
    }
    // Puts literals on the engine's trail (the solver skips assigned ones).
    void assign(Lit l) { engine->uncheckedEnqueue(l, nullptr); }
    // For comparisons where the order of the literals does not matter. Tests that care about the
    // first literal check it separately.
    std::set<Lit> as_set(const std::vector<Lit>& v) { return std::set<Lit>(v.begin(), v.end()); }
    Term* eq(Term* x, Term* y) { return k.f.make_equal(x, y); }
};

// ---- atom selection and hand-over ----------------------------------------------------

TEST_F(EufFixture, AtomSelectionByKind) {
    DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0);
    k.f.declare_variable("q", boolean);
    Term* q = k.f.make_variable("q");
    Term* pa = k.pred("p", {a});
    Term* lt = k.lt(a, b);
    // A choice between two predicates is taken as an atom by this solver, while the plain boolean
    // variable q is left to the engine.
    Term* ite = k.f.make_ite(q, pa, k.pred("p", {b}));
    struct Case {
        Term* atom;
        bool told;
    } cases[] = {{eq(a, b), true}, {lt, true}, {pa, true}, {ite, true}, {q, false}};
    for (const Case& x : cases) {
        tell({x.atom});
        EXPECT_EQ(euf->eqsolver.is_told(x.atom), x.told) << x.atom;
        // The literal of an atom that was not told is passed over rather than reported as an
        // error, so the count is 0.
        EXPECT_EQ(push({lit(x.atom)}), x.told ? 1 : 0) << x.atom;
    }
}

TEST_F(EufFixture, SplitInequalitiesAreIgnoredSplitEqualitiesAreNot) {
    EqualitySplitter splitter(&k.f);
    Term* ab = eq(a, b);
    Term *le1 = nullptr, *le2 = nullptr;
    splitter.split_equality(ab, le1, le2, nullptr, true);
    // The engine has to know the split before the atoms are told, because that is when the
    // interface sorts them into told and ignored.
    engine->note_split_equality(ab, le1, le2);
    tell({ab, le1, le2});
    EXPECT_TRUE(euf->eqsolver.is_told(ab));
    EXPECT_FALSE(euf->eqsolver.is_told(le1));
    EXPECT_TRUE(euf->ignored.find(le1) != nullptr);
    // Both inequalities are dropped whatever their sign; the equality they were split from carries
    // the information to the closure.
    EXPECT_EQ(push({lit(le1), lit(le2, false)}), 0);
    EXPECT_EQ(push({lit(ab)}), 1);
}

TEST_F(EufFixture, EqualityAtomsAreIndexedByTheirSides) {
    Term* ab = eq(a, b);
    tell({ab});
    // The key is built from (b, a) but finds a = b, so it does not depend on the order of the
    // sides.
    EXPECT_EQ(euf->eq_atoms.get(eqsolver::term_pair_key(b, a), nullptr), ab);
}

TEST_F(EufFixture, HandOverMostActiveFirst) {
    // With a conflict among the first pushed literals, the later (less
    // active) literal of a second conflict never reaches the closure: the
    // conflict set names the active ones.
    Term *ab = eq(a, b), *bc = eq(b, c), *ac = eq(a, c), *de = eq(d, e);
    tell({ab, bc, ac, de});
    // The activities run against the order of the push below, which starts with the least active
    // literal, so a hand-over in push order would differ from one by activity.
    engine->var_activity[var_of(ab)] = 5;
    engine->var_activity[var_of(bc)] = 4;
    engine->var_activity[var_of(ac)] = 3;
    engine->var_activity[var_of(de)] = 0;
    EXPECT_EQ(push({lit(de), lit(ac, false), lit(bc), lit(ab)}), 4);
    EXPECT_FALSE(euf->check(true));
    std::vector<Lit> conflict;
    euf->get_conflict_set(&conflict);
    EXPECT_EQ(as_set(conflict), (std::set<Lit>{lit(ab), lit(bc), lit(ac, false)}));
}

// ---- conflicts and backtrack points -----------------------------------------------------

TEST_F(EufFixture, ConflictFirstLiteralIsTheClashingOne) {
    Term *ab = eq(a, b), *bc = eq(b, c), *ac = eq(a, c);
    tell({ab, bc, ac});
    euf->push_backtrack_point();
    // The disequality sits at level 1 and the equalities at level 2, so that going back to point 1
    // removes just the equalities.
    push({lit(ac, false)});
    euf->push_backtrack_point();
    push({lit(ab), lit(bc)});
    ASSERT_FALSE(euf->check(false));
    // Starts with an unrelated literal, so that one left in place would show up in the size check.
    std::vector<Lit> conflict{lit(eq(d, e))};
    euf->get_conflict_set(&conflict);  // emptied first
    ASSERT_EQ(conflict.size(), 3u);
    // The literal whose atom was violated leads the set, although it was pushed first and at a
    // lower level.
    EXPECT_EQ(conflict[0], lit(ac, false));
    EXPECT_EQ(as_set(conflict), (std::set<Lit>{lit(ab), lit(bc), lit(ac, false)}));
    // Going to point 1 keeps what was pushed while level 1 was open, here a != c, which is
    // consistent by itself.
    euf->goto_backtrack_point(1);
    EXPECT_EQ(euf->level, 1);
    EXPECT_TRUE(euf->check(false));
    euf->goto_backtrack_point(0);
    EXPECT_EQ(euf->eqsolver.checkpoints, 0);
}

TEST_F(EufFixture, PredicateConflict) {
    Term *pa = k.pred("p", {a}), *pb = k.pred("p", {b}), *ab = eq(a, b);
    tell({pa, pb, ab});
    // With a = b the two predicates become congruent, and one node cannot be both true and false.
    push({lit(pa), lit(pb, false), lit(ab)});
    ASSERT_FALSE(euf->check(true));
    std::vector<Lit> conflict;
    euf->get_conflict_set(&conflict);
    EXPECT_EQ(as_set(conflict), (std::set<Lit>{lit(pa), lit(pb, false), lit(ab)}));
}

TEST_F(EufFixture, ConflictProofIsLazyAndTakenOnce) {
    // Switched on before the conflict arises, as the proof is prepared along with the conflict
    // set.
    euf->set_proof_logging(true);
    Term *ab = eq(a, b), *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term* ff = eq(fa, fb);
    tell({ab, ff});
    euf->push_backtrack_point();
    push({lit(ab), lit(ff, false)});
    ASSERT_FALSE(euf->check(false));
    std::vector<Lit> conflict;
    euf->get_conflict_set(&conflict);
    proof::TheoryProofRule* p = euf->get_conflict_proof();
    ASSERT_NE(p, nullptr);
    // The first call handed the reference over to the caller, so a second finds nothing left to
    // take.
    EXPECT_EQ(euf->get_conflict_proof(), nullptr);
    auto* lazy = dynamic_cast<eqsolver::EqConflictProof*>(p);
    ASSERT_NE(lazy, nullptr);
    // The conflict must be gone before compute() is called, because the replay runs in this same
    // closure and a closure in conflict refuses further atoms.
    euf->goto_backtrack_point(0);
    // The real proof replays the literals in the (now consistent) closure.
    proof::TheoryProofRule* real = lazy->compute();
    const std::vector<Literal> lits{{ab, true}, {ff, false}};
    EXPECT_EQ(eqsolver::test::check_conflict_proof(k.f, static_cast<eqsolver::EqProof*>(real), lits), "");
    // The real proof and the lazy one are separate objects, each with a reference to give back.
    real->unref();
    p->unref();
}

// ---- implied literals and explanations ---------------------------------------------------

TEST_F(EufFixture, ImpliedLiteralsSkipAssignedAndExplain) {
    Term *ab = eq(a, b), *bc = eq(b, c), *ac = eq(a, c);
    tell({ab, bc, ac});
    euf->set_deduction_level(1);
    level_up();
    euf->push_backtrack_point();
    // The pushed literals are also assigned in the engine, as they would be in a search. Without
    // this they would be handed back as implied too, as the threshold test below shows.
    assign(lit(ab));
    assign(lit(bc));
    push({lit(ab), lit(bc)});
    ASSERT_TRUE(euf->check(true));
    std::vector<Lit> implied;
    euf->get_implied_literals(&implied);
    // Only a = c is new to the engine.
    EXPECT_EQ(implied, std::vector<Lit>{lit(ac)});
    std::vector<Lit> why;
    ASSERT_TRUE(euf->get_explanation(lit(ac), &why, false));
    EXPECT_EQ(as_set(why), (std::set<Lit>{lit(ab), lit(bc)}));
    // Handed over once: not again before a backtrack.
    euf->get_implied_literals(&implied);
    EXPECT_TRUE(implied.empty());
}

TEST_F(EufFixture, ImpliedFalseComesFirstOnEqualTrailLengths) {
    Term *ab = eq(a, b), *cd = eq(c, d);
    tell({ab, cd});
    // The lists are filled by hand to fix the trail lengths, so the contradictory contents do not
    // matter; only the merge of the two lists is tested.
    euf->eqsolver.implied_true = {{ab, 7}, {cd, 9}};
    euf->eqsolver.implied_false = {{cd, 7}, {ab, 8}};
    std::vector<Lit> implied;
    euf->get_implied_literals(&implied);
    // By length: both lists have an entry at 7, where the false one (c = d) goes first, then a =
    // b; a = b false follows at 8, and c = d at 9.
    EXPECT_EQ(implied, (std::vector<Lit>{lit(cd, false), lit(ab), lit(ab, false), lit(cd)}));
    EXPECT_EQ(euf->find_expl(lit(cd))->trail_length, 9u);
}

TEST_F(EufFixture, ExplanationThresholds) {
    // a = b = c = d: a = c has a reason of two literals, a = d of three.
    Term *ab = eq(a, b), *bc = eq(b, c), *cd = eq(c, d), *ac = eq(a, c), *ad = eq(a, d);
    struct Case {
        int threshold;
        bool two_given, three_given;
    } cases[] = {{0, true, true}, {1, false, false}, {3, true, false}, {4, true, true}};
    // A reason is given without force when it has fewer literals than the threshold, and 0 sets no
    // limit. With 3, the two literals behind a = c pass and the three behind a = d are held back;
    // with 4 both pass.
    for (const Case& x : cases) {
        // A fresh pair for each threshold, so no explanation remembered from the previous round
        // can answer.
        make();
        euf->set_deduction_level(1);
        euf->set_lazy_explanation_threshold(x.threshold);
        tell({ab, bc, cd, ac, ad});
        push({lit(ab), lit(bc), lit(cd)});
        std::vector<Lit> implied, why;
        euf->get_implied_literals(&implied);
        // Nothing was assigned in the engine, so the three pushed equalities come back along with
        // the two deduced ones.
        EXPECT_EQ(as_set(implied), (std::set<Lit>{lit(ac), lit(ad), lit(ab), lit(bc), lit(cd)}));
        EXPECT_EQ(euf->get_explanation(lit(ac), &why, false), x.two_given) << x.threshold;
        EXPECT_EQ(euf->get_explanation(lit(ad), &why, false), x.three_given) << x.threshold;
        why.clear();
        // Forcing overrides the threshold, so the full reason is given in every round.
        ASSERT_TRUE(euf->get_explanation(lit(ad), &why, true));
        EXPECT_EQ(as_set(why), (std::set<Lit>{lit(ab), lit(bc), lit(cd)}));
    }
}

TEST_F(EufFixture, DisequalityExplanationStartsNegated) {
    Term *ab = eq(a, b), *ac = eq(a, c), *bc = eq(b, c);
    // Level 2 is what brings out implied disequalities: from a = b and a != c follows b != c.
    euf->set_deduction_level(2);
    tell({ab, ac, bc});
    push({lit(ab), lit(ac, false)});
    std::vector<Lit> implied, why;
    euf->get_implied_literals(&implied);
    ASSERT_TRUE(std::count(implied.begin(), implied.end(), lit(bc, false)));
    ASSERT_TRUE(euf->get_explanation(lit(bc, false), &why, false));
    ASSERT_EQ(why.size(), 2u);
    // The violated disequality leads the reason, the same convention as in a conflict set.
    EXPECT_EQ(why[0], lit(ac, false));
    EXPECT_EQ(why[1], lit(ab));
}

TEST_F(EufFixture, DeferredExplanationKeepsTheConstraintsOfOpenLevels) {
    // Level 1 implies a = c, then takes u = v. Level 2 adds more. Forcing the
    // explanation of a = c and backjumping to level 1 must leave u = v in
    // the closure (the explanation must not cut its trail back).
    Term *u = k.var("u"), *v = k.var("v");
    Term *ab = eq(a, b), *bc = eq(b, c), *ac = eq(a, c), *uv = eq(u, v), *de = eq(d, e);
    euf->set_deduction_level(1);
    // With a threshold of 1 a reason of two literals is always held back, so the explanation stays
    // open until it is forced.
    euf->set_lazy_explanation_threshold(1);
    tell({ab, bc, ac, uv, de});
    level_up();
    euf->push_backtrack_point();
    assign(lit(ab));
    assign(lit(bc));
    push({lit(ab), lit(bc)});
    std::vector<Lit> implied, why;
    euf->get_implied_literals(&implied);
    ASSERT_EQ(implied, std::vector<Lit>{lit(ac)});
    EXPECT_FALSE(euf->get_explanation(lit(ac), &why, false));
    // The engine takes over the implied literal without having seen its reason, as a search would.
    assign(lit(ac));
    assign(lit(uv));
    // u = v enters the closure after a = c was deduced but on the same level, so it lies above the
    // part of the trail that explains a = c. This is the constraint that could get lost.
    push({lit(uv)});
    level_up();
    euf->push_backtrack_point();
    assign(lit(de));
    push({lit(de)});
    // Forced only now, with a second level open on top.
    ASSERT_TRUE(euf->get_explanation(lit(ac), &why, true));
    EXPECT_EQ(as_set(why), (std::set<Lit>{lit(ab), lit(bc)}));
    euf->goto_backtrack_point(1);
    EXPECT_EQ(euf->eqsolver.get_representative(u), euf->eqsolver.get_representative(v));
    EXPECT_EQ(euf->eqsolver.get_representative(a), euf->eqsolver.get_representative(c));
    // Level 2 is gone, so d = e must be gone with it, while the level 1 checkpoint remains.
    EXPECT_NE(euf->eqsolver.get_representative(d), euf->eqsolver.get_representative(e));
    EXPECT_EQ(euf->eqsolver.checkpoints, 1);
}

TEST_F(EufFixture, ImplicationProofsAreCountedReferences) {
    euf->set_proof_logging(true);
    euf->set_deduction_level(1);
    Term *ab = eq(a, b), *bc = eq(b, c), *ac = eq(a, c);
    tell({ab, bc, ac});
    push({lit(ab), lit(bc)});
    std::vector<Lit> implied, why;
    euf->get_implied_literals(&implied);
    ASSERT_TRUE(euf->get_explanation(lit(ac), &why, false));
    proof::TheoryProofRule* p1 = euf->get_implication_proof(lit(ac));
    proof::TheoryProofRule* p2 = euf->get_implication_proof(lit(ac));
    ASSERT_NE(p1, nullptr);
    // Both calls give the same object, yet each hands out its own reference, which handed_out
    // counts and which must be released separately.
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(euf->find_expl(lit(ac))->handed_out, 2);
    auto* lazy = dynamic_cast<eqsolver::EqConflictProof*>(p1);
    ASSERT_NE(lazy, nullptr);
    // The reason, then the negated implied literal: a conflict.
    EXPECT_EQ(lazy->literals.size(), 3u);
    EXPECT_EQ(lazy->literals.back(), k.f.make_not(ac));
    p1->unref();
    p2->unref();
}

TEST_F(EufFixture, ExplainingAnUnimpliedLiteralIsReported) {
    Term* ab = eq(a, b);
    // The atom is known but neither asserted nor implied, so there is no explanation to find.
    tell({ab});
    // Forced: an internal error ends the process, saying why.
    auto forced = test::run_in_child([&] {
        std::vector<Lit> why;
        euf->get_explanation(lit(ab), &why, true);
    });
    // The process ends by a regular exit with an error status, not by a signal, and the report is
    // on standard output.
    EXPECT_TRUE(forced.exited);
    EXPECT_NE(forced.status, 0);
    EXPECT_NE(forced.out.find("asked to explain"), std::string::npos) << forced.out;
#ifdef NDEBUG
    // Otherwise the report goes to the log at level 2 and nothing is explained.
    for (int verbosity : {0, 2}) {
        the_logger().verbosity = verbosity;
        std::vector<Lit> why;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(euf->get_explanation(lit(ab), &why, false));
        const std::string out = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 tests for a prefix: the report must open the output
        // at verbosity 2 and be missing at 0.
        EXPECT_EQ(out.rfind("ERROR, can't explain ", 0), verbosity == 0 ? std::string::npos : 0u) << out;
        EXPECT_TRUE(why.empty());
    }
    // The logger is shared by the whole process, so the setting is put back for later tests.
    the_logger().verbosity = 0;
#endif
}

// ---- models and statistics ---------------------------------------------------------------

TEST_F(EufFixture, ModelMapsMembersToTheirRepresentative) {
    Term *ab = eq(a, b), *fa = k.app("f", {a}), *fb = k.app("f", {b}), *fac = eq(fa, c);
    // f(b) = d is told but never pushed. It gives f(b) a node, so that congruence can join it with
    // f(a), without asserting anything about d.
    tell({ab, fac, eq(fb, d)});
    push({lit(ab), lit(fac)});
    euf->build_model();
    // a = b joins f(a) with f(b), and f(a) = c adds c, so all three must map to this one
    // representative.
    Term* r = euf->get_model_value(fb);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(euf->get_model_value(fa), r);
    EXPECT_EQ(euf->get_model_value(c), r);
    EXPECT_EQ(euf->get_model_value(a), euf->get_model_value(b));
    EXPECT_NE(euf->get_model_value(a), r);
    // No told atom mentions e, so the model has no value for it.
    EXPECT_EQ(euf->get_model_value(e), nullptr);
}

TEST_F(EufFixture, ExtraStatistics) {
    std::ostringstream out;
    euf->print_extra_stats(out);
    // Every counter of a fresh solver is zero, so the exact text can be compared.
    EXPECT_EQ(out.str(),
              "Extra implications: 0\nDynamic Ackermann clauses: 0\n"
              "Time for implication explanations: 0\n");
}

// ---- dynamic Ackermann expansion ---------------------------------------------------------

struct DynAck : EufFixture {
    std::vector<std::vector<Term*>> clauses;
    // Starts with a value the solver is expected to overwrite, so the test for flag 0 cannot pass
    // by accident.
    TheorySolver::NewClausesFlags flags = TheorySolver::NEWCL_PERMANENT;

    void SetUp() override {
        // Set before the base class builds the solver from the options.
        options.dyn_ack = true;
        EufFixture::SetUp();
    }
    // One conflict among the literals at a new level, its clauses, and the pop.
    bool conflict(std::initializer_list<Lit> lits) {
        euf->push_backtrack_point();
        push(lits);
        EXPECT_FALSE(euf->check(false));
        std::vector<Lit> out;
        euf->get_conflict_set(&out);
        clauses.clear();
        // Clauses are asked for after the conflict set is taken and before the level is popped,
        // because a consistent closure yields none.
        const bool made = euf->get_new_clauses(&clauses, flags, nullptr);
        // Back to the level before the call, so rounds of the same conflict start from the same
        // closure.
        euf->goto_backtrack_point(euf->level - 1);
        return made;
    }
    // Sets of sets ignore the order of clauses and literals and also fold equal clauses together,
    // so a test that counts clauses has to look at the vector.
    std::set<std::set<Term*>> clause_set() {
        std::set<std::set<Term*>> out;
        for (const auto& c : clauses) out.insert(std::set<Term*>(c.begin(), c.end()));
        return out;
    }
};

TEST_F(DynAck, LemmaAtTheThresholdAndNeverAgain) {
    Term *ab = eq(a, b), *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term* ff = eq(fa, fb);
    for (int threshold : {1, 3}) {
        options.dyn_ack_threshold = threshold;
        make();
        tell({ab, ff});
        // Every round needs the same congruence of f(a) and f(b). The lemma comes in the round
        // that reaches the threshold, so the first for 1 and the third for 3, and not in the
        // rounds after it.
        for (int round = 1; round <= 4; round++) {
            const bool made = conflict({lit(ab), lit(ff, false)});
            EXPECT_EQ(made, round == threshold) << threshold << " " << round;
            if (made) {
                EXPECT_EQ(flags, TheorySolver::NewClausesFlags(0));
                // Read as an implication: if a = b, then f(a) = f(b).
                EXPECT_EQ(clause_set(), (std::set<std::set<Term*>>{{k.neg(ab), ff}}));
            }
        }
        EXPECT_EQ(euf->ack_clauses, 1);
    }
}

TEST_F(DynAck, NewArgumentEqualitiesComeWithTheirExplanation) {
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term *gfa = k.app("g", {fa}), *gfb = k.app("g", {fb});
    Term *ab = eq(a, b), *gg = eq(gfa, gfb);
    // f(a) = f(b) is deliberately not told. The lemma for g needs it as an argument equality, so
    // the solver has to create that atom itself.
    tell({ab, gg});
    EXPECT_TRUE(conflict({lit(ab), lit(gg, false)}));
    Term* ff = eq(fa, fb);
    EXPECT_EQ(clause_set(), (std::set<std::set<Term*>>{
                                {k.neg(ab), ff},   // lemma of (f(a), f(b))
                                {k.neg(ff), gg},   // lemma of (g(f(a)), g(f(b)))
                            }));
    // The explanation clause of f(a) = f(b) is the same set as its lemma, so
    // three clauses were made for two sets.
    EXPECT_EQ(clauses.size(), 3u);
    EXPECT_EQ(euf->ack_clauses, 3);
    // The new equality is told to the closure as well, so it can take part in later reasoning.
    EXPECT_TRUE(euf->eqsolver.is_told(ff));
}

TEST_F(DynAck, PredicatesGiveTwoClauses) {
    Term *pa = k.pred("p", {a}), *pb = k.pred("p", {b}), *ab = eq(a, b);
    tell({pa, pb, ab});
    EXPECT_TRUE(conflict({lit(pa), lit(pb, false), lit(ab)}));
    // For functions one clause concludes an equality. Predicates have no such atom, so equal
    // arguments give two implications, from p(a) to p(b) and back.
    EXPECT_EQ(clause_set(), (std::set<std::set<Term*>>{{k.neg(ab), k.neg(pa), pb},
                                                      {k.neg(ab), k.neg(pb), pa}}));
    EXPECT_EQ(euf->ack_clauses, 2);
}

TEST_F(DynAck, Gates) {
    Term *ab = eq(a, b), *fa = k.app("f", {a}), *fb = k.app("f", {b}), *pa = k.pred("p", {a}),
         *pb = k.pred("p", {b});
    Term* ff = eq(fa, fb);
    // Consistent closure: nothing.
    tell({ab, ff, pa, pb});
    push({lit(ab)});
    EXPECT_FALSE(euf->get_new_clauses(&clauses, flags, nullptr));
    // The limit is tested before a call only: 2 clauses pass a limit of 1.
    options.dyn_ack_limit = 1;
    make();
    tell({ab, ff, pa, pb});
    EXPECT_TRUE(conflict({lit(ab), lit(pa), lit(pb, false)}));
    EXPECT_EQ(euf->ack_clauses, 2);
    // The count now stands at 2, past the limit of 1, so the new pair f(a), f(b) is turned away.
    EXPECT_FALSE(conflict({lit(ab), lit(ff, false)}));
    // Off, and with proof logging.
    options.dyn_ack_limit = 0;
    options.dyn_ack = false;
    make();
    tell({ab, ff});
    EXPECT_FALSE(conflict({lit(ab), lit(ff, false)}));
    options.dyn_ack = true;
    make();
    // The expansion is enabled again, so it is the proof logging alone that holds it back here.
    euf->set_proof_logging(true);
    tell({ab, ff});
    EXPECT_FALSE(conflict({lit(ab), lit(ff, false)}));
    EXPECT_EQ(euf->ack_clauses, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
