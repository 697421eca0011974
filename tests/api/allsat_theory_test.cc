// All-sat over theory atoms: every cube reported is a model, read inside the
// callback (the theories check the important atoms in both polarities,
// whatever the pure-literal and ghost filters say); an atom left out of a
// cube takes either value; an enumeration repeated on the same environment
// lists the same models. Over every arithmetic theory and bit-vectors,
// under every dual_rail value and filter setting, on the base level and
// inside a pushed one.
#include "api_kit.h"
#include "cube_log.h"
#include "core/logger.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct Theory {
    const char* name;
    qorv_theory theory;
    qorv_type sort;
};

const Theory kTheories[] = {{"LRA", QORV_LRA, QORV_REAL},
                            {"LIA", QORV_LIA, QORV_INT},
                            {"IDL", QORV_IDL, QORV_INT},
                            {"RDL", QORV_RDL, QORV_REAL},
                            {"UTVPI", QORV_UTVPI, QORV_INT}};
const char* const kRails[] = {"off", "cnf", "circuit"};

struct Option {
    const char* name;
    const char* value;
};

// Option settings on top of what the setup derives from the theory (the
// LRA and LIA presets switch the pure-literal filter on; the QF_BV preset
// and the guessed LRA and LIA ones the ghost filter too).
struct Filters {
    const char* name;
    const char* pure;   // pure_literal_filter, null: as the setup leaves it
    const char* ghost;  // ghost_filter, likewise
};
const Filters kFilters[] = {{"preset", nullptr, nullptr},
                            {"no filter", "false", "false"},
                            {"pure", "true", nullptr},
                            {"pure and ghost", "true", "true"}};

// An example: the formula, its important atoms and the assignments over
// them (bit i: atom i) that are models.
struct Example {
    qorv_term formula;
    std::vector<qorv_term> atoms;
    std::set<unsigned> models;
};

// Enumerates twice (the formula asserted on the base level or inside a
// pushed level) and checks that the cubes cover exactly the models, each
// once, and that the model read inside the callback makes the formula and
// the cube true.
void enumerate_twice(ApiEnv& a, const Example& ex, bool pushed) {
    if (pushed) qorv_push_backtrack_point(a.e);
    ASSERT_EQ(a.assert_(ex.formula), 0);
    std::vector<qorv_term> atoms = ex.atoms;
    // A cube names atoms (a strict inequality is made as a negated one).
    std::vector<Term*> terms;
    for (qorv_term h : atoms) {
        Term* t = T(h);
        while (t->get_kind() == Term::TERM_NOT) t = t->get_child(0);
        terms.push_back(t);
    }
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "first enumeration" : "second enumeration");
        CubeLog log;
        log.inside = [&](const CubeLog::Cube& cube) { CubeLog::expect_model_of_cube(a.e, ex.formula, cube); };
        const int count = qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log);
        EXPECT_EQ(count, int(log.cubes.size()));
        std::string why;
        EXPECT_EQ(log.covered(terms, &why), ex.models) << why;
    }
}

// Over y, z and a Boolean b.
using MakeExample = Example (*)(ApiEnv& a, qorv_term y, qorv_term z, qorv_term b);

qorv_term diff_leq(ApiEnv& a, qorv_term u, qorv_term v, const char* c) {
    return qorv_make_leq(a.e, qorv_make_minus(a.e, u, v), a.num(c));
}

