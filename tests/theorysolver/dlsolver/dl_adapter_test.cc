// The theory solver "dl" in the engine: which atoms it reads and how, the
// number type it picks and the scale of real constants, strict bounds in
// models, rounding of integer constants, splitting of integer
// disequalities, explanation slots, incomplete answers, reuse across solves,
// the debug dump of a wrong explanation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "../eulersolver/scratch_dir.h"
#include "core/debug_dump.h"
#include "core/formula.h"
#include "core/logger.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "printer/writer.h"
#include "support/arith_engine_kit.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Exercises the difference-logic theory solver from both sides: through whole engine runs and
// through a DlSolverInterface built by hand on the engine. In the engine runs a kit is configured,
// a few bounds on x, y and z are asserted, and the answer, the chosen solver type or the model
// values are compared with results worked out by hand. The hand-built runs first tell the solver
// its atoms, then push literals and look directly at its fields. Options must be in place before
// the engine starts, so the kit sets them first. Each test builds its own kits, so terms and
// engines are not shared between tests.
struct DlKit : ArithEngineKit {
    Term *x, *y, *z;

    explicit DlKit(bool integer, bool incremental = true) {
        options.tsolver = {"dl"};
        options.incr_tsolvers = incremental;
        options.print_model = true;
        x = var("x", integer);
        y = var("y", integer);
        z = var("z", integer);
        start_engine();
    }
    Term* diff(Term* a, Term* b) { return f.make_minus(a, b); }
    // Index i follows the order of names in options.tsolver. The at() call throws when the engine
    // holds no solver at that index.
    DlSolverInterface& dl(size_t i = 0) {
        return *dynamic_cast<DlSolverInterface*>(engine->theory_solvers.at(i));
    }
};

// ---- atoms -----------------------------------------------------------------------------

TEST(DlAtoms, DifferenceFormsAndZeroVariable) {
    DlKit k(false);
    Term* two_x = k.f.make_leq(k.f.make_times(k.num("2"), k.x), k.num("3"));
    Term* sum = k.f.make_leq(k.f.make_plus(k.x, k.y), k.num("3"));
    Term* d = k.f.make_leq(k.diff(k.x, k.y), k.num("3"));
    Term* bound = k.f.make_lt(k.f.make_negate(k.y), k.num("5"));
    // Each clause is a tautology: it mentions the atom without forcing it true or false, so the
    // solver can be told about it while nothing is asserted.
    for (Term* a : {two_x, sum, d, bound}) k.engine->add_clause({a, k.f.make_not(a)}, false, true);
    DlSolverInterface a(*k.engine);
    a.set_fully_incremental();
    a.tell_atoms({two_x, sum, d, bound});
    // Four atoms are told, but 2x <= 3 has a coefficient and x + y <= 3 is a sum, so neither is a
    // difference of two variables. The remaining two atoms give 2 * 2 = 4 entries.
    ASSERT_EQ(a.diff_terms.size(), 4u);  // both polarities of the last two
    // The order matters for the indices used below: the atoms keep the order they were told in,
    // and each lists its positive form before its negation. Index 2 is therefore the positive form
    // of the bound on y.
    EXPECT_EQ(a.diff_terms[0].id, a.mapper.map_term(d, false));
    EXPECT_EQ(a.diff_terms[1].id, a.mapper.map_term(d, true));
    // -y < 5 reads as zero - y < 5.
    const DiffTerm& b = a.diff_terms[2];
    EXPECT_EQ(b.x, a.zero_var);
    EXPECT_EQ(b.y, a.mapper.variable(k.y, true));
    EXPECT_EQ(*b.constant, 5);
    EXPECT_EQ(a.get_diff_pred(b.id), DL_LT);
    // An atom that cannot be read still gets a mapper id; what it lacks is a constraint in the
    // solver behind it.
    EXPECT_FALSE(a.dl_solver->has_constraint(a.mapper.map_term(two_x, false)));
    EXPECT_FALSE(a.int_problem);
    // Told twice: declared once, listed twice.
    a.tell_atoms({d});
    // The four earlier entries stay and d adds its two polarities again, 4 + 2 = 6, so the length
    // of diff_terms does not count distinct constraints.
    EXPECT_EQ(a.diff_terms.size(), 6u);
}

