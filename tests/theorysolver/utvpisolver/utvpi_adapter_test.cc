// The theory solver "utvpi" in the engine: atoms and their UTVPI forms,
// rounding of integer constants, the solver type, splitting of
// disequalities (integer and rational), explanation slots, proofs handed
// out, the value of δ in models, incomplete answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "support/arith_engine_kit.h"
#include "support/test_scale.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Holds an engine with three variables of one sort. The options are filled in before
// start_engine(), and a test that needs other values afterwards sets them on engine->options. Most
// tests then build a UtvpiSolverInterface of their own on *engine and drive it by hand, while the
// UtvpiEngine tests go through engine->solve().
struct UtvpiKit : ArithEngineKit {
    Term *x, *y, *z;

    explicit UtvpiKit(bool integer, bool split_eq = false) {
        options.tsolver = {"utvpi"};
        options.incr_tsolvers = true;
        options.print_model = true;
        options.split_eq = split_eq;
        x = var("x", integer);
        y = var("y", integer);
        z = var("z", integer);
        start_engine();
    }
    Term* sum(Term* a, Term* b) { return f.make_plus(a, b); }
    Term* diff(Term* a, Term* b) { return f.make_minus(a, b); }
};

// Goes through the mapper's constraint id, so the literal is the one the adapter itself ties to
// that atom and polarity; with negated set it is the literal of the atom's negation.
Lit lit_of(UtvpiSolverInterface& a, Term* atom, bool negated) {
    return LinearTermMapper::constraint_to_lit(a.mapper.map_term(atom, negated));
}

// Of the four atoms only d and half have a UTVPI form: two_x has a coefficient of 2 and three has
// three variables. The adapter has to accept the other two without handing them to the graph
// solver.
TEST(UtvpiAtoms, FormsKindsAndRejections) {
    UtvpiKit k(true);
    Term* d = k.f.make_leq(k.diff(k.x, k.y), k.num("3"));
    Term* two_x = k.f.make_leq(k.f.make_times(k.num("2"), k.x), k.num("3"));
    Term* three = k.f.make_leq(k.sum(k.sum(k.x, k.y), k.z), k.num("1"));
    Term* half = k.f.make_leq(k.x, k.num("1/2"));
    k.know({d, two_x, three, half});
    UtvpiSolverInterface a(*k.engine);
    EXPECT_EQ(a.get_name(), "utvpi");
    a.tell_atoms({d, two_x, three, half});
    ASSERT_NE(a.solver, nullptr);
    EXPECT_NE(dynamic_cast<utvpi::UtvpiSolver<QNumber>*>(a.solver), nullptr);
    EXPECT_EQ(a.utvpi_terms.size(), 4u);  // d and half, both polarities
    const int pos = a.mapper.map_term(d, false), neg = a.mapper.map_term(d, true);
    auto* g = dynamic_cast<utvpi::UtvpiSolver<QNumber>*>(a.solver);
    // The graph solver doubles the ids: constraint c of the mapper owns the edges 2c and 2c + 1,
    // which is why 2 * pos is the index here and why proofs are read back with id / 2.
    EXPECT_EQ(g->constraints[size_t(2 * pos)]->kind, DL_LEQ);
    EXPECT_EQ(qnumber_to_str(g->constraints[size_t(2 * pos)]->bound), "3");
    // The negation over integers: x - y > 3 read as x - y >= 4.
    EXPECT_TRUE(a.solver->has_constraint(neg));
    EXPECT_FALSE(a.solver->has_constraint(a.mapper.map_term(two_x, false)));
    EXPECT_FALSE(a.solver->has_constraint(a.mapper.map_term(three, false)));
    // x <= 1/2 over the integers is x <= 0.
    const int h = a.mapper.map_term(half, false);
    ASSERT_TRUE(a.solver->has_constraint(h));
    EXPECT_EQ(a.mapper.linear_term(h).constant, 0);
    a.push_backtrack_point();
    EXPECT_EQ(a.push_constraints({}), 0);
    EXPECT_EQ(a.push_constraints({lit_of(a, d, false)}), 1);
    EXPECT_EQ(a.push_constraints({lit_of(a, two_x, false)}), 1);  // skipped
    // The two entries are both edges of d, x - y <= 3 between the positive nodes and its mirror
    // between the negative ones; two_x added none.
    EXPECT_EQ(a.solver->get_num_constraints_on_stack(), 2);
    // The argument is the number of levels to keep. Only one level is open, so this call changes
    // nothing, and going to 0 then pops both edges of d.
    a.goto_backtrack_point(1);
    EXPECT_EQ(a.solver->get_num_constraints_on_stack(), 2);
    a.goto_backtrack_point(0);
    EXPECT_EQ(a.solver->get_num_constraints_on_stack(), 0);
    EXPECT_TRUE(a.backtrack_stack.empty());
}