const struct {
    const char* name;
    MakeExample make;
} kExamples[] = {
    // z - y <= 0 and y - z <= 2 cannot both be false: three models.
    {"b | a | c",
     [](ApiEnv& a, qorv_term y, qorv_term z, qorv_term b) {
         const qorv_term p = diff_leq(a, z, y, "0"), q = diff_leq(a, y, z, "2");
         return Example{a.lor(b, a.lor(p, q)), {p, q}, {1, 2, 3}};
     }},
    // The implication folds to true: y - z <= 2 leaves the formula, yet
    // !(z - y <= -1) makes it true.
    {"an atom simplified away",
     [](ApiEnv& a, qorv_term y, qorv_term z, qorv_term) {
         const qorv_term p = diff_leq(a, y, z, "2"), q = diff_leq(a, z, y, "-1");
         return Example{a.lnot(a.land(q, qorv_make_implies(a.e, p, p))), {p, q}, {1}};
     }},
    // An important atom the formula never holds: with z - y <= 0 false it
    // can only be true.
    {"an atom outside the formula",
     [](ApiEnv& a, qorv_term y, qorv_term z, qorv_term b) {
         const qorv_term p = diff_leq(a, z, y, "0"), q = diff_leq(a, y, z, "2");
         return Example{a.lor(b, p), {p, q}, {1, 2, 3}};
     }},
};

TEST(AllSatTheoryAtoms, EveryCubeIsAModelOverEachArithmeticTheory) {
    for (const auto& example : kExamples)
        for (const Theory& th : kTheories)
            for (const char* rail : kRails)
                for (const Filters& filters : kFilters)
                    for (bool pushed : {false, true}) {
                        SCOPED_TRACE(std::string(example.name) + ", " + th.name + ", rail " + rail + ", " +
                                     filters.name + (pushed ? ", pushed" : ""));
                        ApiEnv a;
                        qorv_add_theory(a.e, th.theory);
                        qorv_set_option(a.e, "dual_rail", rail);
                        if (filters.pure) qorv_set_option(a.e, "pure_literal_filter", filters.pure);
                        if (filters.ghost) qorv_set_option(a.e, "ghost_filter", filters.ghost);
                        const Example ex = example.make(a, a.var("y", th.sort), a.var("z", th.sort), a.var("b"));
                        enumerate_twice(a, ex, pushed);
                    }
}

// A theory-check environment enumerates once (its blocking clauses stay):
// the same cubes, also over an important atom it never met before.
TEST(AllSatTheoryAtoms, EveryCubeIsAModelOfATheoryCheckEnvironment) {
    for (const auto& example : kExamples)
        for (const Theory& th : kTheories)
            for (int flag : {0, 1}) {
                SCOPED_TRACE(std::string(example.name) + ", " + th.name + ", flag " + std::to_string(flag));
                ApiEnv owner;
                ApiEnv t(qorv_create_tcc_env(owner.e, flag));
                ASSERT_EQ(qorv_tcc_add_theory(t.e, th.theory), 0);
                const Example ex =
                    example.make(owner, owner.var("y", th.sort), owner.var("z", th.sort), owner.var("b"));
                ASSERT_EQ(qorv_tcc_assert_formula(t.e, ex.formula), 0);
                std::vector<qorv_term> atoms = ex.atoms;
                std::vector<Term*> terms;
                for (qorv_term h : atoms) terms.push_back(T(h));
                CubeLog log;
                const int count = qorv_tcc_all_sat(t.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log);
                EXPECT_EQ(count, int(log.cubes.size()));
                std::string why;
                EXPECT_EQ(log.covered(terms, &why), ex.models) << why;
            }
}

// b | x <=u 5 | 3 <=u x over an 8-bit x: x <=u 5 and 3 <=u x cannot both be
// false.
TEST(AllSatTheoryAtoms, EveryCubeIsAModelOverWords) {
    for (const char* rail : kRails)
        for (const Filters& filters : kFilters)
            for (bool pushed : {false, true}) {
                SCOPED_TRACE(std::string("rail ") + rail + ", " + filters.name + (pushed ? ", pushed" : ""));
                ApiEnv a;
                qorv_add_theory(a.e, QORV_WORD);
                qorv_set_option(a.e, "dual_rail", rail);
                if (filters.pure) qorv_set_option(a.e, "pure_literal_filter", filters.pure);
                if (filters.ghost) qorv_set_option(a.e, "ghost_filter", filters.ghost);
                const qorv_term x = a.var("x", qorv_type(QORV_BV + 8)), b = a.var("b");
                const qorv_term p = qorv_make_bv_uleq(a.e, x, a.num("0d8_5"));
                const qorv_term q = qorv_make_bv_uleq(a.e, a.num("0d8_3"), x);
                enumerate_twice(a, Example{a.lor(b, a.lor(p, q)), {p, q}, {1, 2, 3}}, pushed);
            }
}