// ---- answers in the engine ----------------------------------------------------------------

struct Case {
    const char* name;
    bool integer;
    // A function rather than a list of terms, because terms are made by the factory of one kit and
    // each run of a case uses a new kit.
    std::function<std::vector<Term*>(DlKit&)> units;
    bool sat;
};

// Runs each case four times, for both incremental modes and both settings of split_eq. None of
// these settings may change the answer, so one expected value serves all four runs.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        for (bool incremental : {true, false})
            for (bool split_eq : {false, true}) {
                DlKit k(c.integer, incremental);
                k.options.split_eq = split_eq;
                k.assert_all(c.units(k));
                EXPECT_EQ(k.engine->solve(), c.sat)
                    << c.name << (incremental ? " incremental" : " plain") << (split_eq ? " split_eq" : "");
            }
}

TEST(DlAnswers, SmallProblemsBothDomains) {
    std::vector<Case> cases;
    for (bool integer : {true, false}) {
        // The left sides add up to 0 and the right sides to 1 - 2 = -1, so the two bounds would
        // need 0 <= -1. No rounding or strictness is involved, hence the same answer in both
        // domains.
        cases.push_back({"x-y<=1, y-x<=-2", integer,
                         [](DlKit& k) {
                             return std::vector<Term*>{k.f.make_leq(k.diff(k.x, k.y), k.num("1")),
                                                       k.f.make_leq(k.diff(k.y, k.x), k.num("-2"))};
                         },
                         false});
        // The two bounds close a cycle of weight 0 and so force x = y. The contradiction needs the
        // disequality together with both bounds, not one of them alone.
        cases.push_back({"x-y<=0, y-x<=0, x!=y", integer,
                         [](DlKit& k) {
                             return std::vector<Term*>{k.f.make_leq(k.diff(k.x, k.y), k.num("0")),
                                                       k.f.make_leq(k.diff(k.y, k.x), k.num("0")),
                                                       k.f.make_not(k.f.make_equal(k.x, k.y))};
                         },
                         false});
        // The same zero-weight cycle without the disequality: x = y is a model, so a cycle of
        // weight 0 must not count as a conflict.
        cases.push_back({"x-y<=0, y-x<=0", integer,
                         [](DlKit& k) {
                             return std::vector<Term*>{k.f.make_leq(k.diff(k.x, k.y), k.num("0")),
                                                       k.f.make_leq(k.diff(k.y, k.x), k.num("0"))};
                         },
                         true});
    }
    // Over the integers a non-integral constant means its rounding.
    auto ints = [&](const char* name, std::function<std::vector<Term*>(DlKit&)> u, bool sat) {
        cases.push_back({name, true, u, sat});
    };
    // Over the integers x - y < 7/2 means x - y <= 3, while x - y > 3 means x - y >= 4. Over the
    // reals 13/4 would satisfy both.
    ints("x-y<7/2, x-y>3", [](DlKit& k) {
        return std::vector<Term*>{k.f.make_lt(k.diff(k.x, k.y), k.num("7/2")),
                                  k.f.make_gt(k.diff(k.x, k.y), k.num("3"))};
    }, false);
    // The rounded upper bound is 3 and not 2: the difference 3 has to survive.
    ints("x-y<7/2, x-y>=3", [](DlKit& k) {
        return std::vector<Term*>{k.f.make_lt(k.diff(k.x, k.y), k.num("7/2")),
                                  k.f.make_geq(k.diff(k.x, k.y), k.num("3"))};
    }, true);
    // A lower bound rounds up, so 5/2 becomes 3 and contradicts the upper bound 2. Rounding down
    // would wrongly accept the difference 2.
    ints("x-y>=5/2, x-y<=2", [](DlKit& k) {
        return std::vector<Term*>{k.f.make_geq(k.diff(k.x, k.y), k.num("5/2")),
                                  k.f.make_leq(k.diff(k.x, k.y), k.num("2"))};
    }, false);
    ints("x-y>=5/2, x-y<=3", [](DlKit& k) {
        return std::vector<Term*>{k.f.make_geq(k.diff(k.x, k.y), k.num("5/2")),
                                  k.f.make_leq(k.diff(k.x, k.y), k.num("3"))};
    }, true);
    // No integer difference equals 7/2, so the equality must be false; rounding its constant to 3
    // or 4 would make it satisfiable.
    ints("x-y=7/2", [](DlKit& k) {
        return std::vector<Term*>{k.f.make_equal(k.diff(k.x, k.y), k.num("7/2"))};
    }, false);
    // The mirror case: a disequality with 7/2 holds for any integers, so it must not exclude the
    // difference 3 that the two bounds force.
    ints("x-y!=7/2, x-y<=3, y-x<=-3", [](DlKit& k) {
        return std::vector<Term*>{k.f.make_not(k.f.make_equal(k.diff(k.x, k.y), k.num("7/2"))),
                                  k.f.make_leq(k.diff(k.x, k.y), k.num("3")),
                                  k.f.make_leq(k.diff(k.y, k.x), k.num("-3"))};
    }, true);
    // Thirds: no scale makes them integers, the solver keeps δ symbolic.
    cases.push_back({"thirds unsat", false, [](DlKit& k) {
        // The constants add up to 1/3 + 1/3 - 2/3 = 0 and one bound is strict, so the cycle
        // demands 0 < 0. An inexact 1/3 could miss this.
        return std::vector<Term*>{k.f.make_leq(k.diff(k.x, k.y), k.num("1/3")),
                                  k.f.make_leq(k.diff(k.y, k.z), k.num("1/3")),
                                  k.f.make_lt(k.diff(k.z, k.x), k.num("-2/3"))};
    }, false});
    cases.push_back({"thirds sat", false, [](DlKit& k) {
        // The same sum of 0 with no strict bound: satisfiable, but just with each of the three
        // bounds tight.
        return std::vector<Term*>{k.f.make_leq(k.diff(k.x, k.y), k.num("1/3")),
                                  k.f.make_leq(k.diff(k.y, k.z), k.num("1/3")),
                                  k.f.make_leq(k.diff(k.z, k.x), k.num("-2/3"))};
    }, true});
    cases.push_back({"rdl x-y<1/2, y-z<=3/4, z-x<=-5/4", false, [](DlKit& k) {
        // Here too the sum is 1/2 + 3/4 - 5/4 = 0 with one strict bound, this time with constants
        // that have a finite decimal form.
        return std::vector<Term*>{k.f.make_lt(k.diff(k.x, k.y), k.num("1/2")),
                                  k.f.make_leq(k.diff(k.y, k.z), k.num("3/4")),
                                  k.f.make_leq(k.diff(k.z, k.x), k.num("-5/4"))};
    }, false});
    run_cases(cases);
}

