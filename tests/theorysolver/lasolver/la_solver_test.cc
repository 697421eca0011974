// The simplex solver on small fixtures: bound pushes and their trail, push
// conflicts, pops, the check with its pivot choices, conflict sets and
// proofs, roll-back, initialisation and rows told late.
#include <gtest/gtest.h>

#include <sstream>

#include "support/child_process.h"
#include "theorysolver/lasolver/la_solver_kit.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

using kit::Atom;
using kit::d;
using kit::Fixture;
using kit::on_x;
using kit::Row;
using kit::System;
using Trail = std::vector<std::pair<int, int>>;

// Shorthands for the kind field of an Atom, which is filled in the order id, variable, kind,
// constant and, where given, the coefficient of δ: Atom{2, 1, LOWER, 3, 1} says that variable 1 is
// at least 3 + δ.
constexpr int LOWER = RangeConstraint::LOWER, EQUAL = RangeConstraint::EQUAL, UPPER = RangeConstraint::UPPER;


// x3 = x1 + x2 with atoms 1: x1 <= 1, 2: x2 <= 1, 3: x3 >= c3 (+ δ3).
System sum_system(int c3, int delta3 = 0) {
    // A row names its basic variable first and then its terms as (coefficient, variable). With x1
    // and x2 both at most 1 the sum reaches 2 at most, so c3 = 2 is the largest feasible whole
    // bound and c3 = 3 gives a conflict.
    System s;
    s.num_vars = 2;
    s.rows = {Row{3, {{1, 1}, {1, 2}}}};
    s.atoms = {Atom{1, 1, UPPER, 1}, Atom{2, 2, UPPER, 1}, Atom{3, 3, LOWER, c3, delta3}};
    return s;
}


// A trail entry pairs the atom id with -1 when the push left the bounds as they were. Here x >= 3
// follows from x >= 5, so atom 2 is recorded without a bound element, and its pop must not take
// away the element of atom 1.
TEST(LaSolverPush, BoundThatTightensNothingLeavesOnlyATrailEntry) {
    Fixture f(on_x({Atom{1, 1, LOWER, 5}, Atom{2, 1, LOWER, 3}}));
    EXPECT_TRUE(f.s.push_constraint(1));
    EXPECT_TRUE(f.s.push_constraint(2));
    EXPECT_EQ(f.s.constraint_stack, (Trail{{1, 1}, {2, -1}}));
    EXPECT_EQ(f.s.bounds[1].get_lower_constraint_index(), 1);
    f.s.pop_constraint();
    EXPECT_EQ(kit::to_delta(f.s.bounds[1].lower()), d(5));
    EXPECT_EQ(f.value(1), d(5));  // the non-basic variable sits on its bound
}

// Bounds are compared with their δ part: 3 + δ against an upper bound of 3 is a conflict at push
// time, while a plain 3 meets that bound and fixes x at 3.
TEST(LaSolverPush, StrictBoundAgainstTheOppositeBound) {
    Fixture f(on_x({Atom{1, 1, UPPER, 3}, Atom{2, 1, LOWER, 3, 1}, Atom{3, 1, LOWER, 3}}));
    EXPECT_TRUE(f.s.push_constraint(1));
    EXPECT_FALSE(f.s.push_constraint(2));  // 3 + δ > 3
    EXPECT_EQ(f.s.conflict_set, (std::vector<int>{1, 2}));
    EXPECT_TRUE(f.s.in_conflict);
    // The refused atom does not count as asserted, yet its push still needs a matching pop, and
    // that pop is what ends the conflict.
    EXPECT_TRUE(f.s.constraints[2].unasserted());
    f.s.pop_constraint();
    EXPECT_FALSE(f.s.in_conflict);
    EXPECT_TRUE(f.s.push_constraint(3));  // meets the upper bound: x is fixed
    EXPECT_EQ(kit::to_delta(f.s.bounds[1].lower()), kit::to_delta(f.s.bounds[1].upper()));
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.value(1), d(3));
}

