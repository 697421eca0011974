// Proof nodes: reference counting and release cascades, both print forms,
// the checker's verdicts and messages, and the proof size.
#include <gtest/gtest.h>

#include <sstream>

#include "support/test_scale.h"
#include "core/logger.h"
#include "engine/solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "proof/proof_manager.h"
#include "support/child_process.h"

namespace qorv::proof {
namespace {
namespace QORV_UNITY_ID {

// The caller owns the one reference a new clause starts with and gives it up with clause_unref or
// hands it to a node that adopts it. Clauses made here all share id 0.
Clause* clause_of(std::initializer_list<Lit> ls, bool learnt = false) {
    vec<Lit> v;
    for (Lit l : ls) v.push(l);
    return Clause_new(0, v, learnt, false);
}

// A leaf for a fresh clause; the leaf holds the only reference.
InferenceRule* hyp(std::initializer_list<Lit> ls) {
    Clause* c = clause_of(ls);
    auto* r = new ClauseHypRule(c);
    // Dropped only after the leaf has taken its own reference; the other way round the clause
    // would be freed before the leaf could hold it.
    clause_unref(c);
    return r;
}

// A theory step that prints nothing and counts its destruction.
struct SilentTheoryStep : TheoryProofRule {
    // Points at a counter in the test, which has to outlive the step because the destructor writes
    // through it.
    int* destroyed;
    explicit SilentTheoryStep(int* d) : destroyed(d) {}
    ~SilentTheoryStep() override { ++*destroyed; }
};

const Lit x0 = Lit(0), x1 = Lit(1), x3 = Lit(3), x5 = Lit(5);

TEST(RefCount, CascadeReleasesWhatOnlyTheRootKept) {
    int destroyed = 0;
    Clause* shared = clause_of({x0, x1});
    auto* leaf = new ClauseHypRule(shared);
    // One reference from Clause_new and one taken by the leaf.
    EXPECT_EQ(shared->ref_count, 2);
    // Unlike ClauseHypRule, ContraRule adds no reference to the clause: it adopts the maker's, so
    // the count stays at 2 until the next line takes a new one for the test.
    auto* contra = new ContraRule(shared, new SilentTheoryStep(&destroyed), nullptr);
    clause_ref(shared);  // the maker's reference, adopted by the theory leaf
    EXPECT_EQ(shared->ref_count, 3);

    // The root adopts the reference it is given, so the extra ref() leaves the test with its own
    // handle on the leaf after the root is gone.
    auto* root = new ResRule(leaf->ref());
    root->add_to_chain(0, contra);
    leaf->ref();
    leaf->unref();
    EXPECT_EQ(leaf->refcount, 2);

    root->unref();  // contra dies with its theory step; leaf lives on
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(leaf->refcount, 1);
    // The count falls from 3 to 2 as contra gives up its adopted reference; the leaf's and the
    // test's remain.
    EXPECT_EQ(shared->ref_count, 2);
    leaf->unref();
    EXPECT_EQ(shared->ref_count, 1);
    clause_unref(shared);

    auto* empty = new ContraRule(nullptr, nullptr, nullptr);
    empty->unref();  // releases nothing else
}

// Builds 2 * depth + 1 nodes, each new step adopting the previous one as its first premise, so a
// single unref of the result releases them all. Only the shape matters: the steps are no valid
// resolutions, so the chain is for printing and releasing, not for check.
InferenceRule* deep_chain(int depth) {
    InferenceRule* node = hyp({x0});
    for (int i = 0; i < depth; i++) {
        auto* next = new ResRule(node);
        next->add_to_chain(1, hyp({x1}));
        node = next;
    }
    return node;
}

TEST(RefCount, MillionDeepChainIsReleasedWithoutRecursion) { deep_chain(test::deep(1000000))->unref(); }

// Indentation grows with the depth, so the printed text is quadratic; a few
// thousand levels already overflow a recursive printer under the sanitizers.
TEST(Printing, DeepChainIsPrintedWithoutRecursion) {
    InferenceRule* root = deep_chain(5000);
    std::ostringstream out;
    root->print(out, 0);
    // The 12 characters cover the root and the start of its first premise, which is indented by
    // one space.
    EXPECT_EQ(out.str().compare(0, 12, "(RES:\n (RES:"), 0);
    EXPECT_EQ(out.str().back(), ')');
    root->unref();
}

std::string short_form(InferenceRule* r) {
    std::ostringstream out;
    r->print(out, 0);
    return out.str();
}

// Passing a solver selects the long form, which shows clauses and literals; an empty solver is
// enough because literals print as plain numbers.
std::string long_form(InferenceRule* r) {
    Solver s;
    std::ostringstream out;
    r->print(out, s, 0);
    return out.str();
}

TEST(Printing, ShortForms) {
    int destroyed = 0;
    auto* root = new ResRule(hyp({x0}));
    // The pivot is printed as given; 7 occurs in neither premise. The silent step leaves nothing
    // between the CONTRA header and its closing parenthesis.
    root->add_to_chain(7, new ContraRule(nullptr, new SilentTheoryStep(&destroyed), nullptr));
    EXPECT_EQ(short_form(root), "(RES:\n (CLAUSE HYP) 7\n (CONTRA:\n))");
    root->unref();

    auto* lone = new ResRule(hyp({x0}));
    EXPECT_EQ(short_form(lone), "(RES:\n (CLAUSE HYP))");
    lone->unref();

    // A sub-proof shared by two steps is printed once per path.
    InferenceRule* leaf = hyp({x1});
    auto* twice = new ResRule(leaf);
    // Each use in a proof consumes one reference, so the second use of the leaf needs its own.
    twice->add_to_chain(2, leaf->ref());
    EXPECT_EQ(short_form(twice), "(RES:\n (CLAUSE HYP) 2\n (CLAUSE HYP))");
    twice->unref();

    // The short form does not tell this rule from ResRule; only the long form names it.
    auto* dtc = new ResDTCRule(hyp({x0}));
    EXPECT_EQ(short_form(dtc), "(RES:\n (CLAUSE HYP))");
    EXPECT_EQ(long_form(dtc), "(RESDTC:\n (HYP: ((0))))");
    dtc->add_to_chain(3, hyp({x1}));
    EXPECT_EQ(long_form(dtc), "(RESDTC:\n (HYP: ((0))) 3,\n (HYP: ((1))))");
    dtc->unref();
}

TEST(Printing, LongFormsWithAPlainCore) {
    Clause* learnt = clause_of({~x3, x5}, true);
    auto* root = new ResRule(hyp({~x3, x5}));
    // The node adopts the reference from clause_of, so the test needs no clause_unref for learnt;
    // releasing the root is enough.
    root->add_to_chain(7, new ContraRule(learnt, nullptr, nullptr));
    auto* learnt_leaf = new ClauseHypRule(learnt);
    EXPECT_EQ(long_form(learnt_leaf), "(HYP: (L(~3 | 5)))");
    learnt_leaf->unref();
    EXPECT_EQ(long_form(root), "(RES:\n (HYP: ((~3 | 5))) 7,\n (CONTRA: (L(~3 | 5))\n))");
    root->unref();

    InferenceRule base;
    std::ostringstream out;
    Solver s;
    base.print(out, s, 3);
    base.print(out, 3);
    EXPECT_EQ(out.str(), "ERROR!!!!!!!!!\n");
}

TEST(Printing, MissingPartsPrintAPlaceholder) {
    auto* root = new ResRule(nullptr);
    // The two forms look at different parts: the short one reports the missing theory step, the
    // long one the missing clause.
    root->add_to_chain(1, new ContraRule(nullptr, nullptr, nullptr));
    EXPECT_EQ(short_form(root), "(RES:\n <null> 1\n (CONTRA:\n  <null>))");
    EXPECT_EQ(long_form(root), "(RES:\n <null> 1,\n (CONTRA: (<null>)\n))");
    root->unref();
}

TEST(ProofSize, CountsDistinctNodes) {
    ProofManager m;
    InferenceRule* leaf = hyp({x0});
    EXPECT_EQ(m.get_proof_size(leaf), 1);
    auto* root = new ResRule(hyp({x1}));
    root->add_to_chain(0, leaf->ref());
    root->add_to_chain(0, leaf);
    // The root, the leaf for x1 and the shared leaf, which counts once although the chain holds it
    // twice.
    EXPECT_EQ(m.get_proof_size(root), 3);
    m.reset();
    EXPECT_TRUE(m.cache.empty());
    root->unref();
}

// x and ~x resolved on x: the empty clause.
TEST(Checker, AcceptsARefutationAndLogsIt) {
    // The child process lets the test compare the printed text and keeps the raised verbosity out
    // of the other tests.
    auto r = test::run_in_child([] {
        the_logger().verbosity = 1;
        auto* root = new ResRule(hyp({x0}));
        root->add_to_chain(0, hyp({~x0}));
        const bool ok = check(root, nullptr, nullptr);
        root->unref();
        std::exit(ok ? 0 : 9);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "CHECKING UNSAT PROOF (this may take a while...)\nPROOF CHECKING OK\n");
}

// In each row c1 is the running clause and c2 the chain's premise. The second row passes although
// c2 lacks variable 0: c1 alone supplies both 0 and ~0, and dropping them leaves (1) joined with
// (3).
TEST(Checker, ResolutionStepsTable) {
    struct Case {
        std::vector<Lit> c1, c2;
        int pivot;
        bool ok;
        std::vector<Lit> result;
    } cases[] = {
        {{x0, x1}, {~x0, x3}, 0, true, {x1, x3}},
        {{x0, ~x0, x1}, {x3}, 0, true, {x1, x3}},    // both polarities in c1
        {{x0, x1}, {x0, x3}, 0, false, {}},          // positive twice
        {{x1, x3}, {x5}, 1, false, {}},              // no negative occurrence
        {{x0, x1}, {~x0, x1}, 0, true, {x1}},        // merged repeat
    };
    for (const auto& k : cases) {
        // The leaves take their own references to a and b, so the test still has to drop the two
        // from Clause_new.
        auto run = [&] {
            Clause* a = Clause_new(0, k.c1.data(), (int)k.c1.size(), false, false);
            Clause* b = Clause_new(1, k.c2.data(), (int)k.c2.size(), false, false);
            auto* root = new ResRule(new ClauseHypRule(a));
            root->add_to_chain(k.pivot, new ClauseHypRule(b));
            vec<Lit> expected;
            for (Lit l : k.result) expected.push(l);
            // A failed check ends the process instead of returning, so an accepted row passes by
            // getting beyond this call, and rejected rows must run in a child.
            check(root, &expected, nullptr);
            root->unref();
            clause_unref(a);
            clause_unref(b);
        };
        if (k.ok) {
            run();
        } else {
            auto r = test::run_in_child(run);
            EXPECT_FALSE(r.exited);
            // Only the prefix is compared, since the clauses and pivot that follow differ from row
            // to row.
            EXPECT_EQ(r.out.rfind("WRONG RESOLUTION:, c1 = ", 0), 0u) << r.out;
        }
    }
}

TEST(Checker, WrongStepMessageWithTheProof) {
    auto r = test::run_in_child([] {
        auto* root = new ResRule(hyp({x1, x3}));
        root->add_to_chain(1, hyp({x5}));
        Solver s;
        // The solver argument makes the failure message include the proof in its long form.
        check(root, nullptr, &s);
    });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out,
              "WRONG RESOLUTION:, c1 = {1 ; 3}, c2 = {5}, pivot = 1\n"
              "\nTHE PROOF IS:\n(RES:\n (HYP: ((1 | 3))) 1,\n (HYP: ((5))))\n");
}

TEST(Checker, RootClauseMismatchMessages) {
    auto r = test::run_in_child([] {
        InferenceRule* leaf = hyp({~x0});
        vec<Lit> expected;
        expected.push(~x0);
        expected.push(~x0);  // the repeat stays in the expected clause
        check(leaf, &expected, nullptr);
    });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out, "ERROR: EXPECTED {~0 ; ~0}, GOT {~0} INSTEAD\n");

