// The linear-arithmetic adapter on its own: which atoms it takes, the bounds
// they become (integral tightening, δ for strict real bounds, flipped
// negated slacks), backtrack counts, lazy explanations, the incomplete
// answer of "la", branch-and-bound lemmas and their choice, the cut
// countdown, the integer interfaces' forwarding, and the decisions that
// mend the integer disequality, re-implied literals and shared sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "engine/theory_solver_manager.h"
#include "support/arith_engine_kit.h"
#include "theorysolver/lasolver/la_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Starts an engine over the chosen linear solvers. Most tests below then build a second adapter by
// hand on `*k.engine` and drive it themselves: atoms go through `know`, then `tell_atoms` turns
// them into simplex bounds, `push_constraints` asserts literals, and `check` is followed by a look
// at the lemmas, explanations or fields. Because the test holds that adapter, it can plant records
// in it and read its counters without running the engine's search. The decision tests at the level
// of `solve` use the engine's own solver instead.
struct LaKit : ArithEngineKit {

    // The options are set before `start_engine`, so a test that needs another option has to start
    // from ArithEngineKit itself. `proofs_with_dtc` switches proof logging and delayed combination
    // on together.
    explicit LaKit(std::vector<std::string> solvers = {"la"}, bool proofs_with_dtc = false, bool split_eq = false) {
        options.tsolver = std::move(solvers);
        options.split_eq = split_eq;
        options.print_model = true;
        options.use_proof_logging = proofs_with_dtc ? 1 : 0;
        options.dtc = proofs_with_dtc;
        start_engine();
    }
    // Asks the engine for the atom's variable, so the literal fits both the engine and a
    // hand-built adapter over it.
    Lit lit(Term* atom, bool negated = false) { return Lit(engine->atom_to_var(atom), negated); }
};

// The bound the simplex was told for an atom (or its negation).
const lasolver::RangeConstraint& told(LaSolverInterface& a, Term* atom, bool negated) {
    // An atom and its negation have separate constraint ids, each with its own bound. `at` throws
    // for an atom that was set aside or not yet told, which fails the test rather than inventing a
    // bound.
    return a.solver->constraints.at(a.term_mapper.map_term(atom, negated));
}

// An equality with an uninterpreted term, x = f(y), is set aside, while the same f(y) inside a sum
// is accepted as one more summand.
TEST(LaAtoms, UninterpretedEqualitiesAreSetAsideSumsAccepted) {
    LaKit k;
    Term* x = k.var("x", false);
    Term* y = k.var("y", false);
    DataType ft;
    ft.add_type(SimpleDataType::TYPE_REAL, 0);
    ft.add_type(SimpleDataType::TYPE_REAL, 0);
    k.f.declare_variable("f", ft);
    std::vector<Term*> args{y};
    Term* fy = k.f.make_UIF("f", args);
    Term* eq = k.f.make_equal(x, fy);
    Term* sum = k.f.make_leq(k.f.make_plus(x, fy), k.num("3"));
    k.know({eq, sum});
    LaSolverInterface a(*k.engine, false);
    // The sum is told twice on purpose: the repeat must reuse the first mapping and add no second
    // slack row.
    a.tell_atoms({eq, sum, sum});
    EXPECT_EQ(a.ignored_atoms.count(eq), 1u);
    EXPECT_EQ(a.ignored_atoms.count(sum), 0u);
    EXPECT_EQ(a.solver->constraints.count(a.term_mapper.map_term(sum, false)), 1u);
    EXPECT_EQ(a.solver->constraints.count(a.term_mapper.map_term(sum, true)), 1u);
    EXPECT_EQ(a.solver->equation_ids.size(), 1);  // one slack row for x + f(y)
}