// An equality is pushed as a lower and an upper half, so one push leaves two trail entries. With x
// <= 2 in place, x >= 4 conflicts and x <= 4 tightens nothing, which makes both entries -1. The
// single pop has to remove both.
TEST(LaSolverPush, EqualityWhoseLowerHalfConflicts) {
    Fixture f(on_x({Atom{1, 1, UPPER, 2}, Atom{2, 1, EQUAL, 4}}));
    f.s.push_constraint(1);
    EXPECT_FALSE(f.s.push_constraint(2));
    EXPECT_EQ(f.s.constraint_stack, (Trail{{1, 1}, {2, -1}, {2, -1}}));
    EXPECT_FALSE(f.s.check());
    f.s.pop_constraint();  // one pop per push
    EXPECT_EQ(f.s.constraint_stack, (Trail{{1, 1}}));
    EXPECT_FALSE(f.s.in_conflict);
    EXPECT_EQ(kit::to_delta(f.s.bounds[1].upper()), d(2));
    f.s.pop_constraint();  // everything pushed since the last true check
    EXPECT_TRUE(f.s.check());
}

// The lower half of x = 4 repeats the bound of atom 1 and adds no element; the upper half adds
// one. The height of 3 is therefore the bottom element, atom 1 and that upper half, and the pop
// must return it to 2 with atom 1 still the source of the lower bound.
TEST(LaSolverPush, EqualityOnAMetLowerBoundPushesOnlyItsUpperHalf) {
    Fixture f(on_x({Atom{1, 1, LOWER, 4}, Atom{2, 1, EQUAL, 4}}));
    f.s.push_constraint(1);
    EXPECT_TRUE(f.s.push_constraint(2));
    EXPECT_EQ(f.s.constraint_stack, (Trail{{1, 1}, {2, -1}, {2, 1}}));
    EXPECT_EQ(f.s.bounds[1].height(), 3u);
    f.s.pop_constraint();
    EXPECT_EQ(f.s.bounds[1].height(), 2u);
    EXPECT_EQ(f.s.bounds[1].get_lower_constraint_index(), 1);
    EXPECT_TRUE(f.s.bounds[1].upper().is_infinite());
}

// Atom 3 would tighten the upper bound from 0 to -5, but during a conflict it gets a trail entry
// of -1 and nothing else. The bounds and the conflict set keep describing the first conflict, and
// the entry keeps pushes and pops paired.
TEST(LaSolverPush, PushWhileInConflictOnlyRecords) {
    Fixture f(on_x({Atom{1, 1, UPPER, 0}, Atom{2, 1, LOWER, 1}, Atom{3, 1, UPPER, -5}}));
    f.s.push_constraint(1);
    EXPECT_FALSE(f.s.push_constraint(2));
    EXPECT_FALSE(f.s.push_constraint(3));
    EXPECT_EQ(f.s.constraint_stack.back(), (std::pair<int, int>{3, -1}));
    EXPECT_EQ(kit::to_delta(f.s.bounds[1].upper()), d(0));
    EXPECT_EQ(f.s.conflict_set, (std::vector<int>{1, 2}));
    EXPECT_FALSE(f.s.check());
}

// Height 1 means that just the unbounded bottom element is left, which is the state before the
// first push.
TEST(LaSolverPush, PoppingEverythingRestoresTheBottomElement) {
    Fixture f(on_x({Atom{1, 1, UPPER, 0}, Atom{2, 1, LOWER, -1}}));
    f.s.push_constraint(1);
    f.s.push_constraint(2);
    f.s.pop_constraint();
    f.s.pop_constraint();
    EXPECT_EQ(f.s.bounds[1].height(), 1u);
    EXPECT_TRUE(f.s.bounds[1].lower().is_infinite());
    EXPECT_TRUE(f.s.bounds[1].upper().is_infinite());
    EXPECT_TRUE(f.s.constraint_stack.empty());
    EXPECT_TRUE(f.s.constraints[1].unasserted());
}

// The second equation reuses row id -1 but says x3 = x1. If it replaced the first row, that row
// would have two entries; the expected three are x1, x2 and the basic x3.
TEST(LaSolverPush, ARepeatedRowIdIsIgnored) {
    Fixture f(sum_system(0));
    Equation other;
    other.add_var(1, 1);
    other.add_var(-1, 3);
    other.set_basic_var(3);
    f.s.tell_equation(-1, other);
    EXPECT_EQ(f.s.equation_ids.size(), 1);
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.s.tableau.row(3).size(), 3);
}