// Boolean atoms that the ghost filter leaves undecided once their clauses
// are satisfied: a cube without them must not overlap a cube blocked before
// (whose blocking clause the filter has to count among their clauses).
// -x < 3 | b0 | (w = 1 & b1) over LRA, enumerated over b0, b1 and four
// atoms the formula does not hold: each of the 64 assignments is a model.
TEST(AllSatTheoryAtoms, CubesWithoutAGhostAtomNeverOverlap) {
    for (const char* rail : kRails)
        for (const Filters& filters : kFilters)
            for (bool pushed : {false, true}) {
                SCOPED_TRACE(std::string("rail ") + rail + ", " + filters.name + (pushed ? ", pushed" : ""));
                ApiEnv a;
                qorv_add_theory(a.e, QORV_LRA);
                qorv_set_option(a.e, "dual_rail", rail);
                if (filters.pure) qorv_set_option(a.e, "pure_literal_filter", filters.pure);
                if (filters.ghost) qorv_set_option(a.e, "ghost_filter", filters.ghost);
                const qorv_term x = a.var("x", QORV_REAL), y = a.var("y", QORV_REAL), z = a.var("z", QORV_REAL),
                                 w = a.var("w", QORV_REAL), b0 = a.var("b0"), b1 = a.var("b1");
                auto times = [&](const char* c, qorv_term v) { return qorv_make_times(a.e, a.num(c), v); };
                const qorv_term a0 = qorv_make_lt(a.e, qorv_make_negate(a.e, x), a.num("3"));
                const qorv_term a2 = qorv_make_lt(a.e, times("-3", z), a.num("-2"));
                const qorv_term a3 = qorv_make_geq(
                    a.e, qorv_make_plus(a.e, qorv_make_plus(a.e, times("2", y), times("2", z)), w), a.num("0"));
                const qorv_term a6 = a.eq(w, a.num("1"));
                const qorv_term a7 = qorv_make_gt(a.e, qorv_make_plus(a.e, times("-2", x), z), a.num("-3"));
                const qorv_term a8 = qorv_make_lt(a.e, qorv_make_minus(a.e, times("3", x), w), a.num("0"));
                const qorv_term formula = a.lor(a0, a.lor(b0, a.land(a6, b1)));
                std::set<unsigned> all;
                for (unsigned m = 0; m < 64; m++) all.insert(m);
                enumerate_twice(a, Example{formula, {a8, a7, a3, a2, b1, b0}, all}, pushed);
            }
}

