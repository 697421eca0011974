// The basic bit-vector solver on random problems, driven by the scripted
// engine: atoms told in two batches, literals asserted at several levels,
// a backtrack in between. Every answer is checked: against z3 on the
// asserted literals (and against enumeration when they have at most 16
// bits); a consistent answer by evaluating the asserted literals under the
// model values of the variables; an inconsistent one by its conflict set,
// which must be asserted literals that z3 finds unsatisfiable.
#include <gtest/gtest.h>

#include <set>

#include "support/smt2_oracle.h"
#include "support/test_scale.h"
#include "theorysolver/bvsolver/bvb_kit.h"
#include "theorysolver/bvsolver/bvb_random_terms.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvb::BvbKit;
using test::bvb::RandomTerms;

// Whether some assignment of the variables makes every literal true.
bool satisfiable_by_enumeration(const std::vector<Term*>& lits) {
    test::bv::Program p(lits);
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

struct Oracle {
    std::vector<std::string> scripts;
    std::vector<std::string> expected;
    int checks = 0, sat = 0, enumerated = 0;
    test::OurAnswers ours{kBounds, "bvb checks"};

    void expect(const std::vector<Term*>& lits, bool satisfiable) {
        scripts.push_back(test::bv::smt2_assertions(lits));
        expected.push_back(satisfiable ? "sat" : "unsat");
    }
};

// The asserted literals of the engine as terms (an atom or its negation).
std::vector<Term*> asserted_terms(BvbKit& k, const std::vector<Lit>& lits) {
    std::vector<Term*> out;
    for (Lit l : lits) {
        Term* atom = k.engine.var_to_atom[var(l)];
        out.push_back(sign(l) ? k.f.make_not(atom) : atom);
    }
    return out;
}

// One complete check of the kit, with every check of its answer.
void check_and_verify(BvbKit& k, Oracle& o) {
    std::vector<Lit> trail;
    for (int i = 0; i < k.engine.trail.size(); ++i) trail.push_back(k.engine.trail[i]);
    const std::vector<Term*> lits = asserted_terms(k, trail);
    test::bv::Program program(lits);
    test::note_case(test::bv::smt2_assertions(lits));
    bool consistent = false;
    try {
        consistent = k.check();
    } catch (const TheorySolver::ExceptionIncomplete&) {
        o.ours.unknown();
        return;
    }
    o.ours.decided();
    o.checks++;
    o.expect(lits, consistent);
    if (program.bits() <= 16) {
        o.enumerated++;
        EXPECT_EQ(satisfiable_by_enumeration(lits), consistent) << test::bv::smt2_assertions(lits);
    }
    if (consistent) {
        o.sat++;
        std::vector<uint64_t> values, out;
        for (Term* v : program.variables()) {
            const int64_t value = k.value(v);
            ASSERT_GE(value, 0) << "no model value for " << v;
            values.push_back((uint64_t)value);
        }
        program.run(values, out);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], 1u) << "the model falsifies " << lits[i];
        return;
    }
    const std::vector<Lit> conflict = k.conflict();
    ASSERT_FALSE(conflict.empty());
    std::set<int> held;
    for (Lit l : trail) held.insert(toInt(l));
    for (Lit l : conflict) EXPECT_TRUE(held.count(toInt(l))) << "conflict literal not asserted";
    o.expect(asserted_terms(k, conflict), false);
}

// Assigns the given number of literals of random unassigned atoms.
void assign_random(BvbKit& k, RandomTerms& gen, const std::vector<Term*>& atoms, int count) {
    std::vector<Lit> lits;
    for (int tries = 0; tries < 20 && (int)lits.size() < count; ++tries) {
        Term* a = atoms[gen.rng() % atoms.size()];
        const Lit l = k.lit(a, gen.rng() % 2);
        if (k.engine.value(l) != l_Undef) continue;
        k.engine.uncheckedEnqueue(l, nullptr);
        lits.push_back(l);
    }
    k.ts->push_constraints(lits);
}

TEST(BasicBvSolverOracle, RandomProblemsAgainstZ3AndEnumeration) {
    Oracle o;
    const int problems = test::scaled(300);
    size_t eliminated = 0;
    for (int p = 0; p < problems; ++p) {
        if (!test::begin_case(p)) continue;
        BvbKit k;
        // Every other problem eliminates variables at every size; the
        // second batch of atoms then brings some back.
        if (p % 2 == 1) k.inner().set_min_clauses_to_eliminate(0);
        // Widths up to 4, 8 and 16 in turn; wide divisions make hard
        // instances for plain bit-blasting, so wide terms are shallower.
        static const unsigned widths[] = {4, 8, 16};
        const unsigned max_width = widths[p % 3];
        RandomTerms gen(k.f, 1000 + p, max_width);
        std::vector<Term*> atoms;
        while (atoms.size() < 6) {
            Term* a = gen.atom(max_width > 8 ? 2 : 3);
            if (!a->is_boolean_constant()) atoms.push_back(a);
        }
        for (Term* a : atoms) k.var_of(a);
        const std::vector<Term*> first(atoms.begin(), atoms.begin() + 3);
        k.ts->tell_atoms(first);
        assign_random(k, gen, first, 1);
        k.decide();
        assign_random(k, gen, first, 2);
        check_and_verify(k, o);
        // Back to level 0, more atoms, two more levels.
        k.backtrack(0);
        k.ts->tell_atoms(std::vector<Term*>(atoms.begin() + 3, atoms.end()));
        k.decide();
        assign_random(k, gen, atoms, 2);
        check_and_verify(k, o);
        k.decide();
        assign_random(k, gen, atoms, 2);
        check_and_verify(k, o);
        eliminated += k.inner().eliminated_vars();
    }
    EXPECT_GT(eliminated, 0u);
    const std::vector<std::string> answers = test::z3_check(o.scripts, kBounds, "QF_BV");
    ASSERT_EQ(answers.size(), o.scripts.size());
    int disagreements = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (test::agrees(o.expected[i], answers[i])) continue;
        if (++disagreements <= 3) ADD_FAILURE() << "z3 says " << answers[i] << " to\n" << o.scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    o.ours.check();
    RecordProperty("checks", o.checks);
    std::cout << o.checks << " checks (" << o.sat << " consistent, " << o.enumerated
              << " also by enumeration), " << o.scripts.size() << " z3 scripts\n";
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
