// The bit-vector solver "bv" behind the real engine on random QF_BV
// problems (every operator the clausifier encodes and the signed modulo,
// widths 1 to 64 with products, divisions and remainders of words above 12
// bits by constants, Boolean structure, push and pop, atoms added between
// solves): answers agree with z3, every model satisfies the active
// assertions by evaluation outside the solver, every theory lemma (the
// negated conflict sets) is valid. Under the scripted engine, every conflict
// set of a random conjunction is a subset of the asserted literals and
// unsatisfiable alone. Dual rail answers as without. Term if-then-else
// goes the environment's way: removed before clause conversion (a Boolean
// variable as a condition is not a theory atom).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bv_kit.h"
#include "bv_test_support.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "support/wide_words.h"
#include "theorysolver/bvsolver/engine_road.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::EngineRoad;
using test::bvtest::RandomFormulas;

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const test::OracleBounds kBounds = test::OracleBounds::decided(0.95);

struct Tally {
    std::vector<std::string> scripts, expected;
    int formulas = 0, solves = 0, sat = 0, models = 0, lemmas = 0;
    test::OurAnswers ours{kBounds, "bv"};
};

// The conjunction of the roots as one SMT-LIB 2 script.
std::string script_of(Formula& f, const std::vector<Term*>& roots) {
    Term* all = f.make_true();
    for (Term* r : roots) all = f.make_and(all, r);
    if (all->get_kind() == Term::TERM_TRUE) return "(assert true)\n";
    if (all->get_kind() == Term::TERM_FALSE) return "(assert false)\n";
    return test::bvtest::to_smt2(all);
}

void solve_and_verify(EngineRoad& road, Tally& t) {
    const std::vector<Term*> active = road.active_formulas();
    test::note_case(script_of(road.f, active));
    bool sat = false;
    try {
        sat = road.solve();
    } catch (const TheorySolver::ExceptionIncomplete&) {
        t.ours.unknown();
        return;
    }
    t.ours.decided();
    t.solves++;
    t.scripts.push_back(script_of(road.f, active));
    t.expected.push_back(sat ? "sat" : "unsat");
    if (!sat) return;
    t.sat++;
    test::bvtest::Values values;
    for (Term* phi : active) {
        for (const Term* v : test::bvtest::variables(phi)) {
            if (values.count(v)) continue;
            Term* value = road.engine->get_model_value(const_cast<Term*>(v));
            if (value == nullptr) {
                values[v] = 0;  // never bit-blasted: any value does
                continue;
            }
            if (v->is_word()) {
                // Read in full: a value outside the width would be cut to it.
                const mpq_class& q = *value->to_number();
                EXPECT_TRUE(test::fits_width(q, v->get_width())) << v << " -> " << q;
                values[v] = test::low_u64(q.get_num());
            } else {
                values[v] = value->get_kind() == Term::TERM_TRUE ? 1 : 0;
            }
        }
    }
    for (Term* phi : active) EXPECT_EQ(test::bvtest::eval(phi, values), 1u) << "the model falsifies " << phi;
    t.models++;
}

// A formula without a Boolean constant inside or at the top.
Term* draw(RandomFormulas& gen, Formula& f, int depth) {
    for (;;) {
        Term* phi = gen.formula(depth);
        if (!phi->is_boolean_constant()) return phi;
        (void)f;
    }
}