// f(x) < 1 & f(y) > 2 & (x = y | b) over UF and arithmetic: x = y only
// with b true, and then x = y false. Without a combination mode neither
// theory sees that x = y makes f(x) and f(y) equal, so the search accepts
// x = y: each cube's model is checked before it is reported, and the
// enumeration stops undecided rather than report a cube that is no model.
// Under ACK and DTC the one model comes alone.
TEST(AllSatTheoryAtoms, WithoutACombinationNoCubeThatIsNoModel) {
    for (int mode : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
        for (const char* rail : kRails)
            for (const Theory& th : {kTheories[0], kTheories[1]}) {
                SCOPED_TRACE(std::string(th.name) + ", mode " + std::to_string(mode) + ", rail " + rail);
                ApiEnv a;
                qorv_add_theory(a.e, QORV_UF);
                qorv_add_theory(a.e, th.theory);
                qorv_set_theory_combination(a.e, mode);
                qorv_set_option(a.e, "dual_rail", rail);
                qorv_type sort = th.sort;
                const qorv_decl f = qorv_declare_uif(a.e, "f", th.sort, 1, &sort);
                qorv_term x = a.var("x", th.sort), y = a.var("y", th.sort), b = a.var("b");
                const qorv_term xy = a.eq(x, y);
                const qorv_term formula =
                    a.land(a.land(qorv_make_lt(a.e, qorv_make_uif(a.e, f, &x), a.num("1")),
                                  qorv_make_gt(a.e, qorv_make_uif(a.e, f, &y), a.num("2"))),
                           a.lor(xy, b));
                ASSERT_EQ(a.assert_(formula), 0);
                qorv_term atoms[] = {xy, b};
                CubeLog log;
                log.inside = [&](const CubeLog::Cube& cube) { CubeLog::expect_model_of_cube(a.e, formula, cube); };
                const int count = qorv_all_sat(a.e, atoms, 2, &CubeLog::callback, &log);
                std::string why;
                const std::set<unsigned> covered = log.covered({T(xy), T(b)}, &why);
                EXPECT_EQ(why, "");
                if (mode == QORV_COMB_NONE && count == -1) {
                    EXPECT_TRUE(covered.empty() || covered == std::set<unsigned>{2});
                    continue;
                }
                EXPECT_EQ(count, 1);
                EXPECT_EQ(covered, std::set<unsigned>{2});
            }
}

// Important atoms that the passes rewrite in the formula: q(x0, b1) and
// q(x1, b1) with a Boolean argument (expanded), f(x0) < 3 (an application:
// Ackermann's variable, or purified). !(b0 <-> q(x0, b1)) & q(x1, b1) &
// (f(x0) < 3 | b0) has two models over (q(x0, b1), q(x1, b1), b0), in every
// combination mode and dual_rail value, and the enumeration finds them twice.
TEST(AllSatTheoryAtoms, AtomsThePassesRewriteAreReadAsTheFormulasAre) {
    for (int mode : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
        for (const char* rail : kRails) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", rail " + rail);
            ApiEnv a;
            qorv_add_theory(a.e, QORV_UF);
            qorv_add_theory(a.e, QORV_LIA);
            qorv_set_theory_combination(a.e, mode);
            qorv_set_option(a.e, "dual_rail", rail);
            qorv_type mixed[] = {QORV_INT, QORV_BOOL}, one[] = {QORV_INT};
            const qorv_decl q = qorv_declare_uif(a.e, "q", QORV_BOOL, 2, mixed);
            const qorv_decl f = qorv_declare_uif(a.e, "f", QORV_INT, 1, one);
            qorv_term x0 = a.var("x0", QORV_INT), x1 = a.var("x1", QORV_INT), b0 = a.var("b0"),
                            b1 = a.var("b1");
            qorv_term args0[] = {x0, b1}, args1[] = {x1, b1};
            const qorv_term q0 = qorv_make_uif(a.e, q, args0), q1 = qorv_make_uif(a.e, q, args1);
            const qorv_term small = qorv_make_lt(a.e, qorv_make_uif(a.e, f, &x0), a.num("3"));
            const qorv_term formula =
                a.land(a.land(a.lnot(qorv_make_iff(a.e, b0, q0)), q1), a.lor(small, b0));
            enumerate_twice(a, Example{formula, {q0, q1, b0}, {0b011, 0b110}}, false);
        }
}