// The proof cites the half of the equality that it uses, x >= 4, marked [>=]. Added to x <= 2 with
// coefficient 1 each, it yields 4 <= 2.
TEST(LaSolverPush, PushConflictProofCombinesTheTwoBounds) {
    Fixture f(on_x({Atom{1, 1, EQUAL, 4}, Atom{2, 1, UPPER, 2}}), true);
    f.s.push_constraint(1);
    EXPECT_FALSE(f.s.push_constraint(2));
    std::ostringstream os;
    f.s.get_conflict_proof()->print(os, 0);
    EXPECT_EQ(os.str(), "(LACOMB: \n (LAHYP: c1 [>=]) [1],\n (LAHYP: c2) [1])");
    EXPECT_TRUE(kit::proof_refutes(f.sys, f.s.get_conflict_proof()));
}

// The text lists the top element first. Popping constraint 5 while 6 lies above it takes the
// height from 3 to 1, so the elements above the named one go with it.
TEST(LaSolverPush, BoundStackText) {
    VariableBounds b;
    EXPECT_EQ(b.to_str(), "{ <-1,0,-INF,+INF> } ");
    b.push_bounds(5, false, DNumber(3, 0), DNumber::plus_inf);
    b.push_bounds(6, true, DNumber(3, 0), DNumber(7, -1));
    EXPECT_EQ(b.to_str(), "{ <6,1,<3,0>,<7,-1>> ; <5,0,<3,0>,+INF> ; <-1,0,-INF,+INF> } ");
    b.pop_constraint(5);
    EXPECT_EQ(b.height(), 1u);
    b.pop_constraint(5);  // the bottom element stays
    EXPECT_EQ(b.height(), 1u);
}

TEST(LaSolverPush, InternalErrorsAbortWithAMessage) {
    // An internal error aborts the process, so each case runs in a child whose exit state and
    // error text can be inspected. Fresh bounds hold no pushed upper bound, hence there is no
    // constraint index to return.
    auto no_upper = qorv::test::run_in_child([] { VariableBounds().get_upper_constraint_index(); });
    EXPECT_FALSE(no_upper.exited);
    EXPECT_NE(no_upper.err.find("lasolver: internal error"), std::string::npos);
    auto bad_kind = qorv::test::run_in_child([] {
        Solver s(false, 0);
        s.tell_lower_bound(1, 1, DNumber(0, 0));
        // Overwriting the flags of a correctly told constraint gives it a kind that the push does
        // not know.
        s.constraints[1].flags = 7;
        s.push_constraint(1);
    });
    EXPECT_FALSE(bad_kind.exited);
    EXPECT_NE(bad_kind.err.find("unknown kind"), std::string::npos);
}

// All values start at 0, which satisfies x3 = x1 + x2, and an atom that is told but not pushed
// does not bind.
TEST(LaSolverCheck, NothingPushedAnswersTrueWithoutPivots) {
    Fixture f(sum_system(3));
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.s.num_pivots, 0);
    for (int v : {1, 2, 3}) EXPECT_EQ(f.value(v), d(0));
}

// Trace: x3 leaves the basis at 3 and lifts one summand to 3, above its bound of 1. That summand
// leaves at 1 and the other becomes 3 - 1 = 2, again above 1. Now x3 cannot fall and the first
// summand cannot grow, so after two pivots the row itself is the conflict. The set is compared in
// order, and must be the same with and without proofs.
TEST(LaSolverCheck, InfeasibleSumGivesTheRowConflict) {
    for (bool proofs : {false, true}) {
        Fixture f(sum_system(3), proofs);
        for (int id : {1, 2, 3}) EXPECT_TRUE(f.s.push_constraint(id));
        EXPECT_FALSE(f.s.check());
        EXPECT_EQ(f.s.num_pivots, 2);
        EXPECT_EQ(f.s.conflict_set, (std::vector<int>{2, 1, 3}));
        if (proofs) {
            EXPECT_TRUE(kit::proof_refutes(f.sys, f.s.get_conflict_proof()));
            std::ostringstream os;
            f.s.get_conflict_proof()->print(os, 0);
            EXPECT_EQ(os.str(),
                      "(LACOMB: SECOND\n (LACOMB: SECOND\n  (LAHYP: c2) [1],\n  (LAHYP: c1) [1]- +) [1],\n"
                      " (LAHYP: c3) [1]+ +)");
        }
        // Values roll back to the last consistent assignment.
        for (int v : {1, 2, 3}) EXPECT_EQ(f.value(v), d(0));
    }
}

