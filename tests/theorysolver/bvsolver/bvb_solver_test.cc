// The basic bit-vector solver against a scripted engine: folded atoms,
// shared CNF literals, conflicts, backtracking, model values, atoms of
// other theories and atoms without a circuit, annotations, statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "core/term_properties.h"
#include "engine/theory_solver_manager.h"
#include "theorysolver/bvsolver/bvb_kit.h"
#include "theorysolver/bvsolver/bvb_random_terms.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvb::BvbKit;

std::set<int> codes(const std::vector<Lit>& lits) {
    std::set<int> s;
    for (Lit l : lits) s.insert(toInt(l));
    return s;
}

TEST(BasicBvSolver, AtomsFoldingToConstantsAnswerWithoutAssumptions) {
    struct Case {
        bool folds_true;  // the atom's blast is true (else false)
        bool value;       // the asserted value
        bool consistent;
    };
    for (const Case c : {Case{false, true, false}, Case{false, false, true}, Case{true, false, false},
                         Case{true, true, true}}) {
        BvbKit k;
        Term* x = k.word("x", 4);
        // x < 0 folds to false, 0 <= x to true.
        Term* atom = c.folds_true ? k.raw("bvule", {k.num(0, 4), x}) : k.raw("bvult", {x, k.num(0, 4)});
        k.tell({atom});
        EXPECT_EQ(k.inner().private_var(atom), -1);
        const Lit l = k.lit(atom, c.value);
        k.assign({l});
        EXPECT_EQ(k.check(), c.consistent);
        if (!c.consistent) {
            EXPECT_EQ(k.conflict(), std::vector<Lit>{l});
        }
    }
}

TEST(BasicBvSolver, AtomsWithOneCnfLiteralShareAPrivateVariable) {
    BvbKit k;
    Term* x = k.word("x", 3);
    Term* y = k.word("y", 3);
    Term* a1 = k.raw("=", {x, y});
    Term* a2 = k.raw("=", {y, x});
    Term* less = k.f.make_word_ult(x, y);
    ASSERT_NE(a1, a2);
    k.tell({a1, a2, less});
    ASSERT_EQ(k.inner().private_var(a1), k.inner().private_var(a2));

    // Only a2 is asserted: the conflict names a2, not the first atom a1.
    k.assign({k.lit(a2), k.lit(less)});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(codes(k.conflict()), codes({k.lit(a2), k.lit(less)}));

    // The two equal atoms with opposite values.
    BvbKit k2;
    Term* u = k2.word("x", 3);
    Term* v = k2.word("y", 3);
    Term* b1 = k2.raw("=", {u, v});
    Term* b2 = k2.raw("=", {v, u});
    k2.tell({b1, b2});
    k2.assign({k2.lit(b1, false), k2.lit(b2, true)});
    EXPECT_FALSE(k2.check());
    EXPECT_EQ(codes(k2.conflict()), codes({k2.lit(b1, false), k2.lit(b2, true)}));
}

TEST(BasicBvSolver, ChecksAndConflictSets) {
    BvbKit k;
    Term* x = k.word("x", 4);
    Term* one = k.f.make_equal(x, k.num(1, 4));
    Term* two = k.f.make_equal(x, k.num(2, 4));
    Term* small = k.f.make_word_ult(x, k.num(3, 4));
    k.tell({one, two, small});
    // Nothing asserted: consistent, by either kind of check.
    EXPECT_TRUE(k.check());
    EXPECT_TRUE(k.ts->check(true));
    k.assign({k.lit(small), k.lit(one)});
    EXPECT_TRUE(k.check());
    k.decide();
    k.assign({k.lit(two)});
    EXPECT_TRUE(k.ts->check(true)) << "an approximate check decides nothing";
    EXPECT_FALSE(k.check());
    // Appended after what the list held.
    std::vector<Lit> out{Lit(99, false)};
    k.ts->get_conflict_set(&out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], Lit(99, false));
    EXPECT_EQ(codes({out[1], out[2]}), codes({k.lit(one), k.lit(two)}));
    // Every literal of a conflict was handed over and is true.
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(k.engine.value(out[i]), l_True);
}