// Checks the relation on the exact rational values of the model. A relation other than "<=" and
// "<" is taken as equality.
bool holds_model(DlKit& k, const std::string& rel, const char* constant) {
    const mpq_class d = k.value(k.x) - k.value(k.y);
    mpq_class c(constant);
    // GMP does not reduce a fraction read from a string, and its comparisons expect canonical
    // operands.
    c.canonicalize();
    if (rel == "<=") return d <= c;
    if (rel == "<") return d < c;
    return d == c;
}

// The number type follows the sum of the constants (both polarities).
TEST(DlChoice, NumberTypeOfPlainMode) {
    struct Row {
        bool integer;
        const char* relation;
        const char* constant;
        const char* type;
    } rows[] = {
        {true, "<=", "1073741823", "long"},        // S = 2^31 - 1
        {true, "=", "1073741824", "mpz_class"},    // S = 2^31
        {false, "<", "1/5", "long"},               // scaled by 32 * 100
        {false, "<", "1/2", "DNumber"},            // S = 1: no digit to scale by
        {false, "<=", "1/3", "DNumber"},           // 1/3 scales to no integer
        {false, "<=", "300000000", "DNumber"},     // too large once scaled
    };
    // For the first row, x - y <= 1073741823 has the integer negation y - x <= -1073741824. The
    // magnitudes add up to 2^31 - 1, the last sum that still gets long; the second row is one
    // higher and moves to mpz_class.
    for (const Row& r : rows) {
        DlKit k(r.integer, false);
        Term* d = k.diff(k.x, k.y);
        Term* atom = std::string(r.relation) == "<=" ? k.f.make_leq(d, k.num(r.constant))
                     : std::string(r.relation) == "<" ? k.f.make_lt(d, k.num(r.constant))
                                                       : k.f.make_equal(d, k.num(r.constant));
        k.assert_all({atom});
        EXPECT_TRUE(k.engine->solve());
        DlGenericSolver* g = k.dl().dl_solver;
        // The solver is held through its generic base, so the casts reveal which template instance
        // was created; a cast to the wrong instance yields null.
        const std::string got = dynamic_cast<DlSolver<long>*>(g)        ? "long"
                                : dynamic_cast<DlSolver<mpz_class>*>(g) ? "mpz_class"
                                : dynamic_cast<DlSolver<DNumber>*>(g)   ? "DNumber"
                                                                        : "other";
        EXPECT_EQ(got, r.type) << r.constant;
        // The model is compared with the unscaled constant, so a scaled solver has to divide its
        // values back before reporting them.
        EXPECT_EQ(holds_model(k, r.relation, r.constant), true) << r.constant;
    }
}