// Same path as in the infeasible case, but the second pivot leaves the other summand at 2 - 1 = 1,
// just within its bound. The values are forced, since a sum of 2 needs both summands at 1.
TEST(LaSolverCheck, FeasibleSumEndsOnTheBounds) {
    Fixture f(sum_system(2));
    for (int id : {1, 2, 3}) f.s.push_constraint(id);
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.s.num_pivots, 2);
    EXPECT_EQ(f.value(1), d(1));
    EXPECT_EQ(f.value(2), d(1));
    EXPECT_EQ(f.value(3), d(2));
    EXPECT_TRUE(kit::satisfies(f.s, f.sys, {1, 2, 3}));
}

TEST(LaSolverCheck, StrictnessThroughDelta) {
    // x2 = x1 with x1 < 1, and x2 >= 1 (conflict) or x2 > 1 - δ... as told.
    for (int delta : {0, -1}) {
        System sys;
        sys.num_vars = 1;
        sys.rows = {Row{2, {{1, 1}}}};
        sys.atoms = {Atom{1, 1, UPPER, 1, -1}, Atom{2, 2, LOWER, 1, delta}};
        Fixture f(sys, true);
        f.s.push_constraint(1);
        f.s.push_constraint(2);
        const bool ok = f.s.check();
        // The row carries x1 <= 1 - δ over to x2. A lower bound of 1 lies above that and
        // conflicts; a lower bound of 1 - δ meets it exactly, leaving one possible value for x2.
        EXPECT_EQ(ok, delta == -1);
        if (ok) {
            EXPECT_EQ(f.value(2), d(1, -1));
        } else {
            EXPECT_TRUE(kit::proof_refutes(f.sys, f.s.get_conflict_proof()));
        }
    }
}

// Rows 10 = x1 + x2 + x3 and 11 = x4 + x5 with lower bounds on both.
System two_candidates(int c10, int c11) {
    // With all values at 0, a positive bound constant is also the size of the violation. The rows
    // have three and two terms, so that row length can decide between equal violations.
    System sys;
    sys.num_vars = 5;
    sys.rows = {Row{10, {{1, 1}, {1, 2}, {1, 3}}}, Row{11, {{1, 4}, {1, 5}}}};
    sys.atoms = {Atom{1, 10, LOWER, c10}, Atom{2, 11, LOWER, c11}};
    return sys;
}

TEST(LaSolverCheck, LeavingVariableChoice) {
    struct Case {
        int c10, c11;
        unsigned iteration;
        int expected;
    };
    const Case cases[] = {
        {1, 1, 1, 11},   // equal violations: the shorter row
        {1, 1, 20, 10},  // Bland's rule: the smaller id
        {1, 2, 1, 10},   // the smaller violation
        {2, 1, 20, 10},
    };
    for (const Case& c : cases) {
        // Each case needs its own fixture, since choosing a variable can itself remove candidates
        // from the violated set. The choice is asked for before a check has moved any value.
        Fixture f(two_candidates(c.c10, c.c11));
        f.s.push_constraint(1);
        f.s.push_constraint(2);
        EXPECT_EQ(f.s.get_violating_basic(f.s.values, c.iteration), c.expected);
    }
}

TEST(LaSolverCheck, SatisfiedCandidatesLeaveTheSetInTheHeuristicPhaseOnly) {
    Fixture f(two_candidates(-1, 1));
    f.s.push_constraint(1);
    f.s.push_constraint(2);
    f.s.violated_basics.insert(10);  // within its bounds
    // Row 10 has value 0 and lower bound -1, so it is no real candidate. The Bland call must come
    // first: it skips 10 but leaves it in the set, whereas the call at iteration 1 erases it.
    EXPECT_EQ(f.s.get_violating_basic(f.s.values, 20), 11);
    EXPECT_TRUE(f.s.violated_basics.contains(10));
    EXPECT_EQ(f.s.get_violating_basic(f.s.values, 1), 11);
    EXPECT_FALSE(f.s.violated_basics.contains(10));
}