// The first backtrack point holds engine level 0: going back to level n keeps
// what arrived at levels 0 .. n, so facts of level 0 survive every backtrack.
TEST(BasicBvSolver, BacktrackingKeepsTheLevelsThatRemain) {
    BvbKit k;
    Term* x = k.word("x", 4);
    Term* a = k.f.make_equal(x, k.num(1, 4));
    Term* b = k.f.make_equal(x, k.num(2, 4));
    Term* c = k.f.make_equal(x, k.num(3, 4));
    Term* d = k.f.make_word_ult(x, k.num(8, 4));
    k.tell({a, b, c, d});
    EXPECT_EQ(k.inner().num_backtrack_points(), 1u);
    k.assign({k.lit(a)});
    k.decide();
    k.assign({k.lit(d)});
    k.decide();
    k.assign({k.lit(b)});
    EXPECT_EQ(k.inner().num_backtrack_points(), 3u);
    EXPECT_FALSE(k.check());
    k.backtrack(1);
    EXPECT_EQ(k.inner().trail_size(), 2u);
    EXPECT_EQ(k.inner().num_backtrack_points(), 2u);
    k.backtrack(0);
    EXPECT_EQ(k.inner().trail_size(), 1u);
    EXPECT_EQ(k.inner().num_backtrack_points(), 1u);
    // The engine learns not b at level 0, then decides c: a still holds.
    k.assign({k.lit(b, false)});
    k.decide();
    k.assign({k.lit(c)});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(codes(k.conflict()), codes({k.lit(a), k.lit(c)}));
    // A backtrack that undoes nothing changes nothing.
    k.backtrack(1);
    EXPECT_EQ(k.inner().trail_size(), 3u);
}

TEST(BasicBvSolver, ModelValues) {
    BvbKit k;
    Term* x = k.word("x", 3);
    Term* y = k.word("y", 3);
    Term* z = k.word("z", 4);
    Term* p = k.word("p", 1);
    Term* sum = k.f.make_word_add(x, y);
    Term* five = k.num(5, 3);
    Term* sum_is_five = k.f.make_equal(sum, five);
    Term* x_is_two = k.f.make_equal(x, k.num(2, 3));
    Term* p_set = k.f.make_equal(p, k.num(1, 1));
    Term* z_free = k.raw("=", {k.raw("bvmul", {z, k.num(0, 4)}), k.num(0, 4)});  // folds to true
    k.tell({sum_is_five, x_is_two, p_set, z_free});
    k.assign({k.lit(sum_is_five), k.lit(x_is_two), k.lit(p_set), k.lit(z_free)});
    ASSERT_TRUE(k.check());
    EXPECT_EQ(k.value(x), 2);
    EXPECT_EQ(k.value(y), 3);
    EXPECT_EQ(k.value(p), 1);
    // Constants and compound terms read their own value, not 0.
    EXPECT_EQ(k.value(five), 5);
    EXPECT_EQ(k.value(sum), 5);
    // Bits in no private clause read 0, at the variable's width.
    EXPECT_EQ(k.value(z), 0);
    // Never blasted, or not a word: no value.
    EXPECT_EQ(k.ts->get_model_value(k.word("w", 5)), nullptr);
    EXPECT_EQ(k.ts->get_model_value(sum_is_five), nullptr);
}

TEST(BasicBvSolver, AtomsOfOtherTheoriesAreFreeVariables) {
    BvbKit k;
    DataType int_type(SimpleDataType::TYPE_INTEGER, 0);
    k.f.declare_variable("i", int_type);
    Term* arith = k.f.make_lt(k.f.make_variable("i"), k.f.make_number("3"));
    Term* x = k.word("x", 2);
    Term* one = k.f.make_equal(x, k.num(1, 2));
    Term* two = k.f.make_equal(x, k.num(2, 2));
    k.tell({arith, one, two});
    EXPECT_GE(k.inner().private_var(arith), 0);
    k.assign({k.lit(arith), k.lit(one)});
    EXPECT_TRUE(k.check());
    k.assign({k.lit(two)});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(codes(k.conflict()), codes({k.lit(one), k.lit(two)}));
}

// Kinds without a circuit: refused when told; a check that finds the rest
// consistent cannot answer and throws; a conflict without them is sound.
TEST(BasicBvSolver, AtomsWithoutACircuitMakeTheCheckIncomplete) {
    BvbKit k;
    Term* x = k.word("x", 4);
    Term* y = k.word("y", 4);
    Term* p = k.f.make_variable(k.f.get_symbol_table().add_new_symbol("p", DataType(SimpleDataType::TYPE_BOOLEAN, 0), nullptr));
    DataType fun_type(SimpleDataType::TYPE_WORD, 4);
    fun_type.add_type(SimpleDataType::TYPE_WORD, 4);
    k.f.declare_variable("g", fun_type);
    std::vector<Term*> gx{x};
    const std::vector<Term*> refused = {
        k.f.make_equal(k.f.make_word_popcount(x), k.num(1, 4)),
        k.raw("=", {k.f.make_word_smod(x, y), y}),
        test::bv::raw_node(k.f, Term::TERM_NOT_EQUAL, {x, y}, 0),
        k.f.make_equal(k.f.make_ite(p, x, y), k.num(3, 4)),
        k.f.make_word_ult(k.f.make_UIF("g", gx), x),
    };
    Term* one = k.f.make_equal(x, k.num(1, 4));
    Term* two = k.f.make_equal(x, k.num(2, 4));
    k.tell({one, two});
    for (Term* atom : refused) {
        SCOPED_TRACE(atom->to_str());
        k.tell({atom});
        EXPECT_TRUE(k.inner().is_refused(atom));
        k.decide();
        k.assign({k.lit(atom, false)});
        EXPECT_THROW(k.check(), TheorySolver::ExceptionIncomplete);
        k.assign({k.lit(one), k.lit(two)});
        EXPECT_FALSE(k.check());
        EXPECT_EQ(codes(k.conflict()), codes({k.lit(one), k.lit(two)}));
        k.backtrack(0);
    }
}