// With no theory that reads the atoms nothing checks a cube: the
// enumeration reports none and answers -1 (a solve answers unknown), whether
// the theory atoms are the formula's or only the important list's, and
// leaves no blocking clause behind; a formula without a Boolean model still
// answers 0, and Boolean atoms need no theory. With the theory added the
// same enumeration lists exactly the models.
TEST(AllSatTheoryAtoms, WithoutATheoryNoCubeIsReported) {
    struct Case {
        const char* name;
        qorv_theory theory;
        // The formula and the important atoms over x, y, z (of the theory's
        // sort) and Booleans b, c; the models over the atoms.
        Example (*make)(ApiEnv& a, qorv_term x, qorv_term y, qorv_term z, qorv_term b, qorv_term c);
        bool undecided_without;  // with no theory added: -1 and no cube
        bool formula_needs_theory;
    };
    const Case cases[] = {
        {"theory atoms in the formula", QORV_LRA,
         [](ApiEnv& a, qorv_term x, qorv_term, qorv_term, qorv_term, qorv_term) {
             const qorv_term p = qorv_make_leq(a.e, x, a.num("0")), q = qorv_make_leq(a.e, a.num("2"), x);
             return Example{a.lor(p, q), {p, q}, {1, 2}};
         },
         true, true},
        {"theory atoms only in the list", QORV_LRA,
         [](ApiEnv& a, qorv_term x, qorv_term, qorv_term, qorv_term b, qorv_term) {
             return Example{b, {b, qorv_make_leq(a.e, x, a.num("0"))}, {1, 3}};
         },
         true, false},
        {"equalities of plain terms", QORV_LIA,
         [](ApiEnv& a, qorv_term x, qorv_term y, qorv_term z, qorv_term, qorv_term) {
             return Example{a.land(a.eq(x, y), a.eq(y, z)), {a.eq(x, z)}, {1}};
         },
         true, true},
        {"no Boolean model", QORV_LRA,
         [](ApiEnv& a, qorv_term x, qorv_term, qorv_term, qorv_term b, qorv_term) {
             const qorv_term p = qorv_make_leq(a.e, x, a.num("0"));
             return Example{a.land(a.land(p, b), qorv_make_implies(a.e, b, a.lnot(p))), {p, b}, {}};
         },
         false, true},
        {"Boolean atoms", QORV_LRA,
         [](ApiEnv& a, qorv_term, qorv_term, qorv_term, qorv_term b, qorv_term c) {
             return Example{a.lor(b, c), {b, c}, {1, 2, 3}};
         },
         false, false},
    };
    for (const Case& k : cases)
        for (const char* rail : kRails)
            for (bool with_theory : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + ", rail " + rail + (with_theory ? ", theory added" : ""));
                ApiEnv a;
                if (with_theory) qorv_add_theory(a.e, k.theory);
                qorv_set_option(a.e, "dual_rail", rail);
                const qorv_type sort = k.theory == QORV_LIA ? QORV_INT : QORV_REAL;
                const Example ex =
                    k.make(a, a.var("x", sort), a.var("y", sort), a.var("z", sort), a.var("b"), a.var("c"));
                ASSERT_EQ(a.assert_(ex.formula), 0);
                std::vector<qorv_term> atoms = ex.atoms;
                std::vector<Term*> terms;
                for (qorv_term t : atoms) terms.push_back(T(t));
                const bool undecided = !with_theory && k.undecided_without;
                // Twice: the first enumeration leaves nothing that changes the
                // second.
                for (int round = 0; round < 2; round++) {
                    CubeLog log;
                    const int count = qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log);
                    if (undecided) {
                        EXPECT_EQ(count, -1);
                        EXPECT_TRUE(log.cubes.empty());
                    } else {
                        EXPECT_EQ(count, int(log.cubes.size()));
                        std::string why;
                        EXPECT_EQ(log.covered(terms, &why), ex.models) << why;
                    }
                }
                if (undecided && k.formula_needs_theory) {
                    EXPECT_EQ(a.solve(), QORV_UNKNOWN);
                }
            }
}

// The same in a theory-check environment: with no theory added an
// enumeration over theory atoms reports nothing and answers -1, and, since
// its blocking clauses would stay for good, leaves none: the clauses keep
// every model.
TEST(AllSatTheoryAtoms, WithoutATheoryATheoryCheckEnvironmentReportsNoCube) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        ApiEnv owner;
        ApiEnv t(qorv_create_tcc_env(owner.e, flag));
        const qorv_term x = owner.var("x", QORV_REAL);
        const qorv_term p = qorv_make_leq(owner.e, x, owner.num("0")), q = qorv_make_leq(owner.e, owner.num("2"), x);
        ASSERT_EQ(qorv_tcc_assert_formula(t.e, owner.lor(p, q)), 0);
        qorv_term atoms[] = {p, q};
        CubeLog log;
        EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 2, &CubeLog::callback, &log), -1);
        EXPECT_TRUE(log.cubes.empty());
        qorv_term conflict = qorv_null_term;
        EXPECT_EQ(qorv_tcc_solve(t.e, &conflict), -1);
        // With the theory added both models are still there.
        ASSERT_EQ(qorv_tcc_add_theory(t.e, QORV_LRA), 0);
        EXPECT_EQ(qorv_tcc_all_sat(t.e, atoms, 2, &CubeLog::callback, &log), 2);
        std::string why;
        EXPECT_EQ(log.covered({T(p), T(q)}, &why), (std::set<unsigned>{1, 2})) << why;
    }
}

