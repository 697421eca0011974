// The assertion road and backtrack levels: what reaches the engine on the
// base level and inside a level (activation literals, unit assumptions, the
// unit clause of a pop), the recorded formulas, refusals, preferred atoms.
#include "api_kit.h"
#include "model_check.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

using Clauses = std::multiset<std::string>;

TEST(AssertRoad, BaseLevelClausesArePermanent) {
    ApiEnv a;
    qorv_term x = a.var("x"), y = a.var("y");
    EXPECT_EQ(a.assert_(a.lor(x, y)), 0);
    EXPECT_EQ(engine_clauses(a.env()), (Clauses{"{x y}"}));
    EXPECT_EQ(qorv_pop_backtrack_point(a.e), -1);
    EXPECT_EQ(engine_clauses(a.env()), (Clauses{"{x y}"}));
}

TEST(AssertRoad, LevelClausesCarryTheActivationLiteralAndPopSwitchesThemOff) {
    ApiEnv a;
    qorv_term x = a.var("x"), y = a.var("y");
    EXPECT_EQ(qorv_push_backtrack_point(a.e), 0);
    a.assert_(a.lor(x, y));
    Term* act = a.env().level_assumptions.back().activation;
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->to_str().rfind("_bt_point", 0), 0u) << act->to_str();
    const std::string b = act->to_str();
    EXPECT_EQ(engine_clauses(a.env()), (Clauses{"{!" + b + " x y}"}));
    EXPECT_EQ(qorv_pop_backtrack_point(a.e), 0);
    EXPECT_EQ(engine_clauses(a.env()), (Clauses{"{!" + b + " x y}", "{!" + b + "}"}));
    EXPECT_TRUE(a.env().level_assumptions.empty());
}

TEST(AssertRoad, UnitOnlyAssertionsInALevelBecomeAssumptions) {
    ApiEnv a;
    qorv_term x = a.var("x"), y = a.var("y");
    qorv_push_backtrack_point(a.e);
    a.assert_(x);
    a.assert_(a.land(a.lnot(y), x));
    const api::Env::Level& top = a.env().level_assumptions.back();
    EXPECT_EQ(top.activation, nullptr);
    EXPECT_EQ(top.units.size(), 3u);
    EXPECT_TRUE(engine_clauses(a.env()).empty());
    EXPECT_EQ(a.solve(), QORV_SAT);
    a.assert_(y);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
    // Popping drops the assumptions without a clause.
    qorv_pop_backtrack_point(a.e);
    EXPECT_TRUE(engine_clauses(a.env()).empty());
    EXPECT_EQ(a.solve(), QORV_SAT);
}

