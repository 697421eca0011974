// The simplex beyond feasibility, on small fixtures: the disequality test,
// trivial and range implications with their explanations and proofs, the
// implication queue, implied equalities between important variables, the
// model with its δ, floors, value texts, statistics, and the roll-back
// when the caller pops less than everything after a false check.
#include <gtest/gtest.h>

#include <sstream>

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
using Ids = std::vector<int>;

constexpr int LOWER = RangeConstraint::LOWER, EQUAL = RangeConstraint::EQUAL, UPPER = RangeConstraint::UPPER,
              DISEQ = RangeConstraint::DISEQ;

// Pushes every id, expecting each push to succeed.
void push_all(Solver& s, const Ids& ids) {
    for (int id : ids) ASSERT_TRUE(s.push_constraint(id)) << "push of " << id;
}

// The queue in order, drained through get_next_implied.
Ids drain(Solver& s) {
    Ids ids;
    while (int id = s.get_next_implied()) ids.push_back(id);
    return ids;
}

Ids explanation_of(Solver& s, int id) {
    Ids out;
    s.get_explanation(&out, id);
    return out;
}

// --- disequalities ---------------------------------------------------------------

TEST(LaSolverDiseq, EqualityAgainstItsDisequalityRefutesBothBranches) {
    for (bool proofs : {false, true}) {
        Fixture f(on_x({Atom{7, 1, EQUAL, 5}, Atom{3, 1, DISEQ, 5}}), proofs);
        push_all(f.s, {7, 3});
        EXPECT_FALSE(f.s.check());
        EXPECT_EQ(f.s.conflict_set, (Ids{3, 7}));
        EXPECT_EQ(f.s.stats.diseq_trials, 2u);
        EXPECT_EQ(kit::to_delta(f.s.bounds[1].lower()), d(5));  // trial bounds are gone
        EXPECT_EQ(f.s.bounds[1].height(), 3u);
        if (!proofs) continue;
        auto* neq = dynamic_cast<LaNeqRule*>(f.s.get_conflict_proof());
        ASSERT_NE(neq, nullptr);
        EXPECT_EQ(neq->constraint_id, 3);
        // Both premises are the immediate conflicts of the trial bounds.
        std::ostringstream os;
        neq->print(os, 0);
        EXPECT_EQ(os.str(),
                  "(LANEQ: c3,\n (LACOMB: \n  (LAHYP: c7 [>=]) [1],\n  (LAHYP: c3 [<=]) [1]) [<],\n"
                  " (LACOMB: \n  (LAHYP: c7 [<=]) [1],\n  (LAHYP: c3 [>=]) [1]) [>])");
        EXPECT_TRUE(kit::proof_refutes(f.sys, neq));
    }
}

// x3 = x1 + x2 with x1 >= 5 puts x3 at 5 without a bound on x3.
System sum_at_five(std::vector<Atom> more) {
    System s;
    s.num_vars = 2;
    s.rows = {Row{3, {{1, 1}, {1, 2}}}};
    s.atoms = {Atom{1, 1, LOWER, 5}};
    s.atoms.insert(s.atoms.end(), more.begin(), more.end());
    return s;
}

TEST(LaSolverDiseq, ASatisfiableTrialLeavesValuesAndBoundsAsTheyWere) {
    Fixture f(sum_at_five({Atom{2, 3, DISEQ, 5}}));
    push_all(f.s, {1, 2});
    ASSERT_TRUE(f.s.do_check(f.s.values));
    const VarMap<DNumber> before = f.s.values;
    const std::vector<int> changed = f.s.changed_vars;
    ASSERT_EQ(f.value(3), d(5));
    EXPECT_TRUE(f.s.do_check_disequalities());
    EXPECT_EQ(f.s.stats.diseq_trials, 1u);  // x3 < 5 is feasible: one branch
    EXPECT_EQ(f.s.stats.diseq_backups, 1u);
    for (int v = 0; v < before.size(); v++) EXPECT_EQ(f.s.values[v], *before.lookup(v)) << "x" << v;
    EXPECT_EQ(f.s.changed_vars, changed);
    EXPECT_EQ(f.s.bounds[3].height(), 1u);
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.value(3), d(5));  // the disequality is left to the model store
}

