// Bit literals, the clause sink's buffer, and the embedded clause sink:
// constants in clauses, the first solve of an inconsistent sink, assumptions,
// aliases, bit levels, the horizontal strategy and activities reset
// between growing clause sets.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "bv_test_support.h"
#include "core/logger.h"
#include "mini_cnf_support.h"
#include "support/test_scale.h"

namespace qorv::test::bvtest {
namespace {
namespace QORV_UNITY_ID {

using ::qorv::bv::zsolver::minisat_dsink;
constexpr auto PLAIN = DirectSink::CONSTRUCT_PLAIN;

std::string printed(l_bool b) {
    std::ostringstream os;
    os << b;
    return os.str();
}

// A literal's magnitude is its variable plus 2, with the sign as polarity: 7 prints as 5, -2 as
// ~0, and -9 is variable 7 negated. The constants follow their own rule: negation swaps true and
// false, while undefined is its own negation and so survives a sign flip unchanged.
TEST(BvSink, BitLiteralsPrintNegateAndCompare) {
    EXPECT_EQ(printed(l_bool(7)), "5");
    EXPECT_EQ(printed(l_bool(-2)), "~0");
    EXPECT_EQ(printed(lb_True), "T");
    EXPECT_EQ(printed(lb_False), "F");
    EXPECT_EQ(printed(lb_Undef), "?");
    EXPECT_EQ(-lb_True, lb_False);
    EXPECT_EQ(-lb_Undef, lb_Undef);
    EXPECT_TRUE(complementary(l_bool(9), l_bool(-9)));
    EXPECT_TRUE(complementary(lb_True, lb_False));
    EXPECT_FALSE(complementary(l_bool(9), l_bool(9)));
    EXPECT_EQ(l_bool(-9).var(), 7);
    EXPECT_EQ(minisat_dsink::to_lit(l_bool(-9)), Lit(7, true));
    EXPECT_EQ(minisat_dsink::to_lit(l_bool(9)), Lit(7, false));
}

// Four literals force three growth steps, after which the buffer is emptied but keeps its storage.
// The pointer comparison would fail if a later, shorter clause reallocated. The first recorded
// clause still holds a, -a and the false constant, so nothing at this stage simplifies a clause;
// that is left to the sink receiving it.
TEST(BvSink, BufferGrowsOnceAndIsReused) {
    RecordingSink sink;
    EXPECT_EQ(sink.buffer.capacity(), 0);
    const l_bool a = sink.newAtom(0, PLAIN), b = sink.newAtom(1, PLAIN);
    sink.clause(a, b, -a, lb_False);
    EXPECT_EQ(sink.buffer.capacity(), 5);  // 0 -> 2 -> 3 -> 5
    EXPECT_EQ(sink.buffer.size(), 0);
    const l_bool* storage = sink.buffer.data();
    sink.clause(b, a, a);
    sink.clause(a, b);
    EXPECT_EQ(sink.buffer.data(), storage);
    ASSERT_EQ(sink.clauses.size(), 3u);
    EXPECT_EQ(sink.clauses[0], (std::vector<l_bool>{a, b, -a, lb_False}));
    EXPECT_EQ(sink.clauses[2], (std::vector<l_bool>{a, b}));
}

// A true constant satisfies the clause, so nothing reaches the solver; a false one is dropped,
// leaving two literals.
TEST(BvSink, ConstantsInClauses) {
    minisat_dsink sink(0);
    const l_bool a = sink.newAtom(0, PLAIN), b = sink.newAtom(0, PLAIN);
    sink.clause(a, lb_True, b);
    EXPECT_EQ(sink.solver.nClauses(), 0);
    EXPECT_EQ(sink.base_level, 0);
    sink.clause(a, lb_False, b);
    ASSERT_EQ(sink.solver.nClauses(), 1);
    EXPECT_EQ(sink.solver.problem_clauses[0]->size(), 2);
    // With the constant gone this is the unit -a, assigned at once without a solve. The stored
    // clause (a or b) then forces b, which is the value the model must show.
    sink.clause(-a, lb_False);  // a unit
    EXPECT_EQ(sink.solver.value(a.var()), l_False);
    vec<Lit> none;
    EXPECT_EQ(sink.solve(none, 0, false, -1, false), l_True);
    EXPECT_EQ(sink.model(b.var()), l_True);
    // Only two atoms exist, so 2 lies past the last variable; that index and a negative one must
    // read as undefined rather than index the model.
    EXPECT_EQ(sink.model(2), l_Undef);
    EXPECT_EQ(sink.model(-1), l_Undef);
}

// The first solve of a sink whose clauses are unsatisfiable at level 0
// answers false with an empty conflict, as every later solve does.
TEST(BvSink, InconsistentClausesAnswerFalse) {
    for (const bool horizontal : {false, true}) {
        minisat_dsink sink(0);
        const l_bool a = sink.newAtom(0, PLAIN);
        // Both constants drop out, which leaves the empty clause. The contradiction owes nothing
        // to the assumption on a, hence the empty conflict below, and the second solve asks for
        // simplification to cover that path on an already inconsistent sink.
        sink.clause(lb_False, lb_False);
        vec<Lit> as;
        as.push(minisat_dsink::to_lit(a));
        EXPECT_EQ(sink.solve(as, 0, false, -1, horizontal), l_False);
        EXPECT_EQ(sink.conflict().size(), 0);
        EXPECT_TRUE(sink.first_simplify_done);
        EXPECT_EQ(sink.solve(as, 0, true, -1, horizontal), l_False);
    }
    // The same outcome without constants: repeated literals collapse, so the two clauses amount to
    // the units a and -a.
    minisat_dsink sink(0);
    const l_bool a = sink.newAtom(0, PLAIN);
    sink.clause(a, a);
    sink.clause(-a, -a);
    vec<Lit> none;
    EXPECT_EQ(sink.solve(none, 0, false, -1, false), l_False);
    EXPECT_FALSE(sink.solver.consistent);
}

TEST(BvSink, AssumptionsPropagateAndClear) {
    minisat_dsink sink(0);
    const l_bool a = sink.newAtom(0, PLAIN), b = sink.newAtom(0, PLAIN), c = sink.newAtom(0, PLAIN);
    sink.clause(-a, b);
    sink.clause(-b, c);
    // Constants are decided on the spot: true is accepted, false refused, and neither opens a
    // decision level.
    EXPECT_TRUE(sink.assume(lb_True));
    EXPECT_FALSE(sink.assume(lb_False));
    EXPECT_EQ(sink.solver.decisionLevel(), 0);
    // Assuming a propagates through the two implications to b and then c, so -c is refused. The
    // conflict reads as a clause over negated assumptions, the refused one first: {c, -a} says
    // that a and -c cannot hold together.
    EXPECT_TRUE(sink.assume(a));
    EXPECT_EQ(sink.solver.value(c.var()), l_True);
    EXPECT_FALSE(sink.assume(-c));
    ASSERT_EQ(sink.conflict().size(), 2);
    EXPECT_EQ(sink.conflict()[0], minisat_dsink::to_lit(c));
    EXPECT_EQ(sink.conflict()[1], minisat_dsink::to_lit(-a));
    sink.clear_assumptions();
    EXPECT_EQ(sink.solver.decisionLevel(), 0);
    EXPECT_EQ(sink.solver.assumptions.size(), 0);
    // Without a on the trail, -c is accepted and propagates backwards through both implications,
    // making b and then a false.
    EXPECT_TRUE(sink.assume(-c));
    EXPECT_EQ(sink.solver.value(a.var()), l_False);
}

TEST(BvSink, AliasesAndFrozenAtoms) {
    minisat_dsink sink(0);
    // An alias of a constant is a real variable fixed to that value, so it can be looked up in the
    // model.
    const l_bool t = sink.create_alias(lb_True);
    const l_bool a = sink.newAtom(3, PLAIN), b = sink.newAtom(3, PLAIN);
    const l_bool x = sink.create_alias(-a);
    sink.clause(a, b);
    // Marking x as an atom keeps it out of elimination, while a, left unmarked, is eliminated. The
    // call must also accept a constant, which has no variable to protect.
    sink.isAtom(x);
    sink.isAtom(lb_True);
    vec<Lit> as;
    // Assuming -b makes (a or b) force a, and x, the alias of -a, becomes false. Since a is
    // eliminated, its value in the model comes from model extension.
    as.push(minisat_dsink::to_lit(-b));
    ASSERT_EQ(sink.solve(as, 0, true, -1, false), l_True);  // with elimination
    EXPECT_EQ(sink.model(t.var()), l_True);
    EXPECT_EQ(sink.model(a.var()), l_True);
    EXPECT_EQ(sink.model(x.var()), l_False);
    EXPECT_FALSE(sink.solver.isEliminated(x.var()));
    EXPECT_TRUE(sink.solver.isEliminated(a.var()));
}

TEST(BvSink, BitLevels) {
    minisat_dsink sink(0);
    // An atom at bit 5 grows the table to six slots and leaves the lower five null, so code
    // walking the levels has to test each slot.
    const l_bool first = sink.newAtom(5, PLAIN);
    ASSERT_EQ(sink.bit_levels.size(), 6u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(sink.bit_levels[i], nullptr);
    EXPECT_EQ(*sink.bit_levels[5], std::vector<int>{first.var()});
    EXPECT_EQ(sink.top_bit, 5);
    // Bit -1 means no level: the table stays as it is, and clear_levels() leaves the variable open
    // to decisions.
    const l_bool free = sink.newAtom(-1, PLAIN);
    EXPECT_EQ(sink.bit_levels.size(), 6u);
    EXPECT_EQ(sink.solver.is_decision[free.var()], 1);
    sink.clear_levels();
    EXPECT_EQ(sink.solver.is_decision[first.var()], 0);
    EXPECT_EQ(sink.solver.is_decision[free.var()], 1);
    // Each of the six calls opens one slot, empty ones included, and returns false; the variable
    // at bit 5 becomes a decision again with the last. Only the seventh call, with no slot left,
    // returns true.
    for (int level = 0; level < 6; level++) EXPECT_FALSE(sink.add_level()) << level;
    EXPECT_EQ(sink.solver.is_decision[first.var()], 1);
    EXPECT_TRUE(sink.add_level());
    EXPECT_EQ(sink.active_levels, 6);

    // No bit levels: one plain solve, add_level answers true at once.
    minisat_dsink plain(0);
    const l_bool p = plain.newAtom(-1, PLAIN), q = plain.newAtom(-1, PLAIN);
    plain.clause(p, q);
    vec<Lit> none;
    EXPECT_EQ(plain.solve(none, 0, false, -1, true), l_True);
    EXPECT_EQ(plain.active_levels, 0);
    EXPECT_EQ(plain.solver.starts, 1u);
}

TEST(BvSink, SolvesLogTheirParameters) {
    minisat_dsink sink(1);
    const l_bool a = sink.newAtom(0, PLAIN), b = sink.newAtom(1, PLAIN);
    sink.clause(a, b);
    the_logger().verbosity = 1;
    testing::internal::CaptureStdout();
    vec<Lit> none;
    // The result is kept and the verbosity restored before anything is checked, so a failure
    // message is not captured and later tests do not inherit the logging.
    const lbool r = sink.solve(none, 7, true, 12, true);
    const std::string out = testing::internal::GetCapturedStdout();
    the_logger().verbosity = 0;
    EXPECT_EQ(r, l_True);
    EXPECT_NE(out.find("timeout = 7 simp = 1 conflicts = 12 horizontal = 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Horizontal timeout = 7 simp true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("### LEVEL 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("### LEVEL 2\n"), std::string::npos) << out;
    // The horizontal solve also issues a plain one, which keeps the timeout and simplification but
    // runs without the conflict limit: -1 instead of 12.
    EXPECT_NE(out.find("timeout = 7 simp = 1 conflicts = -1 horizontal = 0\n"), std::string::npos) << out;
}

// Horizontal solves answer as plain solves on random word problems, and
// leave every bit level active.
TEST(BvSink, HorizontalSolvesAgreeWithPlainSolves) {
    const int rounds = scaled(150);
    int sat = 0, unsat = 0;
    for (int round = 0; round < rounds; round++) {
        if (!begin_case(round)) continue;
        Formula f;
        RandomFormulas gen(f, 100 + round, 2, 6, 2);
        Term* phi = gen.formula(2);
        if (phi->is_boolean_constant()) continue;
        // Each strategy gets its own sink and clausifier, because the literals and bits of one
        // sink mean nothing in the other.
        minisat_dsink horizontal(0), plain(0);
        word_clausifier wh(&f), wp(&f);
        const l_bool lh = wh(phi, &horizontal), lp = wp(phi, &plain);
        vec<Lit> ah, ap;
        if (lh.is_literal()) ah.push(minisat_dsink::to_lit(lh));
        if (lp.is_literal()) ap.push(minisat_dsink::to_lit(lp));
        // A formula clausified to false is answered without a solve. A literal is passed as an
        // assumption, and a true constant needs none. Even rounds add elimination, so their models
        // also pass through model extension.
        const lbool rh = lh == lb_False ? l_False : horizontal.solve(ah, 0, round % 2 == 0, -1, true);
        const lbool rp = lp == lb_False ? l_False : plain.solve(ap, 0, false, -1, false);
        ASSERT_EQ(rh, rp) << phi;
        (rh == l_True ? sat : unsat)++;
        // No horizontal solve ran in this case, so there is no level state to check.
        if (lh == lb_False) continue;
        EXPECT_EQ(horizontal.active_levels, horizontal.top_bit);
        for (const auto& level : horizontal.bit_levels) {
            if (!level) continue;
            for (int v : *level) EXPECT_EQ(horizontal.solver.is_decision[v], 1);
        }
        if (rh != l_True) continue;
        Values values;
        for (const Term* v : variables(phi)) values[v] = model_value(wh, horizontal, v);
        EXPECT_EQ(eval(phi, values), 1u) << phi;
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
}

// A sink solved over part of a clause set, its activities reset, then
// solved over the whole set: the answers of a fresh solver, checked models
// and conflicts, whether the reset came at level 0 or under assumptions.
TEST(BvSink, ResetActivitiesBetweenGrowingClauseSetsKeepsAnswers) {
    const int rounds = scaled(40);
    int sat = 0, unsat = 0;
    for (int round = 0; round < rounds; round++) {
        if (!begin_case(round)) continue;
        // The ratios are clauses per variable, one below and one above the point where random
        // 3-SAT turns mostly unsatisfiable, so both answers occur. Half the clauses give 1.75 or
        // 2.75, loose enough to expect a model under one assumption.
        const Cnf cnf = random_3sat(50, round % 2 == 0 ? 3.5 : 5.5, 7000 + round);
        Cnf first = cnf;
        first.clauses.resize(cnf.clauses.size() / 2);
        minisat_dsink sink(0);
        ASSERT_TRUE(mini::load(sink.solver, first));
        const std::vector<Lit> assumps = {Lit(round % 50, round % 3 == 0)};
        ASSERT_EQ(mini::checked_solve(sink.solver, first, assumps, false), l_True);
        // The result is ignored: the call only serves to leave an assumption in place for the
        // reset. No clear_assumptions() follows, so loading must work directly after
        // reset_activities().
        if (round % 2 == 1) sink.assume(l_bool::of_var(round % 50));
        sink.reset_activities();
        // The whole set includes the first half again, so those clauses are added twice, which
        // cannot change the answer.
        const bool consistent = mini::load(sink.solver, cnf);
        mini::SimpSolver fresh;
        const bool fresh_consistent = mini::load(fresh, cnf);
        ASSERT_EQ(consistent, fresh_consistent);
        // Loading alone may already refute the set; the fresh solver is then not run and the
        // expected answer is false.
        const lbool expected = fresh_consistent ? fresh.solve(vec<Lit>(), -1, -1, false) : l_False;
        const lbool got = mini::checked_solve(sink.solver, cnf, {}, false);
        ASSERT_EQ(got, expected) << "round " << round;
        (got == l_True ? sat : unsat)++;
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test::bvtest