// x - y < 1/2 and y - z <= 3/4 over the reals: S = 5/2, two digits, N =
// 2^6 * 100 = 6400; x - y < 1/2 is the edge bound 3199.
TEST(DlChoice, ScaledRealProblem) {
    DlKit k(false, false);
    Term* a1 = k.f.make_lt(k.diff(k.x, k.y), k.num("1/2"));
    Term* a2 = k.f.make_leq(k.diff(k.y, k.z), k.num("3/4"));
    // The third atom leaves the window 49/100 <= x - y < 1/2, just 1/100 wide, so a model with a
    // coarse step or a lost strict bound would fall outside it.
    k.assert_all({a1, a2, k.f.make_geq(k.diff(k.x, k.y), k.num("49/100"))});
    ASSERT_TRUE(k.engine->solve());
    DlSolverInterface& dl = k.dl();
    auto* g = dynamic_cast<DlSolver<long>*>(dl.dl_solver);
    ASSERT_NE(g, nullptr);
    // The third atom adds its own constants to the sum, so the exact factor is left to the next
    // test, which has the first two atoms alone.
    EXPECT_GT(dl.scale_factor, 1);
    const mpq_class dxy = k.value(k.x) - k.value(k.y);
    EXPECT_LT(dxy, mpq_class(1, 2));
    EXPECT_GE(dxy, mpq_class(49, 100));
    EXPECT_LE(k.value(k.y) - k.value(k.z), mpq_class(3, 4));
}

TEST(DlChoice, SpecExampleScale) {
    DlKit k(false, false);
    Term* a1 = k.f.make_lt(k.diff(k.x, k.y), k.num("1/2"));
    Term* a2 = k.f.make_leq(k.diff(k.y, k.z), k.num("3/4"));
    // Both polarities of the two atoms give S = 2 * (1/2 + 3/4) = 5/2.
    k.assert_all({a1, a2});
    ASSERT_TRUE(k.engine->solve());
    DlSolverInterface& dl = k.dl();
    auto* g = dynamic_cast<DlSolver<long>*>(dl.dl_solver);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(dl.zero_var, 1);
    // The zero variable takes id 1, and x, y and z take the next three, which leaves 5 as the next
    // free id.
    EXPECT_EQ(dl.mapper.next_var_id, 5);
    EXPECT_EQ(dl.scale_factor, 6400);
    const int id = dl.mapper.map_term(a1, false);
    // 1/2 * 6400 = 3200, and a strict bound on integers is the non-strict bound one unit lower,
    // 3199.
    EXPECT_EQ(g->constraints[size_t(id)]->edge->weight, 3199);
    EXPECT_LT(k.value(k.x) - k.value(k.y), mpq_class(1, 2));
}

