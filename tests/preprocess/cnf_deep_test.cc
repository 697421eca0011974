// Formulas nested a million deep go through the polarity analysis and every
// conversion path without overflowing the call stack.
#include <gtest/gtest.h>

#include <string>

#include "support/test_scale.h"
#include "cnf_support.h"
#include "preprocess/cnfizer.h"
#include "preprocess/polarity.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::var;

const int DEPTH = test::deep(1000000);

std::vector<Term*> inputs(Formula& f, int n) {
    std::vector<Term*> x;
    for (int i = 0; i < n; ++i) x.push_back(var(f, "x" + std::to_string(i)));
    return x;
}

// Every connective in turn, each node on top of the previous one.
Term* mixed_chain(Formula& f) {
    std::vector<Term*> x = inputs(f, 64);
    Term* t = x[0];
    for (int i = 1; i < DEPTH; ++i) {
        Term* y = x[i % 64];
        switch (i % 7) {
            case 0: t = f.make_and(t, y); break;
            case 1: t = f.make_or(y, t); break;
            case 2: t = f.make_not(f.make_and(t, y)); break;
            case 3: t = f.make_xor(t, y); break;
            case 4: t = f.make_implies(t, y); break;
            case 5: t = f.make_nand(y, t); break;
            default: t = test::node(f, Term::TERM_ITE, {y, t, x[(i + 1) % 64]}); break;
        }
    }
    f.set_root_term(t);
    return t;
}

TEST(CnfDeep, MixedChainPolarityAndFormulaConversion) {
    Formula f;
    Term* t = mixed_chain(f);
    PolarityMap pol;
    PolarityChecker(&f).check_polarity(&pol);
    EXPECT_EQ(*pol.find(t), POS);
    EXPECT_EQ(*pol.find(var(f, "x0")), BOTH);

    CNFizer(&f).cnfize();
    EXPECT_GT(f.get_clauses().size(), static_cast<size_t>(DEPTH));
    EXPECT_EQ(f.get_clauses().back().size(), 1u);  // the unit of the root's literal
}

TEST(CnfDeep, MixedChainSingleTermConversion) {
    Formula f;
    Term* t = mixed_chain(f);
    CNFizer cnf(&f);
    CNFizer::ClauseList clauses;
    EXPECT_NE(cnf.make_cnf_term(t, clauses), nullptr);
    EXPECT_GT(clauses.size(), static_cast<size_t>(DEPTH));
}

// A conjunction chain of clauses (already CNF) with one deep disjunction and
// one deep negated conjunction among its conjuncts.
TEST(CnfDeep, DeepCnfRoot) {
    Formula f;
    std::vector<Term*> x = inputs(f, 64);
    Term* wide_or = x[0];
    Term* wide_and = x[0];
    for (int i = 1; i < DEPTH / 4; ++i) {
        wide_or = f.make_or(wide_or, x[i % 64]);
        wide_and = f.make_and(f.make_not(x[i % 64]), wide_and);
    }
    Term* t = f.make_and(wide_or, f.make_not(wide_and));
    for (int i = 0; i < DEPTH / 2; ++i) t = f.make_and(t, f.make_or(x[i % 64], f.make_not(x[(i + 7) % 64])));
    f.set_root_term(t);
    CNFizer cnf(&f);
    EXPECT_TRUE(cnf.is_cnf());
    cnf.cnfize();
    ASSERT_EQ(f.get_clauses().size(), static_cast<size_t>(DEPTH / 2 + 2));
    int wide = 0;
    for (const auto& c : f.get_clauses()) wide += c.size() == static_cast<size_t>(DEPTH / 4);
    EXPECT_EQ(wide, 2);
}

// A deep unshared conjunction chain below a disjunction collapses into one
// variable with one wide clause.
TEST(CnfDeep, DeepCollapsedChain) {
    Formula f;
    std::vector<Term*> x = inputs(f, 64);
    Term* chain = f.make_or(x[0], x[1]);
    for (int i = 1; i < DEPTH / 2; ++i) chain = f.make_and(chain, f.make_iff(x[i % 64], x[(i + 3) % 64]));
    Term* root = f.make_or(x[5], chain);
    f.set_root_term(root);
    CNFizer cnf(&f);
    cnf.cnfize();
    Term* v = cnf.find_in_cache(chain);
    ASSERT_NE(v, nullptr);
    size_t widest = 0;
    for (const auto& c : f.get_clauses()) widest = std::max(widest, c.size());
    EXPECT_EQ(widest, static_cast<size_t>(DEPTH / 2 + 1));
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