TEST(LaSolverDiseq, OnlyTheExactValueViolates) {
    // x3 >= 5 + δ keeps x3 off 5: no backup, no trial.
    Fixture f(sum_at_five({Atom{2, 3, LOWER, 5, 1}, Atom{3, 3, DISEQ, 5}}));
    push_all(f.s, {1, 2, 3});
    EXPECT_TRUE(f.s.check());
    EXPECT_EQ(f.value(3), d(5, 1));
    EXPECT_EQ(f.s.stats.diseq_backups, 0u);
    EXPECT_EQ(f.s.stats.diseq_trials, 0u);
}

TEST(LaSolverDiseq, TheNewestDisequalityIsTriedFirstAndAPoppedOneIsNotTried) {
    System sys;
    sys.num_vars = 2;
    sys.atoms = {Atom{1, 1, EQUAL, 5}, Atom{2, 1, DISEQ, 5}, Atom{3, 2, EQUAL, 2}, Atom{4, 2, DISEQ, 2}};
    Fixture f(sys);
    push_all(f.s, {1, 2, 3, 4});
    EXPECT_FALSE(f.s.check());
    EXPECT_EQ(f.s.conflict_set, (Ids{3, 4}));
    EXPECT_EQ(f.s.stats.diseq_trials, 2u);
    f.s.pop_constraint();
    EXPECT_FALSE(f.s.check());
    EXPECT_EQ(f.s.conflict_set, (Ids{1, 2}));
    f.s.pop_constraint();
    f.s.pop_constraint();
    EXPECT_TRUE(f.s.check());
}

// --- trivial implications -----------------------------------------------------------

TEST(LaSolverImplications, APushedBoundImpliesTheWeakerAtomsOnItsVariable) {
    Fixture f(on_x({Atom{1, 1, LOWER, 3}, Atom{2, 1, LOWER, 5}, Atom{3, 1, DISEQ, 4}}));
    f.s.deduction_level = 1;
    push_all(f.s, {2});
    EXPECT_EQ(explanation_of(f.s, 1), (Ids{2}));
    EXPECT_EQ(explanation_of(f.s, 3), (Ids{2}));
    const size_t height = f.s.bounds[1].height();
    push_all(f.s, {1});  // already implied: no bound, no new implication
    EXPECT_EQ(f.s.bounds[1].height(), height);
    EXPECT_EQ(f.s.constraint_stack.back(), (std::pair<int, int>{1, -1}));
    EXPECT_EQ(drain(f.s), (Ids{1, 3}));
    EXPECT_EQ(explanation_of(f.s, -1), (Ids{2}));
    EXPECT_EQ(f.s.get_next_implied(), 0);
}