// The solver is created by the first atom that has a UTVPI form. Until then every call made below
// has to work with a null solver: the check passes, nothing is implied, and x has no model value.
TEST(UtvpiAtoms, NoSolverBeforeTheFirstForm) {
    UtvpiKit k(true);
    Term* three = k.f.make_leq(k.sum(k.sum(k.x, k.y), k.z), k.num("1"));
    k.know({three});
    UtvpiSolverInterface a(*k.engine);
    a.tell_atoms({three});
    EXPECT_EQ(a.solver, nullptr);
    a.push_backtrack_point();
    EXPECT_EQ(a.push_constraints({lit_of(a, three, false)}), 0);
    EXPECT_TRUE(a.check(true));
    std::vector<Lit> out;
    a.get_implied_literals(&out);
    EXPECT_TRUE(out.empty());
    a.build_model();
    EXPECT_EQ(a.get_model_value(k.x), nullptr);
}

TEST(UtvpiAtoms, RealOperandMakesARationalSolver) {
    UtvpiKit k(false);
    Term* d = k.f.make_lt(k.sum(k.x, k.y), k.num("3/2"));
    k.know({d});
    UtvpiSolverInterface a(*k.engine);
    a.tell_atoms({d});
    EXPECT_FALSE(a.integer_problem);
    auto* g = dynamic_cast<utvpi::UtvpiSolver<DNumber>*>(a.solver);
    ASSERT_NE(g, nullptr);
    // Over the rationals a strict bound is tightened by δ alone, with no rational part, whereas
    // over the integers the step is a whole unit (x - y > 3 becomes x - y >= 4).
    EXPECT_EQ(cmp(g->epsilon, DNumber(0, 1)), 0);
    DlGenericSolver* first = a.solver;
    Term* bound = k.f.make_leq(k.x, k.num("1"));
    k.know({bound});
    a.tell_atoms({bound});
    // The number type is settled once. Later atoms must join the existing solver, since replacing
    // it would lose the constraints it already holds.
    EXPECT_EQ(a.solver, first);
}

// A disequality is no single UTVPI constraint, so it is never pushed on the graph; the adapter
// asks the engine for clauses that split it. Integers and rationals must behave alike here.
TEST(UtvpiSearch, DisequalitySplitOnceWithFlags7) {
    for (bool integer : {true, false}) {
        SCOPED_TRACE(integer);
        UtvpiKit k(integer);
        Term* eq = k.f.make_equal(k.sum(k.x, k.y), k.num("2"));
        k.know({eq});
        UtvpiSolverInterface a(*k.engine);
        a.tell_atoms({eq});
        a.push_backtrack_point();
        EXPECT_EQ(a.push_constraints({lit_of(a, eq, true)}), 0);  // never pushed
        std::vector<std::vector<Term*>> clauses;
        std::vector<proof::InferenceRule*> rules;
        auto flags = TheorySolver::NewClausesFlags(0);
        ASSERT_TRUE(a.get_new_clauses(&clauses, flags, &rules));
        EXPECT_EQ(int(flags), 7);
        EXPECT_EQ(clauses.size(), 4u);
        // The rules vector runs parallel to the clauses, one entry each, and is null where no
        // proof rule is given.
        EXPECT_EQ(rules, std::vector<proof::InferenceRule*>(4, nullptr));
        a.goto_backtrack_point(0);
        // The same disequality comes back after the backtrack. The record of the split outlives
        // the pop, so no clauses are produced a second time and the statistics still count one.
        // This call also passes a null rules pointer, which is allowed.
        a.push_constraints({lit_of(a, eq, true)});
        clauses.clear();
        EXPECT_FALSE(a.get_new_clauses(&clauses, flags, nullptr));
        std::ostringstream stats;
        a.print_extra_stats(stats);
        EXPECT_EQ(stats.str(), "Split disequalities: 1\n");
    }
    UtvpiKit k(true, true);
    UtvpiSolverInterface a(*k.engine);
    std::ostringstream stats;
    a.print_extra_stats(stats);
    EXPECT_EQ(stats.str(), "");
}

