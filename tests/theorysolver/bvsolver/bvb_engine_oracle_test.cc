// The basic bit-vector solver behind the real engine (tsolver "bvb") on
// random problems: Boolean structure over random word atoms, converted to
// clauses the way the environment does it (levels as activation variables,
// a pop switching a level off for good), and solves with atoms added
// between them, so the engine rebuilds the solver at every set-up with new
// atoms. Every answer is checked against z3 and, with at most 16 bits of
// variables, against enumeration; every model, read from the engine's
// model values of the variables, satisfies the active assertions; every
// theory lemma the engine learnt from a conflict set is valid (z3 finds its
// negation unsatisfiable). The same problems go through the solver "bv"
// in the same run and get the same answers. The signed remainder comes in
// through its expansion, whose term if-then-else goes the environment's way.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "preprocess/cnfizer.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "support/wide_words.h"
#include "theorysolver/bvsolver/engine_road.h"
#include "theorysolver/bvsolver/bv_norm_support.h"
#include "theorysolver/bvsolver/bvb_random_terms.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvb::RandomTerms;
using test::EngineRoad;

// Random Boolean structure over a few random word atoms and Boolean
// variables.
class RandomFormulas {
public:
    RandomFormulas(Formula& f, uint64_t seed, unsigned max_width)
        : f(f), terms(f, seed, max_width), max_width(max_width) {
        terms.smod_max_width = 8;
    }

    // A formula that neither is nor holds a Boolean constant: constants are
    // the environment's to fold before the engine sees a clause.
    Term* formula(int depth) {
        Term* phi = any_formula(depth);
        while (phi->is_boolean_constant()) phi = any_formula(depth);
        return phi;
    }

private:
    Term* any_formula(int depth) {
        if (depth <= 0 || terms.rng() % 3 == 0) return leaf();
        Term* a = formula(depth - 1);
        Term* b = formula(depth - 1);
        switch (terms.rng() % 7) {
            case 0: return f.make_and(a, b);
            case 1: return f.make_or(a, b);
            case 2: return f.make_not(a);
            case 3: return f.make_xor(a, b);
            case 4: return f.make_iff(a, b);
            case 5: return f.make_implies(a, b);
            default: return f.make_ite(formula(depth - 1), a, b);
        }
    }

    Term* leaf() {
        if (terms.rng() % 8 == 0) {
            const std::string name = "p" + std::to_string(terms.rng() % 2);
            if (f.get_symbol_table().find_symbol(name)) return f.make_variable(name);
            return test::bv::declare(f, name, 0);
        }
        // Wide divisions are hard for plain bit-blasting: wide atoms are
        // shallow. An atom that folds to a constant is drawn again: constants
        // inside a formula are the environment's to fold, not the engine's.
        Term* a = terms.atom(max_width > 8 ? 1 : 2);
        while (a->is_boolean_constant()) a = terms.atom(max_width > 8 ? 1 : 2);
        return a;
    }

    Formula& f;
    RandomTerms terms;
    unsigned max_width;
};

bool satisfiable_by_enumeration(test::bv::Program& p) {
    std::vector<uint64_t> out;
    for (uint64_t n = 0; n < (uint64_t(1) << p.bits()); ++n) {
        p.run_packed(n, out);
        bool all = true;
        for (uint64_t v : out) all = all && v == 1;
        if (all) return true;
    }
    return false;
}

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const test::OracleBounds kBounds = test::OracleBounds::decided(0.95);

struct Tally {
    std::vector<std::string> scripts, expected;
    int solves = 0, sat = 0, enumerated = 0, lemmas = 0, other_disagreements = 0;
    test::OurAnswers ours{kBounds, "bvb and bv"};
};

// The answer of one road's solve: 1 sat, 0 unsat, -1 an incomplete check.
int answer_of(EngineRoad& road) {
    try {
        return road.solve() ? 1 : 0;
    } catch (const TheorySolver::ExceptionIncomplete&) {
        return -1;
    }
}