// ---- models --------------------------------------------------------------------------

// 0 < x - y <= 1/100 with y - x <= 99/100: the model's gap must be strict
// and small, whatever the potentials and the chosen δ.
TEST(DlModel, StrictBoundsHoldInModels) {
    for (bool incremental : {true, false}) {
        DlKit k(false, incremental);
        // The third bound follows from the first, since x - y > 0 already gives y - x < 0. It
        // leaves the solutions unchanged and merely adds another constant and edge.
        k.assert_all({k.f.make_gt(k.diff(k.x, k.y), k.num("0")),
                      k.f.make_leq(k.diff(k.x, k.y), k.num("1/100")),
                      k.f.make_leq(k.diff(k.y, k.x), k.num("99/100"))});
        ASSERT_TRUE(k.engine->solve());
        const mpq_class d = k.value(k.x) - k.value(k.y);
        EXPECT_GT(d, 0) << incremental;
        EXPECT_LE(d, mpq_class(1, 100)) << incremental;
    }
}

TEST(DlModel, RdlModelKeepsStrictBound) {
    DlKit k(false);
    Term* lt = k.f.make_lt(k.diff(k.x, k.y), k.num("1/2"));
    // These bounds meet: y - z <= 3/4 and x - z >= 1 need x - y >= 1/4, which leaves 1/4 <= x - y
    // < 1/2. The strict end must still be excluded in the model.
    k.assert_all({lt, k.f.make_leq(k.diff(k.y, k.z), k.num("3/4")),
                  k.f.make_geq(k.diff(k.x, k.z), k.num("1"))});
    ASSERT_TRUE(k.engine->solve());
    EXPECT_LT(k.value(k.x) - k.value(k.y), mpq_class(1, 2));
    EXPECT_GE(k.value(k.x) - k.value(k.z), 1);
}

// ---- search slots -------------------------------------------------------------------

TEST(DlSearch, IntegerDisequalitySplitOnceWithFlags7) {
    DlKit k(true);
    Term* eq = k.f.make_equal(k.diff(k.x, k.y), k.num("2"));
    k.engine->add_clause({eq, k.f.make_not(eq)}, false, true);
    DlSolverInterface a(*k.engine);
    a.set_fully_incremental();
    a.tell_atoms({eq});
    const Lit neg = LinearTermMapper::constraint_to_lit(a.mapper.map_term(eq, true));
    // Opened before the literal is pushed, so that going back to point 0 below undoes the push.
    a.push_backtrack_point();
    EXPECT_EQ(a.push_constraints({neg}), 0);  // never pushed
    std::vector<std::vector<Term*>> clauses;
    // Starts at zero, so the value 7 checked below was written by the call.
    auto flags = TheorySolver::NewClausesFlags(0);
    ASSERT_TRUE(a.get_new_clauses(&clauses, flags, nullptr));
    EXPECT_EQ(int(flags), 7);
    EXPECT_EQ(clauses.size(), 4u);
    // Backtracking removes the disequality but not the memory of its split. Pushing it again
    // yields no clauses, and the counter in the statistics stays at 1.
    a.goto_backtrack_point(0);
    a.push_constraints({neg});
    clauses.clear();
    EXPECT_FALSE(a.get_new_clauses(&clauses, flags, nullptr));
    std::ostringstream stats;
    a.print_extra_stats(stats);
    EXPECT_EQ(stats.str(), "Split disequalities: 1\n");
}

