// All-sat over theory atoms: every cube reported is a model, read inside the
// callback (the theories check the important atoms in both polarities,
// whatever the pure-literal and ghost filters say); an atom left out of a
// cube takes either value; an enumeration repeated on the same environment
// lists the same models. Over every arithmetic theory and bit-vectors,
// under every dual_rail value and filter setting, on the base level and
// inside a pushed one.
#include "api_kit.h"
#include "cube_log.h"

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
    std::vector<Term*> terms;
    for (qorv_term t : atoms) terms.push_back(T(t));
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

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
