// The EUF interpolator on single conflicts (the documented examples and the
// sides of a conflict), the term-size order and the interpolation root
// selector.
#include <gtest/gtest.h>

#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "eq_kit.h"
#include "interp/atom_classifier.h"
#include "theorysolver/eqsolver/eq_interpolator.h"
#include "theorysolver/eqsolver/eq_itp_order.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

// One conflict: literals given as (atom, group, positive); group 0 is A.
struct Conflict {
    EufKit k;
    SmtOptions options;
    SmtSolver engine{options, &k.f};
    interp::AtomClassifier c;
    EqSolver closure{&k.f, 0};
    std::vector<Lit> lits;
    std::vector<Term*> terms;

    Conflict() { c.solver = &engine; }
    void add(Term* atom, int group, bool positive) {
        int v = -1;
        engine.add_atom(atom, &v);
        c.add_atom(v, group);
        lits.push_back(Lit(v, !positive));
        terms.push_back(positive ? atom : k.f.make_not(atom));
    }
    // The interpolant for A = {0}, from the lazy proof of the literals
    // (the clashing literal is `clash`, an index into the list).
    Term* interpolate(size_t clash) {
        std::vector<int> a{0};
        c.set_A_groups(a.begin(), a.end());
        std::vector<Term*> order = terms;
        std::swap(order[0], order[clash]);
        auto* proof = new EqConflictProof(&closure, order);
        Interpolator itp(&closure, &engine, &c);
        Term* r = itp.get_interpolant(proof, lits);
        proof->unref();
        return r;
    }
};

TEST(EufInterpolator, ChainThroughALocalTerm) {
    Conflict t;
    Term *x = t.k.var("x"), *y = t.k.var("y"), *a = t.k.var("a");
    t.add(t.k.f.make_equal(x, a), 0, true);
    t.add(t.k.f.make_equal(a, y), 0, true);
    t.add(t.k.f.make_equal(x, y), 1, false);
    Formula& f = t.k.f;
    EXPECT_EQ(t.interpolate(2), f.make_implies(f.make_true(), f.make_equal(x, y)));
}

TEST(EufInterpolator, CongruenceOverGlobalApplications) {
    Conflict t;
    Term *x = t.k.var("x"), *y = t.k.var("y"), *a = t.k.var("a");
    t.add(t.k.f.make_equal(x, a), 0, true);
    t.add(t.k.f.make_equal(a, y), 0, true);
    t.add(t.k.f.make_equal(t.k.app("f", {x}), t.k.app("f", {y})), 1, false);
    Formula& f = t.k.f;
    EXPECT_EQ(t.interpolate(2), f.make_implies(f.make_true(), f.make_equal(x, y)));
}

TEST(EufInterpolator, OneSidedConflicts) {
    for (int group : {0, 1}) {
        Conflict t;
        Term *x = t.k.var("x"), *y = t.k.var("y");
        t.add(t.k.f.make_equal(x, y), group, true);
        t.add(t.k.f.make_equal(x, y), group, false);
        Term* r = t.interpolate(1);
        EXPECT_EQ(r, group == 0 ? t.k.f.make_false() : t.k.f.make_true());
    }
}

TEST(EufInterpolator, LocalADisequalityClosesWithFalse) {
    // A alone is inconsistent over local terms: a = c, c = b, not (a = b).
    Conflict t;
    Term *a = t.k.var("a"), *b = t.k.var("b"), *c = t.k.var("c"), *z = t.k.var("z"), *w = t.k.var("w");
    t.add(t.k.f.make_equal(a, c), 0, true);
    t.add(t.k.f.make_equal(c, b), 0, true);
    t.add(t.k.f.make_equal(a, b), 0, false);
    t.add(t.k.f.make_equal(z, w), 1, true);
    Term* r = t.interpolate(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, t.k.f.make_false());
}

// x < x (an integer or a word comparison) separates x from itself: its
// disequality step has no equality proof below it.
TEST(EufInterpolator, ComparisonOfATermWithItself) {
    for (int group : {0, 1}) {
        Conflict t;
        Term *x = t.k.var("x"), *z = t.k.var("z"), *w = t.k.var("w");
        t.add(word_cmp(t.k.f, Term::TERM_LT, x, x), group, true);
        t.add(t.k.f.make_equal(z, w), 1 - group, true);
        Term* r = t.interpolate(0);
        EXPECT_EQ(r, group == 0 ? t.k.f.make_false() : t.k.f.make_true()) << r;
    }
}