TEST(LaSolverCheck, EnteringVariablePrefersTheSmallestColumn) {
    // 10 = x1 + x2, 11 = x1 + x3, 12 = x1: x1's column is larger than x2's.
    System sys;
    sys.num_vars = 3;
    sys.rows = {Row{10, {{1, 1}, {1, 2}}}, Row{11, {{1, 1}, {1, 3}}}, Row{12, {{1, 1}}}};
    sys.atoms = {Atom{1, 10, LOWER, 1}, Atom{2, 2, UPPER, 0}};
    for (unsigned iteration : {1u, 20u}) {
        Fixture f(sys);
        f.s.push_constraint(1);
        // Row 10 must grow. The column of x1 spans three rows and that of x2 one, so the heuristic
        // phase takes x2, while Bland's rule takes the smaller id. Once x2 is held at its upper
        // bound 0, x1 is the remaining choice in both phases.
        EXPECT_EQ(f.s.get_nonbasic_for_pivoting(f.s.values, 10, true, iteration), iteration < 20 ? 2 : 1);
        f.s.push_constraint(2);  // x2 cannot grow any more
        EXPECT_EQ(f.s.get_nonbasic_for_pivoting(f.s.values, 10, true, iteration), 1);
    }
}

// After the first check x3 is non-basic, so pushing x3 >= 3 moves it directly and puts the basic
// summand at 2. The other summand is stuck at 1, which makes the conflict visible without a pivot.
// After the pop the restored values already fit, so the pivot count stays the same throughout.
TEST(LaSolverCheck, FalseCheckRollsBackToTheLastTrueCheck) {
    System sys = sum_system(2);
    sys.atoms.push_back(Atom{4, 3, LOWER, 3});
    Fixture f(sys);
    for (int id : {1, 2, 3}) f.s.push_constraint(id);
    ASSERT_TRUE(f.s.check());
    const int pivots = f.s.num_pivots;
    f.s.push_constraint(4);
    EXPECT_FALSE(f.s.check());
    EXPECT_EQ(f.value(1), d(1));
    EXPECT_EQ(f.value(2), d(1));
    EXPECT_EQ(f.value(3), d(2));
    f.s.pop_constraint();
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.s.num_pivots, pivots);
    EXPECT_TRUE(kit::satisfies(f.s, f.sys, {1, 2, 3}));
}

TEST(LaSolverCheck, ReleasingAConflictProofKeepsTheCachedHypotheses) {
    System sys = sum_system(3);
    sys.atoms.push_back(Atom{4, 1, LOWER, 2});  // against x1 <= 1
    Fixture f(sys, true);
    for (int id : {1, 2, 3}) f.s.push_constraint(id);
    ASSERT_FALSE(f.s.check());
    // The extra reference keeps the old proof alive after the solver drops its own, so the counts
    // can be followed on both sides of the release.
    proof::InferenceRule* old = f.s.get_conflict_proof()->ref();
    auto hyp_refs = [&](int id) { return f.s.hyp_proof_cache.at(id)->refcount; };
    EXPECT_EQ(hyp_refs(2), 2);  // the cache and the chain
    for (int i = 0; i < 3; i++) f.s.pop_constraint();
    EXPECT_EQ(f.s.get_conflict_proof(), old);  // readable until the next conflict
    f.s.push_constraint(1);
    ASSERT_FALSE(f.s.push_constraint(4));  // a new conflict replaces the proof
    // Just the reference taken by the test is left. Dropping it frees the chain, which must give
    // back one reference per hypothesis and leave the cached ones alive.
    EXPECT_EQ(old->refcount, 1);
    old->unref();
    EXPECT_EQ(hyp_refs(2), 1);
    EXPECT_EQ(hyp_refs(3), 1);
    EXPECT_EQ(hyp_refs(1), 2);  // also in the new conflict's proof
    EXPECT_EQ(f.s.hyp_proof_cache.size(), 4u);
}

TEST(LaSolverCheck, ConflictSetIsAppended) {
    Fixture f(sum_system(3));
    for (int id : {1, 2, 3}) f.s.push_constraint(id);
    ASSERT_FALSE(f.s.check());
    std::vector<int> out{99};
    // The output vector is appended to and not cleared: the 99 survives, and a second call repeats
    // the set.
    f.s.get_conflict_set(&out);
    f.s.get_conflict_set(&out);
    EXPECT_EQ(out, (std::vector<int>{99, 2, 1, 3, 2, 1, 3}));
}