TEST(AssertRoad, RecordedFormulasIncludeConstantsAndPreprocessedFalse) {
    ApiEnv a;
    int n = -1;
    qorv_term* none = qorv_get_asserted_formulas(a.e, &n);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(QORV_ERROR_TERM(none[0]));
    std::free(none);
    EXPECT_EQ(qorv_get_asserted_formulas(a.e, nullptr), nullptr);

    qorv_term x = a.var("x", QORV_INT);
    qorv_term lt = qorv_make_lt(a.e, x, x);  // folds to false
    qorv_term p = a.var("p");
    a.assert_(a.t());
    a.assert_(p);
    qorv_push_backtrack_point(a.e);
    a.assert_(lt);
    qorv_term* all = qorv_get_asserted_formulas(a.e, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(T(all[0]), T(a.t()));
    EXPECT_EQ(T(all[1]), T(p));
    EXPECT_EQ(T(all[2]), T(lt));
    std::free(all);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
    qorv_pop_backtrack_point(a.e);
    EXPECT_EQ(a.solve(), QORV_SAT);
}

TEST(AssertRoad, FormulaThatPreprocessingMakesFalseIsListedTwice) {
    ApiEnv a;
    a.var("x", QORV_INT);
    // Parsed atoms are canonized on the road, where this one folds to false.
    qorv_term f = qorv_from_string(a.e, "x + 1 < x");
    ASSERT_FALSE(QORV_ERROR_TERM(f));
    ASSERT_FALSE(qorv_term_is_false(f));
    a.assert_(f);
    int n = 0;
    qorv_term* all = qorv_get_asserted_formulas(a.e, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(T(all[0]), T(f));
    EXPECT_TRUE(qorv_term_is_false(all[1]));
    std::free(all);
    EXPECT_EQ(a.solve(), QORV_UNSAT);
}

// Parsed atoms whose variables cancel are canonized to a constant on the
// road; a false one refutes its level in every arithmetic theory, also when
// it is the only assertion of a pushed level (where units become
// assumptions), and popping the level makes the problem satisfiable again.
TEST(AssertRoad, AtomsWhoseVariablesCancelAreDecidedOnEveryLevel) {
    struct Theory {
        qorv_theory theory;
        qorv_type sort;
    };
    const Theory theories[] = {{QORV_LRA, QORV_REAL}, {QORV_LIA, QORV_INT}, {QORV_IDL, QORV_INT},
                               {QORV_RDL, QORV_REAL}, {QORV_UTVPI, QORV_INT}, {QORV_UTVPI, QORV_REAL}};
    struct Atom {
        const char* text;
        int answer;
    };
    const Atom atoms[] = {
        {"3*x2 + -4*x2 + 1*x2 < -5", QORV_UNSAT}, {"!(x2 - x1 + x1 - x2 < 5)", QORV_UNSAT},
        {"x2 - x1 + x1 - x2 < 5", QORV_SAT},      {"x1 + -1*x1 = 1", QORV_UNSAT},
        {"!(x1 + -1*x1 = 0)", QORV_UNSAT},        {"x1 < 3 & 2*x2 + -2*x2 >= 1", QORV_UNSAT},
    };
    for (const Theory& th : theories)
        for (const Atom& atom : atoms)
            for (bool pushed : {false, true}) {
                SCOPED_TRACE(std::to_string(th.theory) + (th.sort == QORV_INT ? " int " : " real ") + atom.text +
                             (pushed ? " inside a level" : " on the base level"));
                ApiEnv a;
                qorv_add_theory(a.e, th.theory);
                a.var("x1", th.sort);
                a.var("x2", th.sort);
                a.assert_(qorv_from_string(a.e, "x1 <= x2 + 4"));
                if (pushed) qorv_push_backtrack_point(a.e);
                qorv_term f = qorv_from_string(a.e, atom.text);
                ASSERT_FALSE(QORV_ERROR_TERM(f));
                ASSERT_FALSE(qorv_term_is_false(f) || qorv_term_is_true(f));
                ASSERT_EQ(a.assert_(f), 0);
                EXPECT_EQ(a.solve(), atom.answer);
                if (!pushed) continue;
                EXPECT_EQ(qorv_pop_backtrack_point(a.e), 0);
                EXPECT_EQ(a.solve(), QORV_SAT);
            }
}

TEST(AssertRoad, RefusesWhatIsNotABooleanTerm) {
    ApiEnv a;
    EXPECT_EQ(a.assert_(qorv_null_term), -1);
    EXPECT_EQ(a.assert_(a.var("i", QORV_INT)), -1);
    int n = -1;
    std::free(qorv_get_asserted_formulas(a.e, &n));
    EXPECT_EQ(n, 0);  // nothing recorded
}

TEST(AssertRoad, PreferredBranchingTakesBooleanVariablesAndConstantsOnly) {
    ApiEnv a;
    qorv_term i = a.var("i", QORV_INT);
    EXPECT_EQ(qorv_add_preferred_for_branching(a.e, a.t()), 0);
    EXPECT_EQ(qorv_add_preferred_for_branching(a.e, a.var("p")), 0);
    EXPECT_EQ(qorv_add_preferred_for_branching(a.e, i), -1);
    EXPECT_EQ(qorv_add_preferred_for_branching(a.e, qorv_make_lt(a.e, i, a.num("1"))), -1);
    EXPECT_EQ(qorv_add_preferred_for_branching(a.e, qorv_null_term), -1);
    EXPECT_EQ(qorv_clear_preferred_for_branching(a.e), 0);
}

TEST(AssertRoad, PolaritiesMergeAcrossAssertions) {
    ApiEnv a;
    qorv_term x = a.var("x"), y = a.var("y"), z = a.var("z");
    a.assert_(a.lor(x, a.lnot(y)));
    a.assert_(a.lor(y, z));
    a.assert_(a.lor(z, a.lnot(z)));
    const PolarityMap& pol = a.env().atom_polarities;
    EXPECT_EQ(*pol.find(T(x)), POS);
    EXPECT_EQ(*pol.find(T(y)), BOTH);
    EXPECT_EQ(*pol.find(T(z)), BOTH);
    // Only atoms: the engine never looks a connective up.
    EXPECT_EQ(pol.find(T(a.lor(y, z))), nullptr);
    EXPECT_EQ(pol.find(T(a.lnot(y))), nullptr);
}

TEST(AssertRoad, SplitEqualityClausesSurviveThePop) {
    ApiEnv a;
    qorv_set_option(a.e, "split_eq", "true");
    qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT);
    qorv_term p = a.var("p");
    qorv_push_backtrack_point(a.e);
    a.assert_(a.lor(p, a.eq(x, y)));
    Term* act = a.env().level_assumptions.back().activation;
    ASSERT_NE(act, nullptr);
    std::vector<Term*> lemmas;
    EXPECT_EQ(a.env().solver->get_theory_lemmas(&lemmas), 4);
    qorv_pop_backtrack_point(a.e);
    EXPECT_EQ(a.env().solver->get_theory_lemmas(&lemmas), 4);
    for (Term* l : lemmas) EXPECT_EQ(l->to_str().find("bt_point"), std::string::npos) << l;
}

// With permanent_theory_lemmas off the engine's reduction deletes theory
// lemmas, but not the one that ties a split equality to its two halves: the
// arithmetic solvers read the equality through it only, so without it
// !(x = y) bound nothing and x <= y & y <= x was satisfiable beside it.
TEST(AssertRoad, SplitEqualityClausesSurviveTheReduction) {
    const struct {
        const char* name;
        qorv_theory theory;
        qorv_type sort;
    } theories[] = {{"LIA", QORV_LIA, QORV_INT},
                    {"IDL", QORV_IDL, QORV_INT},
                    {"LRA", QORV_LRA, QORV_REAL},
                    {"RDL", QORV_RDL, QORV_REAL},
                    {"UTVPI", QORV_UTVPI, QORV_INT}};
    for (const auto& th : theories)
        for (const char* rail : {"off", "cnf", "circuit"}) {
            SCOPED_TRACE(std::string(th.name) + ", rail " + rail);
            ApiEnv a;
            qorv_add_theory(a.e, th.theory);
            qorv_set_option(a.e, "split_eq", "true");
            qorv_set_option(a.e, "permanent_theory_lemmas", "false");
            qorv_set_option(a.e, "dual_rail", rail);
            const qorv_term x = a.var("x", th.sort), y = a.var("y", th.sort);
            const qorv_term apart = a.lnot(a.eq(x, y)), below = qorv_make_leq(a.e, x, y);
            ASSERT_EQ(a.assert_(apart), 0);
            ASSERT_EQ(a.solve(), QORV_SAT);
            // The first reduction only takes note of the lemmas.
            a.env().solver->reduceDB();
            a.env().solver->reduceDB();
            qorv_push_backtrack_point(a.e);
            ASSERT_EQ(a.assert_(below), 0);
            ASSERT_EQ(a.solve(), QORV_SAT);
            ApiModelCheck model(a.e);
            EXPECT_TRUE(model.holds(a.land(apart, below))) << model.report() << model.listing();
            ASSERT_EQ(a.assert_(qorv_make_leq(a.e, y, x)), 0);
            EXPECT_EQ(a.solve(), QORV_UNSAT);
        }
}

// Also after a formula that is false (as built, or once canonized) on an
// open level: the level's later formulas are expanded all the same.
TEST(AssertRoad, AckermannModeRewritesApplicationsAway) {
    for (const char* before : {"", "false", "x - x > 1"}) {
        SCOPED_TRACE(before);
        ApiEnv a;
        qorv_set_theory_combination(a.e, QORV_COMB_ACK);
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_IDL);
        qorv_type arg = QORV_INT;
        qorv_decl f = qorv_declare_uif(a.e, "f", QORV_BOOL, 1, &arg);
        qorv_term x = a.var("x", QORV_INT), y = a.var("y", QORV_INT);
        qorv_term fx = qorv_make_uif(a.e, f, &x), fy = qorv_make_uif(a.e, f, &y);
        if (*before != 0) {
            qorv_push_backtrack_point(a.e);
            a.assert_(std::string(before) == "false" ? a.f() : qorv_from_string(a.e, before));
        }
        a.assert_(a.land(fx, a.lnot(fy)));
        for (const std::string& c : engine_clauses(a.env())) EXPECT_EQ(c.find("f("), std::string::npos) << c;
    }
}

