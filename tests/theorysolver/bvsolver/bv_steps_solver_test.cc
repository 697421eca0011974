// The simplification and cluster steps of the solver "bv" under the
// scripted engine: the preset's step list on a hard refutation, conflict
// sets of both steps, the first refuted cluster, models after a step that
// dropped or eliminated atoms, and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bv_kit.h"
#include "theorysolver/bvsolver/bv_norm_support.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bvz::BvKit;

SmtOptions::bv_options step(int timeout, bool cluster, bool horiz, bool simp) {
    SmtOptions::bv_options s;
    s.timeout = timeout;
    s.cluster = cluster;
    s.horiz = horiz;
    s.simp = simp;
    return s;
}
const std::vector<SmtOptions::bv_options> cluster_only = {step(0, true, false, false)};
const std::vector<SmtOptions::bv_options> simp_only = {step(0, false, false, true)};

// 4-bit words a, b, c, d, x, y, u, v; every tier bit-blasted when told,
// so the cluster step runs from the first step on.
struct Kit : BvKit {
    test::bv::Vars vars;
    explicit Kit(const std::vector<SmtOptions::bv_options>& steps) {
        options.bv = steps;
        options.bv_tier = 4;
        for (const char* n : {"a", "b", "c", "d", "x", "y", "u", "v"}) vars[n] = word(n, 4);
    }
    Term* t(const std::string& text) { return test::bv::read_term(f, vars, text, true); }
    std::vector<Lit> told(const std::vector<std::pair<std::string, bool>>& lits) {
        std::vector<Term*> atoms;
        std::vector<Lit> out;
        for (const auto& l : lits) atoms.push_back(t(l.first));
        tell(atoms);
        for (size_t i = 0; i < atoms.size(); ++i) out.push_back(lit(atoms[i], lits[i].second));
        assign(out);
        return out;
    }
    std::vector<Lit> sorted_conflict() {
        std::vector<Lit> c = conflict();
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        return c;
    }
};