TEST(LaSolverInit, UnconstrainedVariablesAreEliminatedWhenNotIncremental) {
    // x3 = x1 + x2 with atoms on x1 and x3 only: x2 goes, its row is kept.
    System sys = sum_system(2);
    // Removes atom 2, leaving x2 without a bound atom. The third fixture argument turns full
    // incrementality off, which permits the elimination.
    sys.atoms.erase(sys.atoms.begin() + 1);
    Fixture f(sys, false, false);
    f.s.push_constraint(1);
    f.s.push_constraint(3);
    ASSERT_EQ(f.s.tableau.get_eliminated().size(), 1u);
    EXPECT_EQ(f.s.tableau.get_eliminated()[0].first, 2);
    EXPECT_EQ(f.s.pivot_threshold, 20u);
    EXPECT_TRUE(f.s.check());
    // x1 and x3 stay free of each other once x2 is gone.
    EXPECT_EQ(f.s.tableau.num_rows(), 0);
}

// Twenty variables and ten row variables carry atoms, giving a threshold of 30 in both modes and
// leaving nothing to eliminate.
TEST(LaSolverInit, PivotThresholdCountsConstrainedVariables) {
    System sys;
    sys.num_vars = 20;
    for (int i = 0; i < 10; i++) sys.rows.push_back(Row{100 + i, {{1, 1 + i}, {1, 11 + i}}});
    int id = 1;
    for (int v = 1; v <= 20; v++) sys.atoms.push_back(Atom{id++, v, UPPER, 5});
    for (int i = 0; i < 10; i++) sys.atoms.push_back(Atom{id++, 100 + i, LOWER, 1});
    for (bool incremental : {false, true}) {
        Fixture f(sys, false, incremental);
        EXPECT_TRUE(f.s.check());
        EXPECT_EQ(f.s.pivot_threshold, 30u);
        EXPECT_TRUE(f.s.tableau.get_eliminated().empty());
    }

    // No atoms at all: the threshold does not drop below 20.
    Fixture g(System{3, {Row{4, {{1, 1}}}}, {}}, false, false);
    EXPECT_TRUE(g.s.check());
    EXPECT_EQ(g.s.pivot_threshold, 20u);
}

TEST(LaSolverInit, RowToldAfterPushesKeepsTheRollBackConsistent) {
    // s1 = x + y. x >= 5 moves x; then s2 = x + 2y arrives with s2 <= 1 and
    // y >= 0: infeasible. After the pops every row must hold again.
    System sys;
    sys.num_vars = 2;
    sys.rows = {Row{3, {{1, 1}, {1, 2}}}};
    sys.atoms = {Atom{1, 1, LOWER, 5}, Atom{2, 2, LOWER, 0}};
    Fixture f(sys);
    // This check builds the tableau before the second row exists, so that row has to take the late
    // path.
    ASSERT_TRUE(f.s.check());
    f.s.push_constraint(1);
    f.s.push_constraint(2);
    f.sys.rows.push_back(Row{4, {{1, 1}, {2, 2}}});
    f.sys.atoms.push_back(Atom{3, 4, UPPER, 1});
    f.s.tell_equation(-2, kit::equation_of(f.sys.rows.back()));
    f.s.tell_upper_bound(3, 4, DNumber(1, 0));
    // The late row gets its value from the current assignment, 5 + 2 * 0 = 5, although the last
    // true check had x at 0.
    EXPECT_EQ(f.value(4), d(5));
    f.s.push_constraint(3);
    EXPECT_FALSE(f.s.check());
    // The false check returns to the assignment of the last true check, which is older than row 4.
    // The row therefore needs a value there too, or x4 would not match x and y. No atoms are
    // listed, as just the rows have to hold.
    EXPECT_TRUE(kit::satisfies(f.s, f.sys, {}));
    for (int i = 0; i < 3; i++) f.s.pop_constraint();
    EXPECT_TRUE(f.s.check());
    EXPECT_TRUE(kit::satisfies(f.s, f.sys, {}));
    EXPECT_EQ(f.s.stats.row_evaluations, 2u);  // the late row's value, twice
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