    // A null expected clause stands for the empty clause, so a lone leaf (0) is a mismatch.
    r = test::run_in_child([] { check(hyp({x0}), nullptr, nullptr); });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out, "ERROR: EXPECTED <empty>, GOT {0} INSTEAD\n");
}

TEST(Checker, DiamondRefutationAndExpectedClause) {
    // mid = (0 | 3) is used by both branches of the refutation.
    auto* mid = new ResRule(hyp({x0, x1}));
    mid->add_to_chain(1, hyp({~x1, x3}));
    vec<Lit> want;
    // Pushed in the opposite order to the derived (0 | 3): the comparison does not depend on
    // literal order.
    want.push(x3);
    want.push(x0);
    EXPECT_TRUE(check(mid, &want, nullptr));
    // mid gets a second reference here because left and right each adopt one; right takes the
    // original.
    auto* left = new ResRule(mid->ref());
    left->add_to_chain(0, hyp({~x0}));  // (3)
    auto* right = new ResRule(mid);
    right->add_to_chain(3, hyp({~x3}));  // (0)
    auto* root = new ResRule(left);
    root->add_to_chain(3, hyp({~x3, ~x0}));  // (~0)
    root->add_to_chain(0, right);            // ()
    EXPECT_TRUE(check(root, nullptr, nullptr));
    root->unref();
}

// Codes 5, 1, 5, 0, 1 become 0, 1, 5: ascending by literal code, with the vector itself shortened.
TEST(Checker, SortForCheckDropsRepeats) {
    vec<Lit> v;
    for (int code : {5, 1, 5, 0, 1}) v.push(toLit(code));
    sort_for_check(v);
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(toInt(v[0]), 0);
    EXPECT_EQ(toInt(v[2]), 5);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::proof