std::vector<Lit> sorted(std::vector<Lit> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(BvSteps, PresetListOnAHardRefutationTheEliminatorDecides) {
    // The preset's list with 1 s steps: plain, cluster, horizontal, then
    // an unlimited simplification step.
    BvKit k;
    k.options.bv = {step(1, false, false, false), step(1, true, false, false), step(1, false, true, false),
                    step(0, false, false, true)};
    Term* x = k.word("x", 32);
    Term* y = k.word("y", 32);
    Term* commutes = k.f.make_equal(k.f.make_word_mul(x, y), k.f.make_word_mul(y, x));
    ASSERT_EQ(commutes->get_kind(), Term::TERM_EQUAL);
    k.tell({commutes});
    const Lit l = k.lit(commutes, false);
    k.assign({l});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(k.conflict(), std::vector<Lit>{l});
    // Once all tiers were in, the cluster step ran (one solve, timed out).
    EXPECT_EQ(k.inner().cluster_solves, 1u);
    // The eliminator refuted it: no fresh sink.
    EXPECT_EQ(k.inner().simp_sinks, 0u);
    // The answers by kind: the plain and horizontal steps and the cluster
    // step timed out, the simplification step refuted.
    using Z = bv::zsolver::BVSolver;
    EXPECT_EQ(k.inner().step_answers[Z::STEP_PLAIN][2], 2u);
    EXPECT_EQ(k.inner().step_answers[Z::STEP_PLAIN][1], 0u);
    EXPECT_EQ((std::vector<unsigned>(k.inner().step_answers[Z::STEP_CLUSTER], k.inner().step_answers[Z::STEP_CLUSTER] + 3)),
              (std::vector<unsigned>{0, 0, 1}));
    EXPECT_EQ((std::vector<unsigned>(k.inner().step_answers[Z::STEP_SIMPLIFICATION],
                                     k.inner().step_answers[Z::STEP_SIMPLIFICATION] + 3)),
              (std::vector<unsigned>{0, 1, 0}));
    // The next check starts again with the first step.
    ASSERT_EQ(k.inner().restarts.current.size(), 4u);
    EXPECT_EQ(k.inner().restarts.current.front().timeout, 1);
    EXPECT_FALSE(k.inner().restarts.current.front().cluster);
    EXPECT_TRUE(k.inner().restarts.used.empty());
}

TEST(BvSteps, SimplificationConflictsNameEveryLiteralOfAMergedAtom) {
    // l1 and l3 make l2's atom the one of l1: a conflict on that one fresh
    // variable needs all three.
    Kit k(simp_only);
    const std::vector<Lit> lits =
        k.told({{"(= (bvadd a d) c)", true}, {"(= (bvadd b d) c)", false}, {"(= a b)", true}});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(k.sorted_conflict(), sorted(lits));
    EXPECT_GE(k.inner().simp_sinks, 1u);
}

TEST(BvSteps, SimplificationSolvesWhatRemainsAndTheModelCoversEliminatedAtoms) {
    Kit k(simp_only);
    // x = y + 1, y = 5, u = ~v, v < x: y and u are eliminated.
    const std::vector<Lit> lits = k.told(
        {{"(= x (bvadd y 1:4))", true}, {"(= y 5:4)", true}, {"(= u (bvnot v))", true}, {"(bvult v x)", true}});
    ASSERT_TRUE(k.check());
    EXPECT_GE(k.inner().simp_sinks, 1u);
    const int64_t x = k.value(k.t("x")), y = k.value(k.t("y")), u = k.value(k.t("u")), v = k.value(k.t("v"));
    EXPECT_EQ(y, 5);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(u, (~v) & 15);
    EXPECT_LT(v, x);
    // An unsatisfiable rest: v < x and x <= v.
    Term* le = k.t("(bvule x v)");
    k.tell({le});
    k.decide();
    k.assign({k.lit(le)});
    EXPECT_FALSE(k.check());
    // The conflict rests on the two comparisons and on what made x 6.
    const std::vector<Lit> c = k.sorted_conflict();
    for (Lit l : {lits[0], lits[1], lits[3], k.lit(le)}) EXPECT_TRUE(std::binary_search(c.begin(), c.end(), l));
    for (Lit l : c) EXPECT_TRUE(l == k.lit(le) || std::find(lits.begin(), lits.end(), l) != lits.end());
}

TEST(BvSteps, ClusterStepStopsAtTheFirstRefutedCluster) {
    // Atom ids order the clusters: the refuted one is built first.
    Kit k(cluster_only);
    const std::vector<Lit> lits = k.told({{"(= (bvmul x y) 1:4)", true},
                                          {"(= (bvmul x y) 2:4)", true},
                                          {"(= (bvmul u v) 3:4)", true},
                                          {"(= (bvadd a b) c)", true},
                                          {"(bvult a c)", true}});
    EXPECT_FALSE(k.check());
    EXPECT_EQ(k.sorted_conflict(), sorted({lits[0], lits[1]}));
    EXPECT_EQ(k.inner().cluster_solves, 1u);

    // Satisfiable clusters all get solved, and the model satisfies every
    // literal, the dropped ones too.
    Kit s(cluster_only);
    s.told({{"(= (bvmul x y) 6:4)", true}, {"(bvult x 3:4)", true}, {"(= (bvmul u v) 3:4)", true},
            {"(bvult v u)", true}, {"(= (bvadd a b) c)", true}, {"(bvult c 2:4)", true}, {"(= d 9:4)", true}});
    ASSERT_TRUE(s.check());
    // (a + b = c) and (d = 9) drop: three clusters remain.
    EXPECT_EQ(s.inner().cluster_solves, 3u);
    const int64_t x = s.value(s.t("x")), y = s.value(s.t("y")), u = s.value(s.t("u")), v = s.value(s.t("v"));
    EXPECT_EQ((x * y) & 15, 6);
    EXPECT_LT(x, 3);
    EXPECT_EQ((u * v) & 15, 3);
    EXPECT_LT(v, u);
    EXPECT_EQ((s.value(s.t("a")) + s.value(s.t("b"))) & 15, s.value(s.t("c")));
    EXPECT_LT(s.value(s.t("c")), 2);
    EXPECT_EQ(s.value(s.t("d")), 9);
}

TEST(BvSteps, FilteringKeepsUnsatisfiability) {
    // Each was answered satisfiable by dropping an atom.
    const std::vector<std::vector<std::pair<std::string, bool>>> cases = {
        {{"(= x (bvadd y y))", true}, {"(= x 1:4)", true}},
        {{"(= x (bvmul y y))", true}, {"(= x 2:4)", true}},
        {{"(bvule x y)", false}, {"(= y 15:4)", true}},
        {{"(bvsle x y)", false}, {"(= y 7:4)", true}},
    };
    for (const auto& c : cases) {
        Kit k(cluster_only);
        const std::vector<Lit> lits = k.told(c);
        EXPECT_FALSE(k.check()) << c[0].first;
        EXPECT_EQ(k.sorted_conflict(), sorted(lits)) << c[0].first;
    }
}

TEST(BvSteps, AtomsWithoutVariablesAreSolved) {
    // not (3 <s 5) is false but no variable links it to anything.
    Kit k(cluster_only);
    const std::vector<Lit> lits = k.told({{"(bvslt 3:4 5:4)", false}, {"(= x 1:4)", true}});
    if (k.inner().atoms.literal(k.t("(bvslt 3:4 5:4)")).is_constant()) GTEST_SKIP() << "folded by the clausifier";
    EXPECT_FALSE(k.check());
    EXPECT_EQ(k.conflict(), std::vector<Lit>{lits[0]});
}

TEST(BvSteps, NoClusterLeftAnswersTrue) {
    Kit k(cluster_only);
    k.told({{"(= x (bvadd y 3:4))", true}, {"(= u 2:4)", true}});
    ASSERT_TRUE(k.check());
    EXPECT_EQ(k.inner().cluster_solves, 0u);
    EXPECT_EQ((k.value(k.t("y")) + 3) & 15, k.value(k.t("x")));
    EXPECT_EQ(k.value(k.t("u")), 2);
}

TEST(BvSteps, NoVarElimMakesTheSimplificationStepPlain) {
    Formula f;
    SmtOptions options;
    options.bv = simp_only;
    SmtSolver engine(options, &f);
    bv::zsolver::BVSolver s(engine, true);
    Term* x = test::bv::declare(f, "x", 4);
    Term* a = f.make_equal(x, f.make_word_constant(3, 4));
    int v = -1;
    engine.add_atom(a, &v);
    s.tell_atoms({a});
    engine.uncheckedEnqueue(Lit(v, false), nullptr);
    s.push_constraints({Lit(v, false)});
    EXPECT_TRUE(s.check(false));
    EXPECT_EQ(s.simp_sinks, 0u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