void check_against_z3(const Tally& t) {
    const std::vector<std::string> answers = test::z3_check(t.scripts, kBounds, "QF_BV");
    ASSERT_EQ(answers.size(), t.scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (test::agrees(t.expected[i], answers[i])) continue;
        if (++disagreements <= 3)
            ADD_FAILURE() << "expected " << t.expected[i] << ", z3 says " << answers[i] << " to\n" << t.scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
}

// Cases with products, divisions and remainders of 32- to 63-bit words take
// long to bit-blast. Case 119 (from QORV_TEST_SCALE=3 on) needs about 60 s
// of CPU: it has a cap of its own. Cases 619, 809 and 863 (from
// QORV_TEST_SCALE=16 on) each ran past 10 min of CPU without an answer,
// and 1618 (from 41 on) past the usual cap: they keep that cap and fail
// the test there, naming their scripts.
double own_cap(int problem) { return problem == 119 ? 120 : 0; }

TEST(BvEngineOracle, RandomProblemsWithLevelsAgainstZ3) {
    if (!test::have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    Tally t;
    const int problems = test::scaled(40);
    for (int p = 0; p < problems; ++p) {
        if (!test::begin_case(p, own_cap(p))) continue;
        EngineRoad road("bv");
        road.remove_term_ites = true;
        static const unsigned widths[] = {4, 8, 16, 32, 64};
        RandomFormulas gen(road.f, 9100 + p, 1, widths[p % 5], 2);
        gen.smod = true;
        gen.costly_max_width = 12;
        const int depth = 2;
        road.assert_formula(draw(gen, road.f, depth));
        solve_and_verify(road, t);
        road.push();
        road.assert_formula(draw(gen, road.f, depth));
        road.assert_formula(draw(gen, road.f, 1));
        solve_and_verify(road, t);
        road.push();
        road.assert_formula(draw(gen, road.f, depth));
        solve_and_verify(road, t);
        road.pop();
        road.assert_formula(draw(gen, road.f, depth));
        solve_and_verify(road, t);
        road.pop();
        road.assert_formula(draw(gen, road.f, 1));
        solve_and_verify(road, t);
        t.formulas += 6;
        std::vector<Term*> lemmas;
        road.engine->get_theory_lemmas(&lemmas);
        for (Term* lemma : lemmas) {
            t.lemmas++;
            t.scripts.push_back(script_of(road.f, {road.f.make_not(lemma)}));
            t.expected.push_back("unsat");
        }
    }
    check_against_z3(t);
    t.ours.check();
    EXPECT_GT(t.sat, t.solves / 10);
    EXPECT_LT(t.sat, t.solves - t.solves / 10);
    std::printf("%d formulas, %d solves (%d sat, %d models checked), %d theory lemmas\n", t.formulas, t.solves,
                t.sat, t.models, t.lemmas);
}

// A formula asserted in a popped level and again below it: the second
// assertion meets the same shared sub-formulas (the negated if-then-else
// condition) and must be encoded in full once more. With x = 0 the
// if-then-else is 63 and 63 <=u 39 * 6 (= 42 at width 6) fails.
TEST(BvEngineOracle, FormulaOfAPoppedLevelAssertedAgain) {
    const std::string ite = "(ite (bvule x 0:6) 63:6 32:6)";
    const std::string phi = "(and (bvule " + ite + " (bvmul 39:6 (popcount " + ite + "))) p)";
    const struct {
        const char* extra;
        bool sat;
    } cases[] = {{"true", true}, {"(= x 0:6)", false}};
    for (const auto& c : cases) {
        EngineRoad road("bv");
        road.remove_term_ites = true;
        const test::bv::Vars vars{{"x", test::bv::declare(road.f, "x", 6)}, {"p", test::bv::declare(road.f, "p", 0)}};
        road.push();
        road.assert_formula(test::bv::read_term(road.f, vars, phi));
        road.pop();
        road.assert_formula(test::bv::read_term(road.f, vars, phi));
        road.assert_formula(test::bv::read_term(road.f, vars, c.extra));
        Tally t;
        solve_and_verify(road, t);
        ASSERT_EQ(t.expected, std::vector<std::string>{c.sat ? "sat" : "unsat"}) << c.extra;
        EXPECT_EQ(t.models, c.sat ? 1 : 0);
    }
}

TEST(BvEngineOracle, DualRailAnswersAsWithout) {
    int sat = 0;
    for (int p = 0; p < test::scaled(30); ++p) {
        if (!test::begin_case(p)) continue;
        bool answers[2];
        for (int dual : {0, 1}) {
            EngineRoad road("bv", dual);
            road.remove_term_ites = true;
            RandomFormulas gen(road.f, 4400 + p, 1, 6, 2);
            for (int i = 0; i < 3; ++i) road.assert_formula(draw(gen, road.f, 2));
            answers[dual] = road.solve();
        }
        EXPECT_EQ(answers[0], answers[1]) << p;
        sat += answers[0];
    }
    EXPECT_GT(sat, 0);
}

TEST(BvConflictSets, SubsetsOfTheTrailUnsatisfiableAlone) {
    if (!test::have_program("z3")) GTEST_SKIP() << "z3 is not installed";
    std::vector<std::string> scripts;
    int refuted = 0, sat = 0;
    for (int p = 0; p < test::scaled(300); ++p) {
        if (!test::begin_case(p)) continue;
        // The case's own: it goes with its case.
        const auto kit = std::make_unique<test::bvz::BvKit>();
        test::bvz::BvKit& k = *kit;
        static const unsigned widths[] = {6, 10, 32, 64};
        RandomFormulas gen(k.f, 5200 + p, 1, widths[p % 4], 2);
        gen.costly_max_width = 12;
        std::vector<Term*> atoms;
        while (atoms.size() < 6) {
            Term* a = gen.atom(1 + p % 2);
            if (a->is_word_atom()) atoms.push_back(a);
        }
        k.tell(atoms);
        std::mt19937 rng(p);
        std::vector<Lit> asserted;
        std::set<int> vars;
        for (Term* a : atoms)
            if (vars.insert(k.var_of(a)).second) asserted.push_back(k.lit(a, rng() % 3 != 0));
        auto literal = [&](Lit l) {
            Term* a = k.engine.var_to_atom[var(l)];
            return sign(l) ? k.f.make_not(a) : a;
        };
        std::vector<Term*> asserted_terms;
        for (Lit l : asserted) asserted_terms.push_back(literal(l));
        test::note_case(script_of(k.f, asserted_terms));
        k.assign(asserted);
        if (k.check()) {
            sat++;
            test::bvtest::Values values;
            for (Lit l : asserted)
                for (const Term* v : test::bvtest::variables(k.engine.var_to_atom[var(l)])) {
                    // Boolean variables inside words read as 1-bit words.
                    Term* value = k.ts->get_model_value(const_cast<Term*>(v));
                    ASSERT_NE(value, nullptr) << v;
                    values[v] = test::low_u64(value->to_number()->get_num());
                }
            for (Lit l : asserted)
                EXPECT_EQ(test::bvtest::eval(k.engine.var_to_atom[var(l)], values), sign(l) ? 0u : 1u);
            continue;
        }
        refuted++;
        const std::vector<Lit> conflict = k.conflict();
        ASSERT_FALSE(conflict.empty());
        std::vector<Term*> lits;
        for (Lit c : conflict) {
            EXPECT_NE(std::find(asserted.begin(), asserted.end(), c), asserted.end());
            lits.push_back(literal(c));
        }
        scripts.push_back(script_of(k.f, lits));
    }
    test::end_cases();
    const std::vector<std::string> answers = test::z3_check(scripts, kBounds, "QF_BV");
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_TRUE(test::agrees("unsat", answers[i])) << scripts[i];
    // Both answers are common at every scale.
    EXPECT_GT(refuted, 0);
    EXPECT_GT(sat, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