// Explanation slots are filled by hand, so the hand-out rules can be checked without any search.
TEST(UtvpiSearch, ThresholdAndProofHandOuts) {
    UtvpiKit k(true);
    k.options.impl_expl_threshold = 3;
    k.engine->options.impl_expl_threshold = 3;
    UtvpiSolverInterface a(*k.engine);
    a.explanations[5].ids = {1, 2, 3};
    a.explanations[7].ids = {1, 3};
    std::vector<Lit> out;
    // An explanation is refused once its length reaches the threshold: 3 ids against 3 are refused
    // and leave the output empty, while the 2 ids of slot 7 pass. A last argument of true
    // overrides the limit, and a threshold of 0 switches it off.
    EXPECT_FALSE(a.get_explanation(LinearTermMapper::constraint_to_lit(5), &out, false));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(a.get_explanation(LinearTermMapper::constraint_to_lit(5), &out, true));
    EXPECT_EQ(out.size(), 3u);
    out.clear();
    EXPECT_TRUE(a.get_explanation(LinearTermMapper::constraint_to_lit(7), &out, false));
    EXPECT_EQ(out.size(), 2u);
    k.engine->options.impl_expl_threshold = 0;
    EXPECT_TRUE(a.get_explanation(LinearTermMapper::constraint_to_lit(5), &out, false));

    // Two hand-outs of one implication proof: each caller gets a reference.
    // Two hand-outs of one stored implication proof: each caller gets a
    // reference, the entry keeps its own.
    auto* rule = new utvpi::UtvpiDlImplicationRule(new DlCombImpRule(10, 2, 4));
    a.explanations[9].proof = rule;
    proof::TheoryProofRule* p1 = a.get_implication_proof(LinearTermMapper::constraint_to_lit(9));
    proof::TheoryProofRule* p2 = a.get_implication_proof(LinearTermMapper::constraint_to_lit(9));
    EXPECT_EQ(p1, rule);
    EXPECT_EQ(p2, rule);
    EXPECT_EQ(a.explanations[9].times_given, 2);
    // One reference from creation, now held by the slot, plus one for each of the two hand-outs.
    EXPECT_EQ(rule->refcount, 3);
    p1->unref();
    p2->unref();
}

// Every literal the adapter implied: its proof must derive it from exactly
// the literals of its explanation, the clause the engine learns. The two
// halves of one constraint can be deduced over different paths.
void expect_proofs_match_explanations(UtvpiSolverInterface& a, const std::vector<Lit>& implied) {
    for (Lit l : implied) {
        std::vector<Lit> why;
        // The explanation is read first and the proof afterwards, because the proof has to belong
        // to the explanation that was given out. Passing true keeps the threshold from refusing a
        // long one.
        ASSERT_TRUE(a.get_explanation(l, &why, true));
        std::set<int> clause;
        for (Lit e : why) clause.insert(LinearTermMapper::lit_to_constraint(e));
        proof::TheoryProofRule* p = a.get_implication_proof(l);
        auto* w = dynamic_cast<utvpi::UtvpiDlImplicationRule*>(p);
        ASSERT_NE(w, nullptr);
        auto* rule = dynamic_cast<DlCombImpRule*>(w->dl_rule);
        ASSERT_NE(rule, nullptr);
        std::set<int> leaves;
        // Halving the id folds both edges of a constraint into one leaf: edges 10 and 11 are both
        // constraint 5. Sets are compared because a path may use both edges, while the clause
        // needs the literal just once.
        for (const DlProofConstraint& c : rule->implicants) leaves.insert(c.id / 2);
        EXPECT_EQ(rule->implied.id / 2, LinearTermMapper::lit_to_constraint(l));
        EXPECT_EQ(leaves, clause) << "implied constraint " << LinearTermMapper::lit_to_constraint(l);
        p->unref();
    }
}