// DNumber(c, d) stands for c + d·δ. Over the integers x < 5 becomes x <= 4 with negation x >= 5;
// over the reals it becomes x <= 5 - δ, again with negation x >= 5. So the two bounds of an atom
// leave no gap and do not overlap.
TEST(LaAtoms, StrictBoundsTightenOverIntegersAndShiftByDeltaOverReals) {
    struct Case {
        bool integer;
        DNumber atom_bound, negation_bound;
        int atom_kind, negation_kind;
    };
    const Case cases[] = {
        {true, DNumber(4, 0), DNumber(5, 0), lasolver::RangeConstraint::UPPER, lasolver::RangeConstraint::LOWER},
        {false, DNumber(5, -1), DNumber(5, 0), lasolver::RangeConstraint::UPPER, lasolver::RangeConstraint::LOWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.integer ? "integer" : "real");
        LaKit k;
        Term* x = k.var("x", c.integer);
        Term* lt = k.f.make_lt(x, k.num("5"));
        k.know({lt});
        LaSolverInterface a(*k.engine, false);
        a.tell_atoms({lt});
        EXPECT_EQ(a.integer_problem, c.integer);
        EXPECT_EQ(told(a, lt, false).kind(), c.atom_kind);
        EXPECT_EQ(told(a, lt, false).bound, c.atom_bound);
        EXPECT_EQ(told(a, lt, true).kind(), c.negation_kind);
        EXPECT_EQ(told(a, lt, true).bound, c.negation_bound);
    }
}

// One real variable is enough to rule out integral tightening: x - y < 3 with y real keeps the
// bound 3 - δ instead of 2. The second half shows -y - z <= 3 read as y + z >= -3, a lower bound
// on the slack that y + z <= 4 already owns.
TEST(LaAtoms, MixedSumIsNotIntegralAndNegatedSumSharesTheSlack) {
    LaKit k;
    Term* x = k.var("x", true);
    Term* y = k.var("y", false);
    Term* mixed = k.f.make_lt(k.f.make_minus(x, y), k.num("3"));
    Term* z = k.var("z", false);
    Term* sum = k.f.make_leq(k.f.make_plus(y, z), k.num("4"));
    Term* negsum = k.f.make_leq(k.f.make_minus(k.f.make_negate(y), z), k.num("3"));
    k.know({mixed, sum, negsum});
    LaSolverInterface a(*k.engine, false);
    a.tell_atoms({mixed, sum});
    EXPECT_EQ(told(a, mixed, false).bound, DNumber(3, -1));
    // Row count and slack variable are taken before the negated sum is told, so that sharing shows
    // as no change in either.
    const int rows = a.solver->equation_ids.size();
    const int s = told(a, sum, false).var;
    a.tell_atoms({negsum});
    EXPECT_EQ(a.solver->equation_ids.size(), rows);  // no new row
    EXPECT_EQ(told(a, negsum, false).var, s);
    EXPECT_EQ(told(a, negsum, false).kind(), lasolver::RangeConstraint::LOWER);
    EXPECT_EQ(told(a, negsum, false).bound, DNumber(-3, 0));
}

// The bounds go in from weakest to tightest, x <= 5 down to x <= 1, so every push really tightens
// the upper bound. Three literals follow the first backtrack point and two the second; returning
// to point 1 leaves 3, returning to point 0 leaves none.
TEST(LaSearch, BacktrackPointsRestoreCounts) {
    LaKit k;
    std::vector<Term*> atoms;
    Term* x = k.var("x", false);
    for (const char* c : {"1", "2", "3", "4", "5"}) atoms.push_back(k.f.make_leq(x, k.num(c)));
    k.know(atoms);
    LaSolverInterface a(*k.engine, false);
    a.tell_atoms(atoms);
    EXPECT_EQ(a.push_constraints({}), 0);
    a.push_backtrack_point();
    EXPECT_EQ(a.push_constraints({k.lit(atoms[4]), k.lit(atoms[3]), k.lit(atoms[2])}), 3);
    a.push_backtrack_point();
    EXPECT_EQ(a.push_constraints({k.lit(atoms[1]), k.lit(atoms[0])}), 2);
    // Compared as a difference: going back to point 1 must take exactly the two later constraints
    // off the simplex stack.
    const size_t stack = a.solver->constraint_stack.size();
    a.goto_backtrack_point(1);
    EXPECT_EQ(a.pushed_count, 3);
    EXPECT_EQ(a.solver->constraint_stack.size(), stack - 2);
    a.goto_backtrack_point(0);
    EXPECT_EQ(a.pushed_count, 0);
    EXPECT_TRUE(a.solver->constraint_stack.empty());
}