TEST(DlSearch, ThresholdRefusesLongExplanations) {
    DlKit k(true);
    DlSolverInterface a(*k.engine);
    a.set_lazy_explanation_threshold(3);
    // The slots are filled by hand instead of by propagation, so the vector must first be long
    // enough for the ids 5 and 7.
    a.expls.resize(10);
    for (int id : {5, 7}) {
        a.expls[size_t(id)].implied = true;
        a.expls[size_t(id)].lazy_stack_size = -1;
    }
    // Three reasons reach the threshold of 3 and are refused, while two pass: the limit is the
    // first length refused, not the last one allowed.
    a.expls[5].reasons = {1, 2, 3};
    a.expls[7].reasons = {1, 3};
    std::vector<Lit> out;
    EXPECT_FALSE(a.get_explanation(LinearTermMapper::constraint_to_lit(5), &out, false));
    // The last argument overrides the threshold. The output is not cleared between these two
    // calls, so reasons left over from the refused one would spoil the count of three.
    EXPECT_TRUE(a.get_explanation(LinearTermMapper::constraint_to_lit(5), &out, true));
    EXPECT_EQ(out.size(), 3u);
    out.clear();
    EXPECT_TRUE(a.get_explanation(LinearTermMapper::constraint_to_lit(7), &out, false));
    EXPECT_EQ(out.size(), 2u);
}

TEST(DlSearch, EmptyBacktrackPointPopsNothing) {
    DlKit k(true);
    Term* a1 = k.f.make_leq(k.diff(k.x, k.y), k.num("1"));
    k.engine->add_clause({a1, k.f.make_not(a1)}, false, true);
    DlSolverInterface a(*k.engine);
    a.set_fully_incremental();
    a.tell_atoms({a1});
    a.push_backtrack_point();
    a.push_constraints({LinearTermMapper::constraint_to_lit(a.mapper.map_term(a1, false))});
    // This second point has no constraint above it. Popping it must bring back the count of 1 that
    // belongs to the first point and leave the pushed id alone.
    a.push_backtrack_point();
    a.pop_backtrack_point();
    EXPECT_EQ(a.pushed_since_bt, 1);
    EXPECT_EQ(a.pushed_ids.size(), 1u);
}

// ---- incomplete answers, reuse, two instances ----------------------------------------

TEST(DlEngine, UnreadableAtomMakesTheCheckIncomplete) {
    for (bool incremental : {true, false}) {
        DlKit k(true, incremental);
        // A sum is not a difference, so the solver cannot vouch for this atom. It has to throw
        // rather than answer satisfiable, even though the formula has models.
        k.assert_all({k.f.make_leq(k.f.make_plus(k.x, k.y), k.num("3"))});
        EXPECT_THROW(k.engine->solve(), TheorySolver::ExceptionIncomplete) << incremental;
    }
    // Inconsistent differences still give a refutation.
    DlKit k(true);
    // The last two atoms say x <= y and y < x, a contradiction on their own. The unread 2x <= 3
    // could just restrict the problem further, so the refutation stands without it.
    k.assert_all({k.f.make_leq(k.f.make_times(k.num("2"), k.x), k.num("3")),
                  k.f.make_leq(k.diff(k.x, k.y), k.num("0")), k.f.make_lt(k.diff(k.y, k.x), k.num("0"))});
    EXPECT_FALSE(k.engine->solve());
}

TEST(DlEngine, SecondSolveReusesTheSolver) {
    DlKit k(true);
    k.assert_all({k.f.make_leq(k.diff(k.x, k.y), k.num("1"))});
    ASSERT_TRUE(k.engine->solve());
    DlSolverInterface* first = &k.dl();
    k.assert_all({k.f.make_leq(k.diff(k.y, k.z), k.num("1"))});
    ASSERT_TRUE(k.engine->solve());
    EXPECT_EQ(&k.dl(), first);
    // Assertions pile up over the solves: the earlier bounds give x - z <= 1 + 1 = 2, against x -
    // z > 2. The refutation therefore depends on what both earlier rounds added.
    k.assert_all({k.f.make_gt(k.diff(k.x, k.z), k.num("2"))});
    EXPECT_FALSE(k.engine->solve());
}