// Important atoms that only a popped level held, after a history of pushes,
// solves and a pop: each cube asks them to hold, so the model read inside
// the callback makes the formula and the whole cube true (with the function
// tables agreeing with the applications). A model that needed its repair
// (a violated disequality) was repaired without those atoms; under no
// combination their terms also took EUF's classes, not the arithmetic's.
TEST(AllSatTheoryAtoms, AnAtomOnlyAPoppedLevelHeldHoldsInItsCubes) {
    struct Case {
        std::string name;
        qorv_theory theory;
        int mode;
        const char* rail;
        std::vector<Option> options;
        std::vector<const char*> base;  // a solve after the first
        const char* pushed;             // then a solve, a pop and a solve
        std::vector<const char*> important;
        std::set<unsigned> models;
    };
    // A found case: p(x1) only in the popped level, the Ackermann variable
    // it has there forgotten by the pop.
    const std::vector<Option> uflia_preset = {
        {"split_eq", "true"},           {"ibliwi", "false"},     {"deduction", "2"},
        {"toplevelprop", "2"},          {"dyn_ack", "false"},    {"frequent_reduce_db", "true"},
        {"impl_expl_threshold", "20"},  {"random_decisions", "true"}, {"permanent_theory_lemmas", "false"},
        {"sl", "3"},                    {"pure_literal_filter", "true"}, {"ghost_filter", "true"}};
    std::vector<Case> cases;
    for (const char* rail : kRails)
        cases.push_back({"Ackermann expansion, a popped application", QORV_LIA, QORV_COMB_ACK, rail, uflia_preset,
                         {"b0", "(!q(x2, b1) | !(1 <= x1)) | (!(x2 = x0) | (0 <= x1))", "!(p(x0) & b1) | !(x1 = x0)"},
                         "ITE(b1, 1 <= x1, 2 <= x2) & (!p(x1) | (2 <= x2))",
                         {"1 <= x1", "b0", "2 <= x2", "p(x1)", "p(x0)"},
                         // b0 true, the rest free
                         {2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31}});
    for (const Theory& th : kTheories)
        for (int mode : {QORV_COMB_NONE, QORV_COMB_ACK, QORV_COMB_DTC})
            for (const char* rail : kRails)
                cases.push_back({std::string(th.name) + " beside EUF, mode " + std::to_string(mode), th.theory, mode,
                                 rail, {}, {"!(x0 = x1)"}, "(x0 - x1 <= -5) | (x2 = 3)", {"x0 - x1 <= -5"}, {0, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", rail " + c.rail);
        ApiEnv a;
        qorv_add_theory(a.e, QORV_UF);
        qorv_add_theory(a.e, c.theory);
        if (c.mode != QORV_COMB_NONE) qorv_set_theory_combination(a.e, c.mode);
        for (const Option& o : c.options) ASSERT_EQ(qorv_set_option(a.e, o.name, o.value), 0);
        ASSERT_EQ(qorv_set_option(a.e, "dual_rail", c.rail), 0);
        const qorv_type sort = c.theory == QORV_LRA || c.theory == QORV_RDL ? QORV_REAL : QORV_INT;
        qorv_type mixed[] = {sort, QORV_BOOL};
        qorv_declare_uif(a.e, "p", QORV_BOOL, 1, mixed);
        qorv_declare_uif(a.e, "q", QORV_BOOL, 2, mixed);
        for (const char* x : {"x0", "x1", "x2"}) a.var(x, sort);
        a.var("b0");
        a.var("b1");
        qorv_term formula = a.t();
        for (size_t i = 0; i < c.base.size(); i++) {
            const qorv_term t = qorv_from_string(a.e, c.base[i]);
            ASSERT_EQ(a.assert_(t), 0);
            formula = a.land(formula, t);
            if (i == 0) {
                ASSERT_EQ(a.solve(), QORV_SAT);
            }
        }
        ASSERT_EQ(qorv_push_backtrack_point(a.e), 0);
        ASSERT_EQ(a.assert_(qorv_from_string(a.e, c.pushed)), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        ASSERT_EQ(qorv_pop_backtrack_point(a.e), 0);
        ASSERT_EQ(a.solve(), QORV_SAT);
        std::vector<qorv_term> atoms;
        std::vector<Term*> terms;
        for (const char* text : c.important) {
            atoms.push_back(qorv_from_string(a.e, text));
            terms.push_back(T(atoms.back()));
        }
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round == 0 ? "first enumeration" : "second enumeration");
            CubeLog log;
            log.inside = [&](const CubeLog::Cube& cube) {
                qorv_term all = formula;
                for (const auto& [atom, truth] : cube) {
                    const qorv_term h = handle_of(a.e, atom);
                    all = a.land(all, truth ? h : a.lnot(h));
                }
                ApiModelCheck model(a.e);
                EXPECT_TRUE(model.holds(all)) << model.report() << model.listing();
                EXPECT_EQ(model.report(), "") << model.listing();
            };
            const int count = qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log);
            EXPECT_EQ(count, int(log.cubes.size()));
            std::string why;
            EXPECT_EQ(log.covered(terms, &why), c.models) << why;
        }
    }
}