TEST(UtvpiSearch, ImplicationProofIsThatOfTheExplanationRead) {
    // z - x <= 3 follows from y - x <= -2 and z - y <= 1 on one half of the
    // graph, and from -z - x <= -2 and z <= -1 on the other.
    UtvpiKit k(true);
    // Both paths leave slack. The first gives z - x <= -2 + 1 = -1; the second gives (-z - x) + 2z
    // <= -2 - 2 = -4, where z <= -1 counts double.
    Term* implied = k.f.make_leq(k.diff(k.z, k.x), k.num(3));
    // The order interleaves the two paths: the first is complete with the third constraint, the
    // second only with the fourth.
    const std::vector<Term*> pushed = {
        k.f.make_leq(k.diff(k.y, k.x), k.num(-2)),
        k.f.make_leq(k.f.make_minus(k.f.make_negate(k.z), k.x), k.num(-2)),
        k.f.make_leq(k.diff(k.z, k.y), k.num(1)),
        k.f.make_leq(k.z, k.num(-1)),
    };
    std::vector<Term*> atoms = pushed;
    atoms.push_back(implied);
    k.know(atoms);
    UtvpiSolverInterface a(*k.engine);
    // tell_atoms creates the solver, so the deduction level and proof logging are chosen before it
    // exists.
    a.set_deduction_level(2);
    a.set_proof_logging(true);
    a.tell_atoms(atoms);
    a.push_backtrack_point();
    std::vector<Lit> lits;
    for (Term* t : pushed) lits.push_back(lit_of(a, t, false));
    a.push_constraints(lits);
    ASSERT_TRUE(a.check(true));
    std::vector<Lit> out;
    a.get_implied_literals(&out);
    // Without this the comparison below could pass on an empty list, or on one that lacks the
    // literal with two derivations.
    ASSERT_NE(std::find(out.begin(), out.end(), lit_of(a, implied, false)), out.end());
    expect_proofs_match_explanations(a, out);
}

// A check that fails after its propagation (a parity conflict) leaves its
// deductions unread; they may rest on what the backtrack pops, so they go
// with it: the next check, which adds no constraint, reports none.
TEST(UtvpiSearch, BacktrackDropsDeductionsNobodyRead) {
    UtvpiKit k(true);
    Term* apart = k.f.make_leq(k.diff(k.x, k.y), k.num(5));
    Term* low = k.f.make_leq(k.y, k.num(-3));
    k.know({apart, low});
    UtvpiSolverInterface a(*k.engine);
    a.set_deduction_level(2);
    a.tell_atoms({apart, low});
    a.push_backtrack_point();
    a.push_constraints({lit_of(a, apart, false)});
    ASSERT_TRUE(a.check(false));
    a.push_backtrack_point();
    const int low_id = a.mapper.map_term(low, false), apart_id = a.mapper.map_term(apart, false);
    // Plants by hand what a failed check would leave behind. The deduction does not follow from
    // the constraints (x - y <= 5 says nothing about y alone), so if low is reported later it can
    // only come from this entry.
    a.solver->get_deductions().push_back(DlDeduction{2 * low_id, 1, {2 * apart_id}});
    // Level 1 stays, and with it the constraint apart. Only the empty second level goes, so the
    // pop has no constraint to remove but must still discard the deduction.
    a.goto_backtrack_point(1);
    ASSERT_TRUE(a.check(true));
    std::vector<Lit> out;
    a.get_implied_literals(&out);
    EXPECT_TRUE(out.empty());
}

