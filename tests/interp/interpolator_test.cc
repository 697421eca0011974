// The proof interpolator over hand-built refutations, through a scripted
// solver interface: the rules of input clauses, resolution and theory
// leaves, shared nodes, deep proofs, chains of theory conflicts under
// delayed theory combination, and failed answers.
#include <gtest/gtest.h>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/interpolator.h"
#include "proof/inference_rule.h"
#include "support/test_scale.h"

namespace qorv::interp {
namespace {
namespace QORV_UNITY_ID {

// Forwards the atom tables to a real engine; theory interpolants are
// scripted.
class ScriptedItf : public SolverItpInterface {
public:
    explicit ScriptedItf(SmtSolver& engine) : engine(engine) {}
    Term* get_theory_interpolant(proof::ContraRule* c) override {
        theory_calls++;
        auto it = own.find(c);
        return it != own.end() ? it->second : theory_answer;
    }
    Term* get_partial_theory_interpolant(proof::ContraRule* c, const TermSubst&, TermSubst* out) override {
        if (out == nullptr) return theory_answer;
        auto it = partial.find(c);
        if (it != partial.end()) (*out)[it->second.first] = it->second.second;
        return nullptr;
    }
    Formula* get_formula() override { return engine.formula; }
    Term* var_to_atom(int v) override { return engine.var_to_atom[static_cast<size_t>(v)]; }
    int atom_to_var(Term* a) override { return engine.atom_to_var(a); }
    bool use_dtc() override { return dtc; }
    bool is_interface_var(int) override { return false; }