// (y <= z | b) & (z <= y | b) over the important y = z and b: the
// formula holds each inequality positively only, yet a theory that splits
// the false y = z into them reads y != z from a false half alone. The
// pure-literal filter must pass that half on: left out, the theory's
// values make y = z against the cube, which the model store's repair then
// has to mend ("disequality violated" in the log).
TEST(AllSatTheoryAtoms, TheHalvesOfASplitEqualityReachTheTheory) {
    for (const Theory& th : kTheories)
        for (const char* rail : kRails) {
            SCOPED_TRACE(std::string(th.name) + ", rail " + rail);
            ApiEnv a;
            for (qorv_theory t : {th.theory, QORV_UF, QORV_WORD}) qorv_add_theory(a.e, t);
            qorv_set_theory_combination(a.e, QORV_COMB_ACK);
            ASSERT_EQ(qorv_set_option(a.e, "dual_rail", rail), 0);
            ASSERT_EQ(qorv_set_option(a.e, "pure_literal_filter", "true"), 0);
            ASSERT_EQ(qorv_set_option(a.e, "split_eq", "false"), 0);
            const qorv_term y = a.var("y", th.sort), z = a.var("z", th.sort), b = a.var("b");
            const qorv_term f = a.land(a.lor(b, qorv_make_leq(a.e, y, z)), a.lor(b, qorv_make_leq(a.e, z, y)));
            ASSERT_EQ(a.assert_(f), 0);
            std::vector<qorv_term> atoms{a.eq(y, z), b};
            CubeLog log;
            std::string problems;
            log.inside = [&](const CubeLog::Cube& cube) { problems += CubeLog::model_of_cube_problems(a.e, f, cube); };
            const int32_t verbosity = the_logger().verbosity;
            the_logger().verbosity = 2;
            ::testing::internal::CaptureStdout();
            const int count = qorv_all_sat(a.e, atoms.data(), int(atoms.size()), &CubeLog::callback, &log);
            const std::string said = ::testing::internal::GetCapturedStdout();
            the_logger().verbosity = verbosity;
            EXPECT_EQ(problems, "");
            EXPECT_EQ(said.find("disequality violated"), std::string::npos);
            EXPECT_EQ(count, int(log.cubes.size()));
            std::string why;
            EXPECT_EQ(log.covered({T(atoms[0]), T(b)}, &why), (std::set<unsigned>{1, 2, 3})) << why;
        }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