TEST(LaSearch, LazyThresholdRefusesLongUnforcedExplanations) {
    LaKit k;
    Term* x = k.var("x", false);
    Term* atom = k.f.make_leq(x, k.num("1"));
    k.know({atom});
    LaSolverInterface a(*k.engine, false);
    a.tell_atoms({atom});
    const int id = a.term_mapper.map_term(atom, false);
    // Five reasons are planted directly, with no search behind them; the test looks at how many
    // come back, not at which.
    a.explanations[id].reasons = {3, 4, 5, 6, 7};
    std::vector<Lit> out;
    // With threshold 3 the five reasons are too many, so an unforced request is refused and leaves
    // `out` empty. The forced request ignores the threshold.
    a.set_lazy_explanation_threshold(3);
    EXPECT_FALSE(a.get_explanation(k.lit(atom), &out, false));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(a.get_explanation(k.lit(atom), &out, true));
    EXPECT_EQ(out.size(), 5u);
    out.clear();
    // A threshold of 0 means no limit, not a limit of zero: the unforced request now succeeds.
    // `out` was cleared first, so its five entries come from this call.
    a.set_lazy_explanation_threshold(0);
    EXPECT_TRUE(a.get_explanation(k.lit(atom), &out, false));
    EXPECT_EQ(out.size(), 5u);
}

// 2x = 1 over the integers: "la" cannot decide it, "laz" branches.
struct TwoXIsOne {
    LaKit k;
    Term* x;
    Term* eq;
    // `solvers` picks what the engine runs; the tests still build the adapter under test over
    // `k.engine`.
    explicit TwoXIsOne(std::vector<std::string> solvers = {"la"}) : k(std::move(solvers)) {
        x = k.var("x", true);
        eq = k.f.make_equal(k.f.make_times(k.num("2"), x), k.num("1"));
        k.know({eq});
    }
};

// x = 1/2 satisfies the rational relaxation, so `check(true)` accepts it. `check(false)` has to
// answer for the integers, and an adapter built with `false` as second argument has no branching
// to fall back on, so it throws instead of claiming a model.
TEST(LaSearch, LaIsIncompleteOnANonIntegralIntegerModel) {
    TwoXIsOne p;
    LaSolverInterface a(*p.k.engine, false);
    a.set_fully_incremental();
    a.tell_atoms({p.eq});
    a.push_backtrack_point();
    a.push_constraints({p.k.lit(p.eq)});
    EXPECT_TRUE(a.check(true));
    EXPECT_THROW(a.check(false), TheorySolver::ExceptionIncomplete);
    EXPECT_EQ(a.get_name(), "la");
}