    SmtSolver& engine;
    Term* theory_answer = nullptr;
    int theory_calls = 0;
    bool dtc = false;
    std::unordered_map<proof::ContraRule*, std::pair<Term*, Term*>> partial;
    std::unordered_map<proof::ContraRule*, Term*> own;  // a leaf's own interpolant
};

struct Fixture {
    Formula f;
    SmtOptions options;
    SmtSolver engine{options, &f};
    AtomClassifier c;
    ScriptedItf itf{engine};
    int next_id = 1;
    Fixture() { c.solver = &engine; }
    int atom(const char* name) {
        DataType b(SimpleDataType::TYPE_BOOLEAN, 0);
        f.declare_variable(name, b);
        int v = -1;
        engine.add_atom(f.make_variable(name), &v);
        return v;
    }
    Term* term(int v) { return engine.var_to_atom[static_cast<size_t>(v)]; }
    // An input clause leaf recorded in `group` (negative: none).
    proof::InferenceRule* leaf(std::vector<Lit> lits, int group) {
        Clause* cl = Clause_new(next_id++, lits.data(), static_cast<int>(lits.size()), false, false);
        if (group >= 0) {
            c.add_clause(cl, group);
            for (Lit l : lits) c.add_atom(var(l), group);
        }
        auto* h = new proof::ClauseHypRule(cl);
        clause_unref(cl);
        return h;
    }
    proof::ContraRule* theory_leaf(std::vector<Lit> lits) {
        Clause* cl = Clause_new(next_id++, lits.data(), static_cast<int>(lits.size()), false, true);
        return new proof::ContraRule(cl, new proof::TheoryProofRule(), nullptr);
    }
    Term* interpolate(proof::ResRule* root, std::vector<int> a) {
        c.set_A_groups(a.begin(), a.end());
        Interpolator itp(&itf, &c);
        return itp.get_interpolant(root);
    }
};

TEST(ProofInterpolator, InputClausesAndResolution) {
    Fixture fx;
    const int p = fx.atom("p");
    auto* root = new proof::ResRule(fx.leaf({Lit(p)}, 0));
    root->add_to_chain(p, fx.leaf({~Lit(p)}, 1));
    EXPECT_EQ(fx.interpolate(root, {0}), fx.term(p));
    EXPECT_EQ(fx.interpolate(root, {1}), fx.f.make_not(fx.term(p)));
    EXPECT_EQ(fx.interpolate(root, {}), fx.f.make_true());
    EXPECT_EQ(fx.interpolate(root, {0, 1}), fx.f.make_false());
    root->unref();
}

TEST(ProofInterpolator, ClausesOfNoGroupFollowTheirVocabulary) {
    Fixture fx;
    const int p = fx.atom("p"), q = fx.atom("q"), r = fx.atom("r");
    fx.c.add_atom(p, 0);
    fx.c.add_atom(q, 1);
    // (p | q) of no group over both vocabularies has no rule: failed answer.
    auto* root = new proof::ResRule(fx.leaf({Lit(p), Lit(q)}, -1));
    root->add_to_chain(p, fx.leaf({~Lit(p)}, 0));
    root->add_to_chain(q, fx.leaf({~Lit(q)}, 1));
    EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
    root->unref();
    // An empty chain passes its antecedent's partial interpolant on; a
    // clause of no group over B symbols is a B clause.
    auto* only = new proof::ResRule(fx.leaf({Lit(q)}, -1));
    EXPECT_EQ(fx.interpolate(only, {0}), fx.f.make_true());
    only->unref();
    (void)r;
}

TEST(ProofInterpolator, TheoryLeavesAndSharedNodesOnce) {
    Fixture fx;
    const int p = fx.atom("p"), q = fx.atom("q");
    fx.c.add_atom(p, 0);
    fx.c.add_atom(q, 1);
    fx.itf.theory_answer = fx.term(q);
    proof::ContraRule* t = fx.theory_leaf({~Lit(p), ~Lit(q)});
    auto* left = new proof::ResRule(t->ref());
    left->add_to_chain(p, fx.leaf({Lit(p)}, 0));
    auto* root = new proof::ResRule(left);
    auto* right = new proof::ResRule(t);
    right->add_to_chain(q, fx.leaf({Lit(q)}, 1));
    root->add_to_chain(q, right);
    Term* i = fx.interpolate(root, {0});
    EXPECT_EQ(fx.itf.theory_calls, 1);
    EXPECT_NE(i, nullptr);
    fx.itf.theory_answer = nullptr;  // a theory leaf without interpolant fails
    EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
    root->unref();
}

TEST(ProofInterpolator, DeepProofsNeedNoCallStack) {
    Fixture fx;
    const int p = fx.atom("p");
    proof::InferenceRule* node = fx.leaf({Lit(p)}, 0);
    const int depth = qorv::test::scaled(100000);
    for (int i = 0; i < depth; i++) {
        auto* r = new proof::ResRule(node);
        r->add_to_chain(p, fx.leaf({~Lit(p)}, 1));
        node = r;
    }
    EXPECT_EQ(fx.interpolate(static_cast<proof::ResRule*>(node), {0}), fx.term(p));
    node->unref();
}

TEST(ProofInterpolator, DtcChainsJoinBySide) {
    Fixture fx;
    fx.itf.dtc = true;
    const int a = fx.atom("a"), b = fx.atom("b"), c = fx.atom("c"), d = fx.atom("d");
    fx.c.add_atom(a, 0);
    fx.c.add_atom(b, 1);
    // The answers are over symbols both sides share.
    for (int g : {0, 1})
        for (int v : {c, d}) fx.c.add_atom(v, g);
    Term* i0 = fx.term(c);
    fx.itf.theory_answer = i0;
    Term *ma = fx.term(d), *mb = fx.f.make_not(fx.term(d));
    for (bool b_pure : {true, false}) {
        const int pivot = b_pure ? b : a;
        proof::ContraRule* first = fx.theory_leaf({Lit(pivot)});
        proof::ContraRule* second = fx.theory_leaf({~Lit(pivot)});
        fx.itf.partial[second] = {fx.term(pivot), b_pure ? mb : ma};
        auto* chain = new proof::ResDTCRule(first);
        chain->add_to_chain(pivot, second);
        auto* root = new proof::ResRule(chain);
        Term* expected = b_pure ? fx.f.make_and(i0, mb) : fx.f.make_or(i0, ma);
        EXPECT_EQ(fx.interpolate(root, {0}), expected);
        // No partial interpolant keyed by the pivot (the second leaf derives
        // no equality): the leaves' own interpolants join at the pivot.
        fx.itf.partial.clear();
        fx.itf.own[second] = b_pure ? mb : ma;
        EXPECT_EQ(fx.interpolate(root, {0}), expected);
        // A leaf without an interpolant of its own: a failed answer.
        fx.itf.own[second] = nullptr;
        EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
        fx.itf.own.clear();
        root->unref();
    }
    EXPECT_NE(fx.c.splitter, nullptr);
}

// Under delayed combination a theory interpolant over split mixed atoms may
// keep a symbol of one side: then there is no interpolant.
TEST(ProofInterpolator, DtcInterpolantOverASymbolOfOneSideIsNone) {
    Fixture fx;
    const int a = fx.atom("a"), b = fx.atom("b");
    fx.c.add_atom(a, 0);
    fx.c.add_atom(b, 1);
    for (const bool dtc : {false, true}) {
        fx.itf.dtc = dtc;
        fx.itf.theory_answer = fx.term(a);
        auto* root = new proof::ResRule(fx.theory_leaf({~Lit(a), ~Lit(b)}));
        EXPECT_EQ(fx.interpolate(root, {0}), dtc ? nullptr : fx.term(a));
        root->unref();
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::interp