TEST(BasicBvSolver, MarksOfOtherPassesStay) {
    BvbKit k;
    DataType int_type(SimpleDataType::TYPE_INTEGER, 0);
    k.f.declare_variable("i", int_type);
    Term* split = k.f.make_leq(k.f.make_variable("i"), k.f.make_number("7"));
    TermProperties* mark = k.f.set_term_properties(split, new SplittedEqProperties());
    Term* x = k.word("x", 3);
    Term* y = k.word("y", 3);
    Term* atom = k.f.make_word_slt(k.f.make_word_add(x, y), x);
    k.tell({split, atom});
    EXPECT_EQ(k.f.get_term_properties(split), mark);
    EXPECT_TRUE(mark->has_flag("splittedeqvar"));
    // Converter variables keep "cnfvar"; bit variables get "atom".
    int cnf_vars = 0, bit_vars = 0;
    k.inner().for_each_private_term([&](const Term* t, int) {
        const std::string name = t->to_str();
        TermProperties* props = k.f.get_term_properties(const_cast<Term*>(t));
        if (name.rfind("_$cnf_", 0) == 0) {
            EXPECT_TRUE(props && props->has_flag("cnfvar")) << name;
            cnf_vars++;
        } else if (name.rfind("_$bb_", 0) == 0) {
            EXPECT_TRUE(props && props->has_flag("atom")) << name;
            bit_vars++;
        }
    });
    EXPECT_GT(cnf_vars, 0);
    EXPECT_EQ(bit_vars, 6);
}

TEST(BasicBvSolver, FreshStatisticsAreZero) {
    BvbKit k;
    std::ostringstream out;
    k.ts->print_extra_stats(out);
    EXPECT_EQ(out.str(), "Vars     :       0\nLiterals :       0\nClauses  :       0\nLearnt   :       0\n");
    EXPECT_EQ(k.ts->get_name(), "bv");
    EXPECT_FALSE(k.ts->supports_deduction());
    EXPECT_FALSE(k.ts->set_fully_incremental());
}

TEST(BasicBvSolver, RegistryBuildsItForBvb) {
    BvbKit k;
    TheorySolver* s = the_theory_solver_manager().create_solver("bvb", k.engine);
    ASSERT_NE(dynamic_cast<bv::basic::BVSolverInterface*>(s), nullptr);
    TheorySolver* t = the_theory_solver_manager().create_solver("bvb", k.engine);
    EXPECT_NE(s, t);
    delete s;
    delete t;
}

// Atoms told after a check, and a second instance over the same terms (the
// engine rebuilds the solver at a set-up with new atoms): the terms already
// annotated by the first get variables of the second's own.
TEST(BasicBvSolver, AtomsAddedBetweenChecksAndARebuiltInstance) {
    BvbKit k;
    Term* x = k.word("x", 4);
    Term* y = k.word("y", 4);
    Term* lt = k.f.make_word_ult(x, y);
    Term* prod = k.f.make_equal(k.f.make_word_mul(x, y), k.num(6, 4));
    k.tell({lt});
    k.assign({k.lit(lt)});
    EXPECT_TRUE(k.check());
    k.tell({prod});
    k.decide();
    k.assign({k.lit(prod)});
    ASSERT_TRUE(k.check());
    const int64_t xv = k.value(x), yv = k.value(y);
    EXPECT_LT(xv, yv);
    EXPECT_EQ((xv * yv) % 16, 6);

    bv::basic::BVSolverInterface second(k.engine);
    second.tell_atoms({lt, prod});
    EXPECT_EQ(second.get_inner().private_var(lt) >= 0, true);
    std::vector<Lit> lits{k.lit(lt), k.lit(prod)};
    second.push_constraints(lits);
    ASSERT_TRUE(second.check(false));
    Term* xs = second.get_model_value(x);
    Term* ys = second.get_model_value(y);
    ASSERT_TRUE(xs && ys);
    const uint64_t a = test::bvb::word_value(xs), b = test::bvb::word_value(ys);
    EXPECT_LT(a, b);
    EXPECT_EQ((a * b) % 16, 6u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