// The split must round down, not towards zero: 1/2 gives 0 and 1, and -5/2 gives -3 and -2.
// Truncating -5/2 to -2 would give the wrong pair of neighbours.
TEST(LaClauses, BranchAndBoundSplitsAtTheFloor) {
    struct Case {
        const char* rhs;
        const char* expected;
    };
    // 2x = 1 gives x = 1/2; 2x = -5 gives x = -5/2.
    const Case cases[] = {{"1", "(x <= 0) | (1 <= x)"}, {"-5", "(x <= -3) | (-2 <= x)"}};
    for (const Case& c : cases) {
        LaKit k;
        Term* x = k.var("x", true);
        Term* eq = k.f.make_equal(k.f.make_times(k.num("2"), x), k.num(c.rhs));
        k.know({eq});
        // The second argument `true` lets the adapter answer a fractional model with lemmas; with
        // `false` the same situation ends in ExceptionIncomplete.
        LaSolverInterface a(*k.engine, true);
        a.tell_atoms({eq});
        a.push_backtrack_point();
        a.push_constraints({k.lit(eq)});
        ASSERT_TRUE(a.check(false));
        ASSERT_FALSE(a.cuts_built);  // no cut ratio set
        std::vector<std::vector<Term*>> clauses;
        TheorySolver::NewClausesFlags flags = TheorySolver::NewClausesFlags(0);
        ASSERT_TRUE(a.get_new_clauses(&clauses, flags, nullptr));
        EXPECT_EQ(int(flags), 7);
        ASSERT_EQ(clauses.size(), 2u);
        ASSERT_EQ(clauses[0].size(), 2u);
        // The expected atoms are built from the simplex's own floor, and `c.expected` labels a
        // failure. Terms are compared by address, which works because the formula returns the same
        // Term for the same atom.
        QNumber floor_value;
        a.solver->get_floor_value(a.term_mapper.variable(x, true), floor_value);
        Term* lo = k.f.make_leq(x, k.f.make_number(qnumber_to_str(floor_value)));
        Term* hi = k.f.make_leq(k.f.make_number(qnumber_to_str(floor_value + 1)), x);
        EXPECT_EQ(clauses[0][0], lo) << c.expected;
        EXPECT_EQ(clauses[0][1], hi) << c.expected;
        // The second clause, not lo or not hi, says that the two halves exclude each other; with
        // the first clause exactly one of them holds.
        EXPECT_EQ(clauses[1][0], k.f.make_not(lo));
        EXPECT_EQ(clauses[1][1], k.f.make_not(hi));
    }
}

// The ranges are 10 - 0 = 10 for x, 5 - 2 = 3 for y and 10 - 7 = 3 for z, so y and z tie and both
// beat x.
TEST(LaClauses, BranchChoosesTheSmallestRangeEarliestOnTies) {
    LaKit k;
    Term* x = k.var("x", true);
    Term* y = k.var("y", true);
    Term* z = k.var("z", true);
    std::vector<Term*> atoms = {k.f.make_geq(x, k.num("0")), k.f.make_leq(x, k.num("10")),
                                k.f.make_geq(y, k.num("2")), k.f.make_leq(y, k.num("5")),
                                k.f.make_geq(z, k.num("7")), k.f.make_leq(z, k.num("10"))};
    k.know(atoms);
    LaSolverInterface a(*k.engine, true);
    a.tell_atoms(atoms);
    a.push_backtrack_point();
    std::vector<Lit> lits;
    for (Term* t : atoms) lits.push_back(k.lit(t));
    a.push_constraints(lits);
    // The bounds must have reached the simplex before ranges can be compared.
    ASSERT_TRUE(a.check(true));
    const int vx = a.term_mapper.variable(x, true), vy = a.term_mapper.variable(y, true),
              vz = a.term_mapper.variable(z, true);
    // Sets the candidates and the last check result by hand, so one adapter serves several choices
    // without a new search. The first literal of the first clause is "variable <= floor", hence
    // child 0 is the variable branched on.
    auto chosen = [&](std::vector<int> candidates) {
        a.branch_candidates = candidates;
        a.last_check_result = true;
        std::vector<std::vector<Term*>> clauses;
        TheorySolver::NewClausesFlags flags = TheorySolver::NewClausesFlags(0);
        EXPECT_TRUE(a.get_new_clauses(&clauses, flags, nullptr));
        return clauses.at(0).at(0)->get_child(0);
    };
    EXPECT_EQ(chosen({vx, vy}), y);
    EXPECT_EQ(chosen({vy, vz}), y);  // equal ranges 3: the earlier one
    // The same tie with the order swapped gives z, so position among the candidates decides, not
    // the variable's number or name.
    EXPECT_EQ(chosen({vz, vy}), z);
}