TEST(LaSolverImplications, TrivialImplicationTable) {
    struct Case {
        const char* what;
        std::vector<Atom> atoms;  // atom 1 is pushed
        bool proofs;
        Ids implied;
    };
    const Case cases[] = {
        {"x > 3 implies x >= 3 and x != 3", {{1, 1, LOWER, 3, 1}, {2, 1, LOWER, 3}, {3, 1, DISEQ, 3}}, false, {2, 3}},
        {"x <= 3 implies x <= 4 and x != 5, not x < 3",
         {{1, 1, UPPER, 3}, {2, 1, UPPER, 4}, {3, 1, DISEQ, 5}, {4, 1, UPPER, 3, -1}},
         false,
         {2, 3}},
        {"x = 4 implies all four",
         {{1, 1, EQUAL, 4}, {2, 1, UPPER, 6}, {3, 1, LOWER, 2}, {4, 1, EQUAL, 4}, {5, 1, DISEQ, 7}},
         false,
         {2, 3, 4, 5}},
        {"x = 4 with proofs: bounds only, each by its half",
         {{1, 1, EQUAL, 4}, {2, 1, UPPER, 6}, {3, 1, LOWER, 2}, {4, 1, EQUAL, 4}, {5, 1, DISEQ, 7}},
         true,
         {2, 3}},
        {"x >= 5 with proofs implies no disequality", {{1, 1, LOWER, 5}, {2, 1, DISEQ, 4}}, true, {}},
        {"a disequality implies nothing", {{1, 1, DISEQ, 5}, {2, 1, DISEQ, 4}, {3, 1, UPPER, 9}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(on_x(c.atoms), c.proofs);
        f.s.deduction_level = 1;
        push_all(f.s, {1});
        EXPECT_EQ(drain(f.s), c.implied);
        for (int id : c.implied) {
            EXPECT_EQ(explanation_of(f.s, id), (Ids{1}));
            if (c.proofs) {
                EXPECT_TRUE(kit::implication_proof_holds(f.sys, id, f.s.get_implication_proof(id)));
            }
        }
    }
}

TEST(LaSolverImplications, EachHalfOfAnEqualityJustifiesItsSide) {
    Fixture f(on_x({{1, 1, EQUAL, 4}, {2, 1, UPPER, 6}, {3, 1, LOWER, 2}}), true);
    f.s.deduction_level = 1;
    push_all(f.s, {1});
    std::ostringstream os;
    f.s.get_implication_proof(2)->print(os, 0);
    f.s.get_implication_proof(3)->print(os, 0);
    EXPECT_EQ(os.str(), "(LACOMBIMP: c2,\n (LAHYP: c1 [<=]) [1])(LACOMBIMP: c3,\n (LAHYP: c1 [>=]) [1])");
}

// --- range implications -----------------------------------------------------------------

// x3 = x1 + x2 with 0 <= x1 <= 2 (ids 1, 2) and 1 <= x2 <= 3 (ids 3, 4);
// atoms on x3: 5: x3 <= 5, 6: x3 >= 1, 7: x3 <= 4.
System bounded_sum(bool x1_bounded_above) {
    System s;
    s.num_vars = 2;
    s.rows = {Row{3, {{1, 1}, {1, 2}}}};
    s.atoms = {Atom{1, 1, LOWER, 0}, Atom{3, 2, LOWER, 1}, Atom{4, 2, UPPER, 3},
               Atom{5, 3, UPPER, 5}, Atom{6, 3, LOWER, 1},  Atom{7, 3, UPPER, 4}};
    if (x1_bounded_above) s.atoms.push_back(Atom{2, 1, UPPER, 2});
    return s;
}

TEST(LaSolverImplications, ARowBoundsItsBasicVariable) {
    for (bool proofs : {false, true}) {
        SCOPED_TRACE(proofs ? "with proofs" : "without proofs");
        Fixture f(bounded_sum(true), proofs);
        f.s.deduction_level = 2;
        push_all(f.s, {1, 2, 3, 4});  // x2 >= 1 moves x2: x3's row is touched
        ASSERT_TRUE(f.s.check());
        EXPECT_EQ(drain(f.s), (Ids{5, 6}));  // L = 1, U = 5: x3 <= 4 does not follow
        EXPECT_EQ(explanation_of(f.s, 5), (Ids{2, 4}));
        EXPECT_EQ(explanation_of(f.s, 6), (Ids{1, 3}));
        if (!proofs) continue;
        for (int id : {5, 6}) EXPECT_TRUE(kit::implication_proof_holds(f.sys, id, f.s.get_implication_proof(id)));
    }
}

TEST(LaSolverImplications, AnUnboundedSideImpliesNothing) {
    Fixture f(bounded_sum(false));
    f.s.deduction_level = 2;
    push_all(f.s, {1, 3, 4});
    ASSERT_TRUE(f.s.check());
    EXPECT_EQ(drain(f.s), (Ids{6}));
}

TEST(LaSolverImplications, RangeImpliedEqualityAndDisequalityWithoutProofs) {
    // x3 = x1 + x2 with x1 = 1 and x2 = 2 (by bounds) and x3 >= 3 (8):
    // x3 = 3 and x3 != 0 follow, x3 != 3 does not. Atom 6 is told after
    // the push of 8, so that only the row can imply it.
    System s;
    s.num_vars = 2;
    s.rows = {Row{3, {{1, 1}, {1, 2}}}};
    s.atoms = {Atom{1, 1, LOWER, 1}, Atom{2, 1, UPPER, 1}, Atom{3, 2, LOWER, 2}, Atom{4, 2, UPPER, 2},
               Atom{5, 3, EQUAL, 3},  Atom{7, 3, DISEQ, 3}, Atom{8, 3, LOWER, 3}};
    for (bool proofs : {false, true}) {
        SCOPED_TRACE(proofs ? "with proofs" : "without proofs");
        Fixture f(s, proofs);
        f.s.deduction_level = 2;
        push_all(f.s, {8, 1, 2, 3, 4});
        f.s.tell_diseq_bound(6, 3, DNumber(0, 0));
        ASSERT_TRUE(f.s.check());
        EXPECT_EQ(drain(f.s), proofs ? Ids{} : (Ids{5, 6}));
        if (proofs) continue;
        EXPECT_EQ(explanation_of(f.s, 5), (Ids{1, 2, 3, 4}));
        EXPECT_EQ(explanation_of(f.s, 6), (Ids{1, 3}));
    }
}

TEST(LaSolverImplications, QueueReadsAndPops) {
    Fixture f(bounded_sum(true), true);
    f.s.deduction_level = 2;
    EXPECT_EQ(f.s.get_next_implied(), 0);
    Ids untouched{42};
    f.s.get_explanation(&untouched, 9);
    EXPECT_EQ(untouched, (Ids{42}));
    EXPECT_EQ(f.s.get_implication_proof(9), nullptr);
    push_all(f.s, {1, 2, 3, 4});
    ASSERT_TRUE(f.s.check());
    EXPECT_EQ(f.s.get_next_implied(), 5);
    EXPECT_EQ(f.s.get_implication_proof(-1), f.s.get_implication_proof(5));
    f.s.pop_constraint();
    EXPECT_EQ(f.s.get_next_implied(), 0);
    EXPECT_EQ(f.s.implied_read_pos, 0u);
    EXPECT_TRUE(f.s.implied_set.empty());
    EXPECT_TRUE(f.s.implication_proofs.empty());
}

// --- implied equalities ------------------------------------------------------------------

TEST(LaSolverEqualities, TwoImportantVariablesFixedAtOneValue) {
    System s;
    s.num_vars = 2;
    s.atoms = {Atom{7, 1, LOWER, 4}, Atom{8, 1, UPPER, 4}, Atom{9, 2, EQUAL, 4}};
    for (int level : {2, 3}) {
        Fixture f(s);
        f.s.deduction_level = level;
        f.s.important_vars.insert(1);
        f.s.important_vars.insert(2);
        push_all(f.s, {7, 8, 9});
        if (level == 2) {
            EXPECT_TRUE(f.s.important_eqs.empty());
            EXPECT_TRUE(f.s.fixed_vars_by_value.empty());
            continue;
        }
        ASSERT_EQ(f.s.important_eqs.size(), 1u);
        EXPECT_EQ(f.s.important_eqs[0].smaller_var, 1);
        EXPECT_EQ(f.s.important_eqs[0].larger_var, 2);
        EXPECT_EQ(f.s.important_eqs[0].reasons, (Ids{9, 9, 7, 8}));
        f.s.pop_constraint();
        EXPECT_TRUE(f.s.important_eqs.empty());
        EXPECT_FALSE(f.s.fixed_vars_by_value.at(DNumber(4, 0)).contains(2));
    }
}

struct EqualityCase {
    const char* what;
    int num_vars;
    std::vector<Row> rows;
    std::vector<Atom> atoms;  // all pushed
    std::vector<int> important;
    std::vector<Solver::ImportantEqImpl> expected;
    int offset_keys;
};

TEST(LaSolverEqualities, RowsThatReadAsEqualities) {
    // Variables 1 (y), 2 (w), 3 (u); rows from 4 on.
    const EqualityCase cases[] = {
        {"x = y + 3w, w = 0", 2, {Row{4, {{1, 1}, {3, 2}}}}, {{1, 2, EQUAL, 0}}, {1, 4}, {{1, 4, {1, 1}}}, 0},
        {"x = y + w and z = y + u, w = u = 2: one pair under (y, 2)",
         3,
         {Row{4, {{1, 1}, {1, 2}}}, Row{5, {{1, 1}, {1, 3}}}},
         {{1, 2, LOWER, 2}, {2, 2, UPPER, 2}, {3, 3, EQUAL, 2}},
         {4, 5},
         {{4, 5, {1, 2, 3, 3}}},
         1},
        {"x = 2y + w: no record, no filing", 2, {Row{4, {{2, 1}, {1, 2}}}}, {{1, 2, EQUAL, 0}}, {1, 4}, {}, 0},
        {"x = y + w with both free: no record, no filing",
         2,
         {Row{4, {{1, 1}, {1, 2}}}},
         {{1, 4, LOWER, -10}},
         {1, 2, 4},
         {},
         0},
    };
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(c.what);
        System sys;
        sys.num_vars = c.num_vars;
        sys.rows = c.rows;
        sys.atoms = c.atoms;
        Fixture f(sys);
        f.s.deduction_level = 3;
        for (int v : c.important) f.s.important_vars.insert(v);
        for (const Atom& a : c.atoms) ASSERT_TRUE(f.s.push_constraint(a.id));
        ASSERT_TRUE(f.s.check());
        ASSERT_EQ(f.s.important_eqs.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_EQ(f.s.important_eqs[i].smaller_var, c.expected[i].smaller_var);
            EXPECT_EQ(f.s.important_eqs[i].larger_var, c.expected[i].larger_var);
            EXPECT_EQ(f.s.important_eqs[i].reasons, c.expected[i].reasons);
        }
        EXPECT_EQ(int(f.s.offset_rows.size()), c.offset_keys);
        // A pop forgets the records and the filed rows; the next check
        // files them again.
        f.s.pop_constraint();
        EXPECT_TRUE(f.s.important_eqs.empty());
        EXPECT_TRUE(f.s.offset_rows.empty());
        EXPECT_TRUE(f.s.offset_rows_stale);
    }
}

// --- model --------------------------------------------------------------------------------

TEST(LaSolverModel, DeltaIsTheLargestValueEveryBoundAllows) {
    {  // x > 0 and x = δ: no bound limits δ, which is 1
        Fixture f(on_x({Atom{1, 1, LOWER, 0, 1}}));
        push_all(f.s, {1});
        ASSERT_TRUE(f.s.check());
        ASSERT_EQ(f.value(1), d(0, 1));
        f.s.build_model();
        QNumber x;
        ASSERT_TRUE(f.s.get_value(1, x));
        EXPECT_EQ(x, QNumber(1));
    }
    {  // x > 0 at 1/2 and y < 1 at 1/2 + δ: δ = min(-, 1/4)
        System sys;
        sys.num_vars = 2;
        sys.atoms = {Atom{1, 1, LOWER, 0, 1}, Atom{2, 2, UPPER, 1, -1}};
        Fixture f(sys);
        push_all(f.s, {1, 2});
        f.s.values[1] = DNumber(QNumber(1, 2), 0);
        f.s.values[2] = DNumber(QNumber(1, 2), 1);
        f.s.build_model();
        QNumber x, y;
        ASSERT_TRUE(f.s.get_value(1, x) && f.s.get_value(2, y));
        EXPECT_EQ(x, QNumber(1, 2));
        EXPECT_EQ(y, QNumber(3, 4));
        EXPECT_FALSE(f.s.model_is_integral());
    }
}

TEST(LaSolverModel, EliminatedVariablesFollowTheirRows) {
    // x2 has no atom and leaves the tableau; its model value comes from
    // the row that defined it.
    System sys;
    sys.num_vars = 2;
    sys.rows = {Row{3, {{1, 1}, {2, 2}}}, Row{4, {{1, 1}, {-1, 2}}}};
    sys.atoms = {Atom{1, 3, LOWER, 7, 1}, Atom{2, 1, UPPER, 1}, Atom{3, 4, UPPER, 0, -1}};
    Fixture f(sys, false, false);
    push_all(f.s, {1, 2, 3});
    ASSERT_TRUE(f.s.check());
    ASSERT_FALSE(f.s.tableau.get_eliminated().empty());
    f.s.build_model();
    EXPECT_TRUE(kit::model_satisfies(f.s, sys, {1, 2, 3}));
}

TEST(LaSolverModel, ValuesFloorsAndTexts) {
    Solver s(false, 0);
    QNumber q;
    std::string text = "old";
    EXPECT_FALSE(s.model_is_integral());
    EXPECT_FALSE(s.get_value(1, q));
    s.get_value(1, text);
    EXPECT_EQ(text, "");
    s.model[1] = QNumber(-3, 4);
    s.model[2] = QNumber(7);
    s.get_value(1, text);
    EXPECT_EQ(text, "-3/4");
    s.get_value(2, text);
    EXPECT_EQ(text, "7");

    const std::pair<DNumber, QNumber> floors[] = {{DNumber(3, -1), 2},
                                                  {DNumber(3, 1), 3},
                                                  {DNumber(QNumber(5, 2), 1), 2},
                                                  {DNumber(QNumber(-5, 2), 0), -3},
                                                  {DNumber(-4, -1), -5}};
    for (const auto& [value, floor] : floors) {
        s.values[3] = value;
        ASSERT_TRUE(s.get_floor_value(3, q));
        EXPECT_EQ(q, floor) << value;
    }
}

TEST(LaSolverModel, IntegralityOfTheModel) {
    Fixture f(sum_at_five({Atom{2, 2, UPPER, 2, -1}}));
    push_all(f.s, {1, 2});
    ASSERT_TRUE(f.s.check());
    f.s.build_model();
    EXPECT_TRUE(f.s.model_is_integral());  // x2 sits at 0
    EXPECT_TRUE(kit::model_satisfies(f.s, f.sys, {1, 2}));
}

TEST(LaSolverModel, Statistics) {
    Solver empty(false, 0);
    std::ostringstream none;
    empty.print_stats(none);
    EXPECT_EQ(none.str(), "Num of rows in the tableau: 0\nNum of variables: 0\n");

    Fixture f(sum_at_five({}));
    push_all(f.s, {1});
    ASSERT_TRUE(f.s.check());
    std::ostringstream os;
    f.s.print_stats(os);
    EXPECT_EQ(os.str(),
              "Num of rows in the tableau: 1\nNum of variables: 3\n"
              "Avg num of variables in a row: 3\nMax num of variables in a row: 3\n"
              "Problem density: 1\nNum of pivot operations: 0\n");
}

// --- roll-back ----------------------------------------------------------------------------

// x3 = x1 + x2; 4: x2 >= -2 holds at the last true check; then 1: x1 >= 5
// (moves x1), 2: x3 <= 1 and 3: x2 >= 0 make the check fail. The caller
// pops only 3: {4, 1, 2} is still infeasible (x3 >= 3), and the roll-back
// must not leave x1 below its bound, where no search would see it.
// Values roll back at once; the repair waits for the next check.
TEST(LaSolverRollBack, PoppingLessThanEverythingKeepsNonBasicVariablesOnTheirBounds) {
    System sys;
    sys.num_vars = 2;
    sys.rows = {Row{3, {{1, 1}, {1, 2}}}};
    sys.atoms = {Atom{1, 1, LOWER, 5}, Atom{2, 3, UPPER, 1}, Atom{3, 2, LOWER, 0}, Atom{4, 2, LOWER, -2}};
    Fixture f(sys);
    push_all(f.s, {4});
    ASSERT_TRUE(f.s.check());
    push_all(f.s, {1, 2, 3});
    ASSERT_FALSE(f.s.check());
    EXPECT_EQ(f.value(1), d(0));  // rolled back; repaired by the next check
    EXPECT_FALSE(f.s.check());    // again, without a pop
    f.s.pop_constraint();
    EXPECT_FALSE(f.s.check());
    std::vector<int> conflict;
    f.s.get_conflict_set(&conflict);
    EXPECT_TRUE(kit::infeasible_alone(sys, conflict));
    f.s.pop_constraint();
    ASSERT_TRUE(f.s.check());
    EXPECT_TRUE(kit::satisfies(f.s, sys, {4, 1}));
    EXPECT_GT(f.s.stats.rollback_repairs, 0u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
