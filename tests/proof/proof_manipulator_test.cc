// Raising A-local resolution steps: the worked example and its counters,
// the cases that stop a swap, the shape of a copy, the refusal of longer
// chains, and random mode-2 refutations of the engine whose manipulated
// proofs still pass the checker.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/logger.h"
#include "engine/engine_kit.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "proof/proof_manipulator.h"
#include "support/child_process.h"
#include "support/test_scale.h"

namespace qorv::proof {
namespace {
namespace QORV_UNITY_ID {

// Variables of the hand-made proofs.
enum : int { Q = 0, A = 1, P = 2, B = 3, X = 4 };

InferenceRule* hyp(std::initializer_list<Lit> ls) {
    vec<Lit> v;
    for (Lit l : ls) v.push(l);
    Clause* c = Clause_new(0, v, false, false);
    auto* r = new ClauseHypRule(c);
    clause_unref(c);
    return r;
}

ResRule* res(InferenceRule* first, int pivot, InferenceRule* other) {
    auto* r = new ResRule(first);
    r->add_to_chain(pivot, other);
    return r;
}

bool proves(InferenceRule* r, std::initializer_list<Lit> ls) {
    vec<Lit> expected;
    for (Lit l : ls) expected.push(l);
    return check(r, &expected, nullptr);
}

// F1 = (q | a), F2 = (!q | p), C = (!p | b); F = F1 on q with F2; R = F on
// p with C. With p A-local, R becomes T = S on q with F1, S = C on p with F2.
TEST(ProofManipulator, WorkedExample) {
    InferenceRule* f1 = hyp({Lit(Q), Lit(A)});
    InferenceRule* f2 = hyp({Lit(Q, true), Lit(P)});
    InferenceRule* c = hyp({Lit(P, true), Lit(B)});
    ResRule* r = res(res(f1, Q, f2), P, c);
    InferenceRule* out;
    the_logger().verbosity = 2;
    ::testing::internal::CaptureStdout();
    {
        ProofManipulator m([](int v) { return v == P; }, r);
        out = m.raise_locals();
        EXPECT_EQ(m.yes, 1);
        EXPECT_EQ(m.no_because_resleft, 1);
        EXPECT_EQ(m.no_because_usage_count, 0);
        EXPECT_EQ(m.no_because_duplication, 0);
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    the_logger().verbosity = 0;
    EXPECT_NE(log.find("\nno_because_usage_count: 0, no_because_resleft: 1, "
                       "no_because_duplication: 0, yes: 1"),
              std::string::npos)
        << log;
    // The result outlives the manipulator.
    auto* t = dynamic_cast<ResRule*>(out);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->chain.size(), 1u);
    EXPECT_EQ(t->chain[0], std::make_pair(int(Q), f1));
    auto* s = dynamic_cast<ResRule*>(t->first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->first, c);
    EXPECT_EQ(s->chain[0], std::make_pair(int(P), f2));
    EXPECT_TRUE(proves(out, {Lit(A), Lit(B)}));
    EXPECT_TRUE(proves(r, {Lit(A), Lit(B)}));  // the input is unchanged
    r->unref();
    out->unref();

    // Below verbosity 2 the counters are not written.
    ::testing::internal::CaptureStdout();
    {
        ResRule* r2 = res(res(hyp({Lit(Q), Lit(A)}), Q, hyp({Lit(Q, true), Lit(P)})), P,
                          hyp({Lit(P, true), Lit(B)}));
        ProofManipulator m([](int v) { return v == P; }, r2);
        m.raise_locals()->unref();
        r2->unref();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Cases where nothing is swapped.
TEST(ProofManipulator, SwapsThatDoNotHappen) {
    struct Case {
        const char* what;
        bool shared_f;        // F used twice
        bool p_in_both;       // F1 and F2 both hold p
        bool q_local;         // q A-local too
        int usage, resleft, duplication;
    };
    const Case cases[] = {
        {"shared sub-proof", true, false, false, 1, 0, 0},
        {"literal from both sides", false, true, false, 0, 0, 1},
        {"both pivots A-local", false, false, true, 0, 2, 0},
    };
    for (const Case& k : cases) {
        InferenceRule* f1 = hyp(k.p_in_both ? std::initializer_list<Lit>{Lit(Q), Lit(P)}
                                            : std::initializer_list<Lit>{Lit(Q), Lit(A)});
        InferenceRule* f2 = hyp({Lit(Q, true), Lit(P)});
        ResRule* f = res(f1, Q, f2);
        if (k.shared_f) f->ref();
        ResRule* r = res(f, P, hyp({Lit(P, true), Lit(B)}));
        ProofManipulator m([&](int v) { return v == P || (k.q_local && v == Q); }, r);
        InferenceRule* out = m.raise_locals();
        EXPECT_EQ(m.yes, 0) << k.what;
        EXPECT_EQ(m.no_because_usage_count, k.usage) << k.what;
        EXPECT_EQ(m.no_because_resleft, k.resleft) << k.what;
        EXPECT_EQ(m.no_because_duplication, k.duplication) << k.what;
        // A copy: the first antecedent is F's replacement, with F's step.
        auto* top = dynamic_cast<ResRule*>(out);
        ASSERT_NE(top, nullptr);
        EXPECT_NE(top, r);
        EXPECT_EQ(top->chain[0].first, int(P));
        auto* copy_f = dynamic_cast<ResRule*>(top->first);
        ASSERT_NE(copy_f, nullptr);
        EXPECT_EQ(copy_f->first, f1);
        EXPECT_EQ(copy_f->chain[0], std::make_pair(int(Q), f2));
        out->unref();
        if (k.shared_f) f->unref();
        r->unref();
    }
}

// Without A-local steps the proof comes back as a copy; a node without steps
// gives way to its first antecedent itself.
TEST(ProofManipulator, CopyWithoutLocalSteps) {
    InferenceRule* x = hyp({Lit(X)});
    ResRule* empty_step = new ResRule(x);  // no steps: stands for x
    ResRule* root = res(empty_step, X, hyp({Lit(X, true)}));
    ProofManipulator m([](int) { return false; }, root);
    InferenceRule* out = m.raise_locals();
    EXPECT_EQ(m.yes, 0);
    auto* top = dynamic_cast<ResRule*>(out);
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top, root);
    EXPECT_EQ(top->first, x);
    EXPECT_TRUE(check(out, nullptr, nullptr));
    out->unref();
    root->unref();
}

TEST(ProofManipulator, RefusesLongerChains) {
    const test::ChildResult r = test::run_in_child([] {
        ResRule* root = res(hyp({Lit(Q), Lit(A)}), Q, hyp({Lit(Q, true)}));
        root->add_to_chain(A, hyp({Lit(A, true)}));
        ProofManipulator m([](int) { return true; }, root);
        m.raise_locals();
    });
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.status, 0);
    EXPECT_NE((r.out + r.err).find("more than one step"), std::string::npos) << r.out << r.err;
}

// Random CNF refuted in proof mode 2, with a random half of the variables
// A-local: the manipulated proof still proves the empty clause from leaves
// of the input proof.
TEST(ProofManipulator, EngineRefutationsStayValid) {
    std::mt19937 rng(515);
    int refutations = 0, swaps = 0;
    for (int round = 0; round < test::scaled(300); round++) {
        if (!test::begin_case(round)) continue;
        rng.seed(515u + uint32_t(round));
        test::EngineKit kit;
        kit.options.use_proof_logging = 2;
        SmtSolver& e = kit.make_engine();
        const int n = 6 + (int)(rng() % 20);
        std::vector<Term*> atoms;
        for (int i = 0; i < n; i++) atoms.push_back(kit.boolv("v" + std::to_string(i)));
        for (int k = 0; k < n * 9 / 2; k++) {
            std::vector<Term*> c;
            for (int len = 3; len > 0; len--) {
                Term* a = atoms[rng() % n];
                c.push_back(rng() % 2 ? kit.neg(a) : a);
            }
            e.add_clause(c, false, true);
        }
        if (e.solve({}) || e.unsat_proof == nullptr) continue;
        auto* root = dynamic_cast<ResRule*>(e.unsat_proof);
        ASSERT_NE(root, nullptr);
        refutations++;
        std::vector<char> local(e.nVars());
        for (char& l : local) l = rng() % 2;
        InferenceRule* out;
        {
            ProofManipulator m([&](int v) { return local[v] != 0; }, root);
            out = m.raise_locals();
            swaps += m.yes;
        }
        EXPECT_TRUE(check(out, nullptr, &e)) << "round " << round;
        // Every leaf of the result is a leaf of the input.
        std::set<InferenceRule*> leaves;
        for (int pass = 0; pass < 2; pass++) {
            std::vector<InferenceRule*> todo{pass == 0 ? root : out};
            std::set<InferenceRule*> seen;
            while (!todo.empty()) {
                InferenceRule* r = todo.back();
                todo.pop_back();
                if (!seen.insert(r).second) continue;
                if (auto* rr = dynamic_cast<ResRule*>(r)) {
                    EXPECT_LE(rr->chain.size(), 1u);
                    todo.push_back(rr->first);
                    for (const auto& step : rr->chain) todo.push_back(step.second);
                } else if (pass == 0) {
                    leaves.insert(r);
                } else {
                    EXPECT_EQ(leaves.count(r), 1u) << "round " << round;
                }
            }
        }
        out->unref();
        if (HasFailure()) return;
    }
    EXPECT_GT(refutations, test::scaled(300) / 4);
    EXPECT_GT(swaps, 0);
    RecordProperty("refutations", refutations);
    RecordProperty("swaps", swaps);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::proof