// With ratio 2 the countdown runs 1, 0, 2 and repeats: two calls count down and the third refills
// it, which is the one call in three without an attempt. Unset it stays at 0, and -1 stays as it
// is instead of counting down.
TEST(LaCuts, CountdownAttemptsNOfEveryNPlusOneCalls) {
    struct Case {
        const char* ratio;
        std::vector<int> countdowns;
    };
    const Case cases[] = {{nullptr, {0, 0, 0}}, {"2", {1, 0, 2, 1, 0, 2}}, {"-1", {-1, -1, -1}}};
    for (const Case& c : cases) {
        // The environment is prepared before the kit and the adapter exist, so both start under
        // this case's ratio.
        if (c.ratio)
            setenv("QORV_LA_BRANCH_CUT_RATIO", c.ratio, 1);
        else
            unsetenv("QORV_LA_BRANCH_CUT_RATIO");
        LaKit k;
        LaSolverInterface a(*k.engine, true);
        std::vector<int> seen;
        for (size_t i = 0; i < c.countdowns.size(); i++) {
            // No rows were told, so the result is false throughout; the countdown moves all the
            // same, and it alone is compared.
            EXPECT_FALSE(a.build_gomory_cut());  // nothing to cut
            seen.push_back(a.cut_countdown);
        }
        EXPECT_EQ(seen, c.countdowns) << (c.ratio ? c.ratio : "unset");
    }
    // The variable belongs to the whole process; left set, it would reach later tests, such as
    // those that count on no cut being built.
    unsetenv("QORV_LA_BRANCH_CUT_RATIO");
}

// Decision: an integer negated equality is never lost. x <= y, y <= x,
// not (x = y) is unsat in every adapter whatever split_eq says, also when
// the negated equality is queued without split_negated_eqs (proof logging
// with delayed combination); without y <= x a model has x < y.
TEST(LaDecisions, IntegerDisequalityIsNeverLost) {
    // Three adapters times three switches, 24 runs in all, each with a fresh engine.
    for (const char* name : {"la", "laz", "lazold"})
        for (bool split_eq : {false, true})
            for (bool proofs_with_dtc : {false, true})
                for (bool both_bounds : {true, false}) {
                    SCOPED_TRACE(std::string(name) + (split_eq ? " split_eq" : "") +
                                 (proofs_with_dtc ? " proofs" : "") + (both_bounds ? " x = y forced" : ""));
                    LaKit k({name}, proofs_with_dtc, split_eq);
                    Term* x = k.var("x", true);
                    Term* y = k.var("y", true);
                    Term* eq = k.f.make_equal(x, y);
                    // Units go to the engine as clauses, so the solver meets the disequality the
                    // way it would in a real run, through the engine's own queueing.
                    k.engine->add_clause({k.f.make_leq(x, y)}, false, true);
                    if (both_bounds) k.engine->add_clause({k.f.make_leq(y, x)}, false, true);
                    k.engine->add_clause({k.f.make_not(eq)}, false, true);
                    // With both bounds x = y is forced and the negated equality makes the set
                    // unsatisfiable; with x <= y alone a model must exist.
                    ASSERT_EQ(k.engine->solve({}), !both_bounds);
                    if (!both_bounds) {
                        // A lost disequality would show here as x = y. The denominators are
                        // checked as well, since a fractional x < y would satisfy the relaxation
                        // but not the integer problem.
                        EXPECT_LT(k.value(x), k.value(y));
                        EXPECT_EQ(k.value(x).get_den(), 1);
                        EXPECT_EQ(k.value(y).get_den(), 1);
                    }
                }
}

// Decision: a literal implied again after it was assigned keeps its
// reasons (and proof).
TEST(LaDecisions, AssignedImpliedLiteralKeepsItsRecord) {
    LaKit k;
    Term* x = k.var("x", false);
    Term* le1 = k.f.make_leq(x, k.num("1"));
    Term* le2 = k.f.make_leq(x, k.num("2"));
    k.know({le1, le2});
    LaSolverInterface a(*k.engine, false);
    a.tell_atoms({le1, le2});
    const int id2 = a.term_mapper.map_term(le2, false);
    // 99 is a marker: a freshly written explanation would replace it with the constraint that did
    // the implying, x <= 1.
    a.explanations[id2].reasons = {99};
    // Assign le2 in the SAT core, then let le1 imply it.
    k.engine->newDecisionLevel();
    // The assignment has to come before le1 is pushed, so that x <= 2 is already true in the
    // engine when the simplex derives it again.
    k.engine->uncheckedEnqueue(k.lit(le2), nullptr);
    a.push_backtrack_point();
    a.push_constraints({k.lit(le1)});
    ASSERT_TRUE(a.check(true));
    std::vector<Lit> implied;
    a.get_implied_literals(&implied);
    // The literal is still reported as implied; what must not change is its recorded reasons.
    ASSERT_NE(std::find(implied.begin(), implied.end(), k.lit(le2)), implied.end());
    EXPECT_EQ(a.explanations[id2].reasons, std::vector<int>{99});
}

