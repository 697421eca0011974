// The atom cost classifier: weights summed over distinct nodes.
#include <gtest/gtest.h>

#include "theorysolver/bvsolver/bv_norm_support.h"
#include "theorysolver/bvsolver/atom_classifier.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using bv::zsolver::atom_classifier;

struct CostCase {
    const char* text;
    unsigned cost;
};

TEST(AtomClassifier, CostsOverDistinctNodes) {
    Formula f;
    test::bv::Vars vars;
    for (const char* name : {"x", "y", "z"}) vars[name] = test::bv::declare(f, name, 8);
    vars["u"] = test::bv::declare(f, "u", 4);
    const CostCase cases[] = {
        {"(= x (bvadd y z))", 104},
        // The shared addition counts once: 1104, not 1206.
        {"(bvult (bvadd x y) (bvmul (bvadd x y) z))", 1104},
        {"(= x (bvxor y z))", 4},
        {"(= x (bvand y z))", 5},
        {"(= x (bvadd x y))", 103},
        {"true", 0},
        {"false", 0},
        {"5:8", 0},
        {"x", 1},
        // Extensions, selections and concatenations add nothing.
        {"(= x (zext 8 u))", 3},
        {"(= x (sext 8 u))", 3},
        {"(= u (extract 3 0 x))", 3},
        {"(= x (concat u u))", 3},
        {"(= x (popcount y))", 13},
        {"(= x (bvneg y))", 103},
        {"(= x (bvsub y z))", 104},
        {"(= x (bvshl y z))", 5},
        {"(= x (ite (bvslt y z) y z))", 6},
        {"(= x (bvudiv y z))", 10004},
        {"(= x (bvsrem y z))", 10004},
        {"(= x (bvsdiv y z))", 10004},
        {"(= x (bvurem (bvmul y y) (bvudiv y z)))", 21004},
    };
    atom_classifier cost;
    for (const CostCase& c : cases) {
        Term* t = test::bv::read_term(f, vars, c.text, true);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(cost(t), c.cost) << c.text;
        // Calls are independent of each other.
        EXPECT_EQ(cost(t), c.cost) << c.text;
        EXPECT_EQ(atom_classifier()(t), c.cost) << c.text;
    }
}

TEST(AtomClassifier, DeepAndWideSharedGraphs) {
    Formula f;
    Term* x = test::bv::declare(f, "x", 8);
    // A 10^5-deep chain: the walk keeps its own stack.
    Term* t = x;
    for (int i = 0; i < 100000; ++i) t = test::bv::raw_node(f, Term::TERM_WORD_ADD, {t, x}, 8);
    atom_classifier cost;
    EXPECT_EQ(cost(t), 100000u * 100 + 1);
    // A DAG of 60 levels with 2^60 paths: each node counts once.
    Term* d = x;
    for (int i = 0; i < 60; ++i)
        d = test::bv::raw_node(f, Term::TERM_WORD_AND, {d, test::bv::raw_node(f, Term::TERM_WORD_NOT, {d}, 8)}, 8);
    EXPECT_EQ(cost(d), 1 + 60u * 2);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