// Popping a level takes the Ackermann constraints of its applications
// along: an application seen first on the popped level gets them again
// when it comes back.
TEST(AssertRoad, AckermannConstraintsOfAPoppedLevelComeBackWithTheirApplications) {
    for (const char* dual_rail : {"off", "cnf"}) {
        SCOPED_TRACE(dual_rail);
        ApiEnv a;
        qorv_set_theory_combination(a.e, QORV_COMB_ACK);
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, QORV_IDL);
        qorv_set_option(a.e, "dual_rail", dual_rail);
        qorv_type args[2] = {QORV_INT, QORV_INT};
        qorv_declare_uif(a.e, "g", QORV_INT, 2, args);
        for (const char* x : {"x0", "x1", "x2"}) a.var(x, QORV_INT);
        a.assert_(qorv_from_string(a.e, "g(x1, x2) > 3"));
        qorv_push_backtrack_point(a.e);
        a.assert_(qorv_from_string(a.e, "g(x1, x0) < 2"));
        EXPECT_EQ(a.solve(), QORV_SAT);
        qorv_pop_backtrack_point(a.e);
        a.assert_(qorv_from_string(a.e, "x0 = x2 & g(x1, x0) < 2"));
        EXPECT_EQ(a.solve(), QORV_UNSAT);
    }
}