// Under dual rail an implied literal is read as the engine reads it: a
// positive literal of v by its second rail v + 1. The first rail decided
// false leaves the atom open, so the implication is explained afresh; the
// second rail decided false settles it, so the record stays whole.
TEST(LaDecisions, DualRailReadsAnImpliedLiteralByTheRailTheEngineReads) {
    for (int dual : {1, 2})
        for (bool first_rail : {true, false}) {
            SCOPED_TRACE(std::to_string(dual) + (first_rail ? " first rail false" : " second rail false"));
            // Uses ArithEngineKit and not LaKit, whose constructor starts the engine before
            // `dual_rail` could be set.
            ArithEngineKit k;
            k.options.tsolver = {"la"};
            k.options.dual_rail = dual;
            k.start_engine();
            Term* x = k.var("x", false);
            Term* le1 = k.f.make_leq(x, k.num("1"));
            Term* le2 = k.f.make_leq(x, k.num("2"));
            k.know({le1, le2});
            LaSolverInterface a(*k.engine, false);
            a.tell_atoms({le1, le2});
            const int v1 = k.engine->atom_to_var(le1), v2 = k.engine->atom_to_var(le2);
            const int id2 = a.term_mapper.map_term(le2, false);
            a.explanations[id2].reasons = {99};
            k.engine->newDecisionLevel();
            // Assigns false to v2 or to v2 + 1. Just the second one decides how the positive
            // literal of le2 is read.
            k.engine->uncheckedEnqueue(Lit(first_rail ? v2 : v2 + 1, true), nullptr);
            a.push_backtrack_point();
            a.push_constraints({Lit(v1)});
            ASSERT_TRUE(a.check(true));
            std::vector<Lit> implied;
            a.get_implied_literals(&implied);
            ASSERT_NE(std::find(implied.begin(), implied.end(), Lit(v2)), implied.end());
            std::vector<Lit> reasons;
            ASSERT_TRUE(a.get_explanation(Lit(v2), &reasons, true));
            // With the first rail false the marker gives way to the real reason, le1; with the
            // second rail false the marker survives. The latter is read from the record itself,
            // since 99 is no constraint of this test.
            if (first_rail)
                EXPECT_EQ(reasons, std::vector<Lit>{Lit(v1)});
            else
                EXPECT_EQ(a.explanations[id2].reasons, std::vector<int>{99});
        }
}

// The searches that answer false matter most: they cannot stop early at an integer variable and
// must cover the whole term.
TEST(LaDecisions, IntegerVariableSearchVisitsSharedSubtermsOnce) {
    LaKit k;
    Term* r = k.var("r", false);
    Term* n = k.var("n", true);
    // 60 levels of s + s: exponential as a tree, linear as a graph.
    Term* s = r;
    // Each round doubles the paths to r, so a walk that did not remember visited terms would
    // follow 2^60 of them, while the graph gains one sum per round.
    for (int i = 0; i < 60; i++) s = k.f.make_plus(s, s);
    EXPECT_FALSE(term_has_int_var(k.f.make_leq(s, k.num("1"))));
    EXPECT_TRUE(term_has_int_var(k.f.make_leq(k.f.make_plus(s, n), k.num("1"))));
    // A 10^6-deep sum does not overflow the stack.
    Term* deep = r;
    // The names cycle through v0, v1 and v2, so the term is deep but has few variables. One call
    // frame per level would be a million frames, so the search cannot recurse along the sum.
    for (int i = 0; i < 1000000; i++) deep = k.f.make_plus(deep, k.var("v" + std::to_string(i % 3), false));
    EXPECT_FALSE(term_has_int_var(k.f.make_leq(deep, k.num("1"))));
}