TEST(DlEngine, NamedTwiceAnswersAsOnce) {
    for (bool integer : {true, false}) {
        for (bool sat : {true, false}) {
            DlKit k(integer);
            k.options.tsolver = {"dl", "dl"};
            // The kit's constructor has already started an engine with one solver, so a new one is
            // built from the changed options before anything is asserted.
            k.engine.reset(new SmtSolver(k.options, &k.f));
            // Over the reals the constants add up to 5/4 - 1/4 = 1, which is satisfiable, or to
            // 5/4 - 5/4 = 0 with a strict bound, which is not. Over the integers the first two
            // round to 0 and 0, so even -1 closes a negative cycle.
            k.assert_all({k.f.make_lt(k.diff(k.x, k.y), k.num("1/2")),
                          k.f.make_leq(k.diff(k.y, k.z), k.num("3/4")),
                          k.f.make_leq(k.diff(k.z, k.x), k.num(sat ? "-1/4" : "-5/4"))});
            // Over the integers -1/4 rounds to -1: unsat either way.
            const bool expected = integer ? false : sat;
            EXPECT_EQ(k.engine->solve(), expected) << integer << sat;
            EXPECT_EQ(k.engine->theory_solvers.size(), 2u);
        }
    }
}

// ---- the debug dump of a wrong explanation ------------------------------------------------

// Nothing in the working directory, nor anywhere, unless the log asks for
// debug dumps; then a fresh file in the temporary directory, named on the
// log, holds the conjunction, and the formula's root is put back.
TEST(DlDebugDump, WrongConflictIsDumpedOnlyWhenAsked) {
    DlKit k(true);
    Term* a1 = k.f.make_leq(k.diff(k.x, k.y), k.num("3"));
    Term* a2 = k.f.make_leq(k.diff(k.y, k.z), k.num("2"));
    k.know({a1, a2});
    DlSolverInterface a(*k.engine);
    a.set_fully_incremental();
    a.tell_atoms({a1, a2});
    const int c = a.mapper.map_term(a1, false), r = a.mapper.map_term(a2, false);
    ih_test::ScratchDir temp;
    ih_test::ScratchDir cwd;  // the working directory while it lives
    const ih_test::ScopedTempDir temp_dir(temp.path);
    Logger& log = the_logger();
    // The logger is shared by the whole process. A destructor resets it even when a failed ASSERT
    // leaves the test early, so later tests stay quiet.
    struct QuietAgain {
        ~QuietAgain() { the_logger().verbosity = 0; }
    } quiet_again;
    Term* root = k.f.get_root_term();
    // The dumping level comes last: the temporary directory must still be empty at the lower
    // levels, and exactly one file is expected afterwards.
    for (int verbosity : {0, 1, DEBUG_DUMP_LEVEL}) {
        log.verbosity = verbosity;
        testing::internal::CaptureStdout();
        a.dump_wrong_conflict(c, {r});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(k.f.get_root_term(), root);
        EXPECT_TRUE(cwd.files().empty());
        const std::vector<std::string> dumps = temp.files("wrong_dl_conflict-");
        if (verbosity < DEBUG_DUMP_LEVEL) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(dumps.empty());
            continue;
        }
        // Has to stop the test on failure, because dumps[0] is read right after it.
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(out, "DL: (DEBUG) wrote " + dumps[0] + "\n");
        // The expected text is made by the same writer from the conjunction of the conflicting
        // atom and its reason. The writer prints from the root term, so the root is swapped for
        // the print and then restored.
        k.f.set_root_term(k.f.make_and(a1, a2));
        std::ostringstream expected;
        Writer::print_quorvex(k.f, expected);
        k.f.set_root_term(root);
        EXPECT_EQ(ih_test::ScratchDir::read(dumps[0]), expected.str());
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