// Atoms tight at a hidden point: the checks pass, and many bounds follow
// over more than one path.
TEST(UtvpiSearch, ImplicationProofsMatchExplanationsOnRandomAtoms) {
    // The seed is fixed, so a failing round can be repeated.
    std::mt19937 rng(5701);
    const int rounds = scaled(400);
    for (int round = 0; round < rounds; round++) {
        const bool integer = round % 2 == 0;
        UtvpiKit k(integer);
        const std::vector<Term*> vars = {k.x, k.y, k.z, k.var("v", integer), k.var("w", integer)};
        std::vector<int> point;
        for (size_t i = 0; i < vars.size(); i++) point.push_back(int(rng() % 7) - 3);
        std::vector<Term*> atoms;
        for (int i = 12 + int(rng() % 24); i > 0; i--) {
            // About half of the atoms become unary: v is set to u in one case of three, and the
            // free draw hits u in one of five of the rest.
            const size_t u = rng() % vars.size(), v = rng() % 3 == 0 ? u : rng() % vars.size();
            const int su = rng() % 2 == 0 ? 1 : -1, sv = rng() % 2 == 0 ? 1 : -1;
            Term* tu = su > 0 ? vars[u] : k.f.make_negate(vars[u]);
            Term* tv = sv > 0 ? vars[v] : k.f.make_negate(vars[v]);
            Term* lhs = u == v ? tu : k.f.make_plus(tu, tv);
            // The value of the left side at the hidden point. With u = 2, v = -1 and the signs +
            // and -, it is 2 + 1 = 3, and the atom becomes u - v <= 3.
            const int at = su * point[u] + (u == v ? 0 : sv * point[v]);
            // The strict variant uses at + 1, so the point still satisfies it; over the integers
            // it says the same as lhs <= at. As the point satisfies every atom, any subset can be
            // pushed and check must succeed.
            atoms.push_back(rng() % 4 == 0 ? k.f.make_lt(lhs, k.num(at + 1)) : k.f.make_leq(lhs, k.num(at)));
        }
        k.know(atoms);
        UtvpiSolverInterface a(*k.engine);
        a.set_deduction_level(2 + int(rng() % 2));
        a.set_proof_logging(true);
        a.tell_atoms(atoms);
        ASSERT_NE(a.solver, nullptr);
        // Three decision levels, each pushing about a third of the atoms.
        for (int level = 0; level < 3; level++) {
            a.push_backtrack_point();
            std::vector<Lit> lits;
            // Each level draws from all atoms again and nothing is popped in between, so a
            // constraint may be pushed a second time while it is already on the stack.
            for (Term* t : atoms)
                if (rng() % 10 < 3) lits.push_back(lit_of(a, t, false));
            a.push_constraints(lits);
            ASSERT_TRUE(a.check(true));
            std::vector<Lit> out;
            a.get_implied_literals(&out);
            SCOPED_TRACE("round " + std::to_string(round) + " level " + std::to_string(level));
            expect_proofs_match_explanations(a, out);
            // An ASSERT in the helper returns only from the helper, so the loop has to stop
            // itself.
            if (HasFailure()) return;
        }
    }
}

TEST(UtvpiModels, SafeEpsilon) {
    UtvpiKit k(false);
    Term* d = k.f.make_leq(k.diff(k.x, k.y), k.num("3"));
    k.know({d});
    UtvpiSolverInterface a(*k.engine);
    a.tell_atoms({d});
    ASSERT_EQ(a.mapper.next_var_id, 4);  // the reserved id, x and y: n = 5
    EXPECT_EQ(a.get_safe_epsilon(), mpq_class(1, 32));
    *a.utvpi_terms[0].constant = mpq_class(5, 12);
    *a.utvpi_terms[1].constant = mpq_class(5, 12);
    // The constants of both stored forms, d and its negation, were overwritten in place, so the
    // value must be computed afresh from them. The new bounds make it a hundred times smaller:
    // 1/32 becomes 1/3200.
    EXPECT_EQ(a.get_safe_epsilon(), mpq_class(1, 3200));
}

// The atoms are given as a function of the kit rather than as terms, because every run builds a
// new kit and terms are made by that kit's own formula object.
struct Case {
    const char* name;
    bool integer;
    std::function<std::vector<Term*>(UtvpiKit&)> units;
    bool sat;
};