TEST(EufInterpolator, MixedLiteralOfNoSideFails) {
    Conflict t;
    Term *x = t.k.var("x"), *y = t.k.var("y"), *z = t.k.var("z");
    t.add(t.k.f.make_equal(x, y), 0, true);
    t.add(t.k.f.make_equal(z, y), 1, true);
    int v = -1;
    Term* mixed = t.k.f.make_equal(x, z);
    t.engine.add_atom(mixed, &v);  // of no group, over x (A) and z (B)
    t.lits.push_back(Lit(v, true));
    t.terms.push_back(t.k.f.make_not(mixed));
    EXPECT_EQ(t.interpolate(2), nullptr);
}

TEST(EufInterpolator, CombAndSimplCancels) {
    Conflict t;
    Term *x = t.k.var("x"), *y = t.k.var("y"), *z = t.k.var("z");
    Interpolator itp(&t.closure, &t.engine, &t.c);
    Term* p1[] = {x, y};
    Term* n1[] = {y, z};
    EXPECT_EQ(itp.comb_and_simpl(p1, 2, n1, 2), t.k.f.make_minus(x, z));
    Term* n2[] = {z};
    EXPECT_EQ(itp.comb_and_simpl(nullptr, 0, n2, 1), t.k.f.make_negate(z));
    Term* p3[] = {x};
    Term* n3[] = {x};
    EXPECT_EQ(itp.comb_and_simpl(p3, 1, n3, 1), nullptr);
    EXPECT_TRUE(itp.is_global(t.k.f.make_true()));
    EXPECT_FALSE(itp.is_global(t.k.f.make_false()));
}

TEST(TermSizeLess, SizesAndOrder) {
    EufKit k;
    Term *x = k.var("x"), *y = k.var("y"), *w = k.var("w");
    TermSizeLess less;
    EXPECT_EQ(less.term_size(x), 1u);
    EXPECT_EQ(less.term_size(k.app("f", {x, x})), 3u);
    EXPECT_EQ(less.term_size(k.f.make_not(k.eq(x, k.app("g", {y})))), 5u);
    EXPECT_TRUE(less(k.eq(x, y), k.eq(k.app("g", {x}), y)));
    EXPECT_FALSE(less(x, x));
    EXPECT_TRUE(less(k.f.make_true(), x));
    EXPECT_FALSE(less(x, k.f.make_true()));
    // Equal sizes: the first differing arguments decide, by symbol id.
    EXPECT_TRUE(less(k.eq(x, y), k.eq(w, y)));
    EXPECT_FALSE(less(k.eq(w, y), k.eq(x, y)));
}

TEST(ItpRootSelector, KeepsNumbersAndCommonTermsAvoidsTheFake) {
    EufKit k;
    SmtOptions options;
    SmtSolver engine(options, &k.f);
    interp::AtomClassifier c;
    c.solver = &engine;
    Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
    Term *fy = k.app("f", {y}), *gx = k.app("g", {x});
    auto record = [&](Term* atom, int group) {
        int v = -1;
        engine.add_atom(atom, &v);
        c.add_atom(v, group);
    };
    record(k.f.make_equal(x, fy), 0);
    record(k.f.make_equal(gx, y), 0);
    record(k.f.make_equal(fy, z), 1);
    std::vector<int> a{0};
    c.set_A_groups(a.begin(), a.end());
    ItpRootSelector sel(&c, &k.f);
    auto node = [](Term* t, unsigned size) {
        EqNode* n = EqNode::create(1);
        n->term = t;
        n->class_size = size;
        return n;
    };
    struct Case {
        Term* first;
        unsigned first_size;
        Term* second;
        unsigned second_size;
        Term* stays;
    };
    Term* four = k.num(4);
    Term* five = k.num(5);
    const Case cases[] = {
        {x, 9, four, 1, four},  // a number wins over any class
        {four, 1, five, 3, five},  // two numbers: the larger class
        {four, 2, five, 2, four},  // equal sizes: the first
        {x, 1, y, 9, y},        // y is common, x is A-only
        {y, 1, x, 9, y},
        {gx, 5, fy, 1, fy},     // two A-only applications: f is common
    };
    for (const Case& cs : cases) {
        EqNode* a1 = node(cs.first, cs.first_size);
        EqNode* b1 = node(cs.second, cs.second_size);
        EqNode *ra = a1, *rb = b1;
        sel.choose_root(ra, rb);
        EXPECT_EQ(ra->term, cs.stays) << cs.first << " vs " << cs.second;
        EXPECT_EQ(rb->term, ra == a1 ? cs.second : cs.first);
        EqNode::destroy(a1);
        EqNode::destroy(b1);
    }
    sel.fake_var = x;
    for (bool fake_first : {true, false}) {
        EqNode* fa = node(x, 10);
        EqNode* other = node(z, 1);
        EqNode *ra = fake_first ? fa : other, *rb = fake_first ? other : fa;
        sel.choose_root(ra, rb);
        EXPECT_EQ(ra, other);
        EqNode::destroy(fa);
        EqNode::destroy(other);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