// One solve with every check of its answer; `other` holds the same problem
// for a second solver.
void solve_and_verify(EngineRoad& road, EngineRoad& other, Tally& t) {
    const std::vector<Term*> active = road.active_formulas();
    test::bv::Program program(active);
    test::note_case(test::bv::smt2_assertions(active));
    const int answer = answer_of(road), other_answer = answer_of(other);
    t.ours.count(answer);
    t.ours.count(other_answer);
    if (answer < 0 || other_answer < 0) return;
    const bool sat = answer == 1;
    if (other_answer != answer && ++t.other_disagreements <= 3)
        ADD_FAILURE() << "\"" << other.options.tsolver[0] << "\" answers otherwise to\n"
                      << test::bv::smt2_assertions(active);
    t.solves++;
    t.scripts.push_back(test::bv::smt2_assertions(active));
    t.expected.push_back(sat ? "sat" : "unsat");
    if (program.bits() <= 16) {
        t.enumerated++;
        EXPECT_EQ(satisfiable_by_enumeration(program), sat) << t.scripts.back();
    }
    if (!sat) return;
    t.sat++;
    std::vector<uint64_t> values, out;
    for (Term* v : program.variables()) {
        Term* value = road.engine->get_model_value(v);
        ASSERT_NE(value, nullptr) << "no model value for " << v;
        if (!v->is_word()) {
            values.push_back(value->get_kind() == Term::TERM_TRUE ? 1 : 0);
            continue;
        }
        ASSERT_TRUE(value->is_number() && value->get_width() == v->get_width()) << v << " -> " << value;
        ASSERT_TRUE(test::fits_width(*value->to_number(), v->get_width())) << v << " -> " << value;
        values.push_back(test::bvb::word_value(value));
    }
    program.run(values, out);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], 1u) << "the model falsifies " << active[i];
}

TEST(BasicBvSolverEngine, RandomProblemsWithLevelsAgainstZ3AndEnumeration) {
    Tally t;
    const int problems = test::scaled(60);
    for (int p = 0; p < problems; ++p) {
        if (!test::begin_case(p)) continue;
        static const unsigned widths[] = {4, 4, 8, 16};
        const unsigned max_width = widths[p % 4];
        // Two roads fed by generators with one seed build the same problem.
        EngineRoad road("bvb"), other("bv");
        // The signed remainder's expansion holds term if-then-else.
        road.remove_term_ites = other.remove_term_ites = true;
        RandomFormulas gen(road.f, 7000 + p, max_width), other_gen(other.f, 7000 + p, max_width);
        auto assert_formula = [&](int depth) {
            road.assert_formula(gen.formula(depth));
            other.assert_formula(other_gen.formula(depth));
        };
        auto push = [&] { road.push(), other.push(); };
        auto pop = [&] { road.pop(), other.pop(); };
        assert_formula(2);
        solve_and_verify(road, other, t);
        push();
        assert_formula(2);
        assert_formula(1);
        solve_and_verify(road, other, t);
        push();
        assert_formula(2);
        solve_and_verify(road, other, t);
        pop();
        // New atoms after a pop: the engine sets its theory solver up again.
        assert_formula(2);
        solve_and_verify(road, other, t);
        pop();
        assert_formula(1);
        solve_and_verify(road, other, t);
        // Every lemma learnt from a conflict set holds in the theory.
        std::vector<Term*> lemmas;
        road.engine->get_theory_lemmas(&lemmas);
        for (Term* lemma : lemmas) {
            t.lemmas++;
            t.scripts.push_back(test::bv::smt2_assertions({road.f.make_not(lemma)}));
            t.expected.push_back("unsat");
        }
    }
    const std::vector<std::string> answers = test::z3_check(t.scripts, kBounds, "QF_BV");
    ASSERT_EQ(answers.size(), t.scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (test::agrees(t.expected[i], answers[i])) continue;
        if (++disagreements <= 3)
            ADD_FAILURE() << "expected " << t.expected[i] << ", z3 says " << answers[i] << " to\n"
                          << t.scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(t.other_disagreements, 0);
    t.ours.check();
    std::cout << problems << " problems, " << t.solves << " solves (" << t.sat << " sat, "
              << t.enumerated << " also by enumeration), " << t.lemmas << " theory lemmas\n";
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