// "lazold" also reports the name "laz", so the name cannot tell the two integer interfaces apart;
// the casts check which class the manager made.
TEST(LaZ, NamesAndForwarding) {
    LaKit k({"laz"});
    TheorySolverManager& m = the_theory_solver_manager();
    // The caller owns what `create_solver` returns. The pointers are declared after `k` and so are
    // destroyed before the engine they refer to.
    std::unique_ptr<TheorySolver> la(m.create_solver("la", *k.engine));
    std::unique_ptr<TheorySolver> laz(m.create_solver("laz", *k.engine));
    std::unique_ptr<TheorySolver> lazold(m.create_solver("lazold", *k.engine));
    EXPECT_EQ(la->get_name(), "la");
    EXPECT_EQ(laz->get_name(), "laz");
    EXPECT_EQ(lazold->get_name(), "laz");
    EXPECT_NE(dynamic_cast<LaZSolver2Interface*>(laz.get()), nullptr);
    EXPECT_NE(dynamic_cast<LaZSolverInterface*>(lazold.get()), nullptr);
}

// The integer solver is a second step. With x <= 3 alone the relaxation already has an integral
// solution and the call count stays 0; adding 2x = 1 forces x = 1/2, and the count rises to 1.
TEST(LaZ, IntegralRelaxationAnswersWithoutTheIntegerSolver) {
    TwoXIsOne p({"laz"});
    Term* le = p.k.f.make_leq(p.x, p.k.num("3"));
    p.k.know({le});
    LaZSolver2Interface z(*p.k.engine);
    z.set_fully_incremental();
    z.tell_atoms({p.eq, le});
    z.push_backtrack_point();
    EXPECT_EQ(z.push_constraints({p.k.lit(le)}), 1);
    EXPECT_TRUE(z.check(false));
    EXPECT_EQ(z.last_answer, LaZSolverBase::RELAXATION_INTEGRAL);
    EXPECT_EQ(z.euler_calls, 0);
    z.push_backtrack_point();
    z.push_constraints({p.k.lit(p.eq)});
    EXPECT_FALSE(z.check(false));  // x = 1/2: the integer solver refutes 2x = 1
    EXPECT_EQ(z.euler_calls, 1);
    std::vector<Lit> conflict;
    z.get_conflict_set(&conflict);
    // The conflict has to name 2x = 1, the literal that makes the set infeasible; whether x <= 3
    // is named too is left open.
    EXPECT_NE(std::find(conflict.begin(), conflict.end(), p.k.lit(p.eq)), conflict.end());
    z.goto_backtrack_point(0);
}

// A negated equality is no single bound, so the check may answer true while the split x < y or x >
// y is still owed as lemmas.
TEST(LaZ, PendingNegatedEqualityIsSplitThroughThePendingLemmas) {
    LaKit k({"laz"});
    Term* x = k.var("x", true);
    Term* y = k.var("y", true);
    Term* eq = k.f.make_equal(x, y);
    Term* bx = k.f.make_leq(x, k.num("3"));
    k.know({eq, bx});
    LaZSolver2Interface z(*k.engine);
    z.tell_atoms({eq, bx});
    z.push_backtrack_point();
    z.push_constraints({k.lit(bx), k.lit(eq, true)});
    EXPECT_TRUE(z.check(false));
    EXPECT_EQ(z.euler_calls, 1);
    std::vector<std::vector<Term*>> clauses;
    TheorySolver::NewClausesFlags flags = TheorySolver::NewClausesFlags(0);
    ASSERT_TRUE(z.get_new_clauses(&clauses, flags, nullptr));
    EXPECT_EQ(int(flags), 7);
    EXPECT_EQ(clauses.size(), 4u);
    clauses.clear();
    // The pending lemmas are handed over once. A second request without a new check finds nothing,
    // so the engine is not given the same clauses again.
    EXPECT_FALSE(z.get_new_clauses(&clauses, flags, nullptr));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