// A balanced tree of `join` over the terms.
qorv_term balanced(ApiEnv& a, std::vector<qorv_term> level, qorv_term (*join)(qorv_env, qorv_term, qorv_term)) {
    while (level.size() > 1) {
        std::vector<qorv_term> next;
        for (size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(join(a.e, level[i], level[i + 1]));
        if (level.size() % 2) next.push_back(level.back());
        level.swap(next);
    }
    return level[0];
}

// Large assertions: a balanced disjunction of many fresh variables, then
// the disjunction of their negations (its polarities merge into a large map
// of the environment), and a parsed conjunction nested deep. The answers
// and the models are checked.
TEST(AssertRoad, LargeAndDeepFormulasAreAssertedAndSolved) {
    {
        ApiEnv a;
        const int n = std::max(2, scaled(30000));
        std::vector<qorv_term> vars, negations;
        for (int i = 0; i < n; i++) vars.push_back(a.var(("v" + std::to_string(i)).c_str()));
        for (qorv_term v : vars) negations.push_back(a.lnot(v));
        ASSERT_EQ(a.assert_(balanced(a, vars, qorv_make_or)), 0);
        ASSERT_EQ(a.assert_(balanced(a, negations, qorv_make_or)), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        int true_count = 0, false_count = 0;
        for (qorv_term v : vars) {
            qorv_term value = qorv_get_model_value(a.e, v);
            true_count += qorv_term_is_true(value);
            false_count += qorv_term_is_false(value);
        }
        EXPECT_GT(true_count, 0);
        EXPECT_GT(false_count, 0);
    }
    {
        ApiEnv a;
        const int depth = deep(100000);
        std::string text = "(benchmark nest :logic QF_UF :extrapreds ((p) (q)) :formula ";
        for (int i = 0; i < depth; i++) text += "(and q ";
        text += "p" + std::string(size_t(depth), ')') + ")";
        qorv_term phi = qorv_from_smt(a.e, text.c_str());
        ASSERT_FALSE(QORV_ERROR_TERM(phi));
        ASSERT_EQ(a.assert_(phi), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        for (const char* name : {"p", "q"}) {
            qorv_term v = qorv_make_variable(a.e, a.decl(name, QORV_BOOL));
            EXPECT_TRUE(qorv_term_is_true(qorv_get_model_value(a.e, v))) << name;
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