TEST(UtvpiEngine, SmallProblems) {
    // x = y and x + y = 1: no integer solution, x = y = 1/2 over the reals.
    const auto odd_square = [](UtvpiKit& k) {
        // The bounds form a cycle of total weight 0 + 1 + 0 - 1 = 0, so there is no negative cycle
        // to find; over the integers only the parity check refutes it.
        return std::vector<Term*>{k.f.make_leq(k.diff(k.x, k.y), k.num("0")),
                                  k.f.make_leq(k.diff(k.y, k.x), k.num("0")),
                                  k.f.make_leq(k.sum(k.x, k.y), k.num("1")),
                                  k.f.make_geq(k.sum(k.x, k.y), k.num("1"))};
    };
    const std::vector<Case> cases = {
        {"odd square over integers", true, odd_square, false},
        {"odd square over reals", false, odd_square, true},
        // Rational disequalities are split too, not left to the graph.
        {"x <= y, y <= x, x != y over reals", false,
         [](UtvpiKit& k) {
             return std::vector<Term*>{k.f.make_leq(k.x, k.y), k.f.make_leq(k.y, k.x),
                                       k.f.make_not(k.f.make_equal(k.x, k.y))};
         },
         false},
        // Integer constants are rounded, not dropped.
        {"1/4 <= x <= 1/2 over integers", true,
         [](UtvpiKit& k) {
             // Rounding gives x <= 0 and x >= 1, which clash; dropping the fractional bounds would
             // wrongly leave the problem satisfiable.
             return std::vector<Term*>{k.f.make_leq(k.x, k.num("1/2")), k.f.make_geq(k.x, k.num("1/4"))};
         },
         false},
        {"x + y <= 7/2, x + y > 5/2 over integers", true,
         [](UtvpiKit& k) {
             // The bounds round to x + y <= 3 and x + y >= 3, which leaves exactly the sum 3.
             return std::vector<Term*>{k.f.make_leq(k.sum(k.x, k.y), k.num("7/2")),
                                       k.f.make_gt(k.sum(k.x, k.y), k.num("5/2"))};
         },
         true},
        {"x = 1/2 over integers", true,
         [](UtvpiKit& k) { return std::vector<Term*>{k.f.make_equal(k.x, k.num("1/2"))}; }, false},
        {"x != 1/2 over integers", true,
         [](UtvpiKit& k) { return std::vector<Term*>{k.f.make_not(k.f.make_equal(k.x, k.num("1/2")))}; },
         true},
        {"2 < x < 3 over integers", true,
         [](UtvpiKit& k) {
             // Read over the integers as x >= 3 and x <= 2.
             return std::vector<Term*>{k.f.make_gt(k.x, k.num("2")), k.f.make_lt(k.x, k.num("3"))};
         },
         false},
    };
    // Each case runs under all four pairs of split_eq and deduction level, and the answer must be
    // the same in each.
    for (const Case& c : cases)
        for (bool split_eq : {false, true})
            for (int deduction : {0, 2}) {
                UtvpiKit k(c.integer, split_eq);
                k.engine->options.deduction = deduction;
                const std::vector<Term*> units = c.units(k);
                k.assert_all(units);
                EXPECT_EQ(k.engine->solve(), c.sat) << c.name << " split_eq " << split_eq;
            }
}

// Today's 1/N alone would give y - x = 1/64, above 1/100.
TEST(UtvpiEngine, StrictBoundsHoldAtTheChosenEpsilon) {
    // x < y forces a gap that depends on the value chosen for δ, and the second atom caps that
    // gap. z shares no constraint with x and y, but it adds a variable and another bound the model
    // has to keep.
    UtvpiKit k(false);
    k.assert_all({k.f.make_lt(k.x, k.y), k.f.make_leq(k.diff(k.y, k.x), k.num("1/100")),
                  k.f.make_leq(k.z, k.num("99/100"))});
    ASSERT_TRUE(k.engine->solve());
    // Computed in exact rationals, so both limits are tested without rounding.
    const mpq_class d = k.value(k.y) - k.value(k.x);
    EXPECT_GT(d, 0);
    EXPECT_LE(d, mpq_class(1, 100));
    EXPECT_LE(k.value(k.z), mpq_class(99, 100));
}

TEST(UtvpiEngine, UnreadableAtomMakesTheCheckIncomplete) {
    // The sum of three variables has no UTVPI form, so the solver cannot vouch for a model of it,
    // and solve() throws instead of answering satisfiable.
    UtvpiKit k(true);
    k.assert_all({k.f.make_leq(k.sum(k.sum(k.x, k.y), k.z), k.num("1"))});
    EXPECT_THROW(k.engine->solve(), TheorySolver::ExceptionIncomplete);
    UtvpiKit r(true);  // refutations stay refutations
    // 2x <= 3 is unreadable too, but the other two suffice: over the integers y - x < 0 is y - x
    // <= -1, and with x - y <= 0 the cycle weighs -1. An ignored atom could only restrict the
    // problem further, so the refutation holds.
    r.assert_all({r.f.make_leq(r.f.make_times(r.num("2"), r.x), r.num("3")),
                  r.f.make_leq(r.diff(r.x, r.y), r.num("0")), r.f.make_lt(r.diff(r.y, r.x), r.num("0"))});
    EXPECT_FALSE(r.engine->solve());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
