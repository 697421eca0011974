// The proof interpolator over hand-built refutations, through a scripted
// solver interface: the rules of input clauses, resolution and theory
// leaves, shared nodes, deep proofs, the refutations of theory conflicts
// under delayed theory combination (mixed equalities split at the lemmas
// deriving them), and failed answers.
#include <gtest/gtest.h>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/interpolator.h"
#include "interp/mixed_term_splitter.h"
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
    Term* split_theory_leaf(proof::ContraRule* c, Term* eq, Term** itps) override {
        auto it = splits.find(c);
        if (it == splits.end()) return nullptr;
        split_calls++;
        itps[0] = it->second.a_half;
        itps[1] = it->second.b_half;
        return classifier->splitter->split_term(eq, it->second.common) ? it->second.common : nullptr;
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
    struct Split {
        Term* common;
        Term* a_half;
        Term* b_half;
    };
    std::unordered_map<proof::ContraRule*, Split> splits;  // by deriving lemma
    int split_calls = 0;
    AtomClassifier* classifier = nullptr;
    std::unordered_map<proof::ContraRule*, Term*> own;  // a leaf's own interpolant
};

struct Fixture {
    Formula f;
    SmtOptions options;
    SmtSolver engine{options, &f};
    AtomClassifier c;
    ScriptedItf itf{engine};
    int next_id = 1;
    Fixture() {
        c.solver = &engine;
        itf.classifier = &c;
    }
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
    // An atom over terms: an integer variable per name, x = y.
    int equality(const char* x, const char* y) {
        DataType i(SimpleDataType::TYPE_INTEGER, 0);
        for (const char* n : {x, y})
            if (f.get_symbol_table().find_symbol(n) == nullptr) f.declare_variable(n, i);
        int v = -1;
        engine.add_atom(f.make_equal(f.make_variable(x), f.make_variable(y)), &v);
        return v;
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

// A combination conflict over facts fa (A) and fb (B): the lemma L1 derives
// e from fa, the lemma L2 refutes e with fb. Its refutation resolves L2 with
// L1 on e and with the two facts; the main refutation resolves the conflict
// ~fa | ~fb with fa of A and fb of B.
struct DtcCase {
    Fixture& fx;
    int fa, fb, e;
    proof::ContraRule *l1, *l2;
    DtcCase(Fixture& fx, int e, int fa, int fb) : fx(fx), fa(fa), fb(fb), e(e) {
        l1 = fx.theory_leaf({Lit(e), ~Lit(fa)});
        l2 = fx.theory_leaf({~Lit(e), ~Lit(fb)});
    }
    // With the refutation kept (or not); one reference for the caller.
    proof::ResRule* root(bool kept = true) {
        auto* chain = new proof::ResDTCRule(l2->ref());
        chain->add_to_chain(e, l1->ref());
        chain->clause = {~Lit(fa), ~Lit(fb)};
        chain->fixed = true;
        if (kept) {
            auto* refutation = new proof::ResRule(l2->ref());
            refutation->add_to_chain(e, l1->ref());
            refutation->add_to_chain(fa, fx.leaf({Lit(fa)}, -1));
            refutation->add_to_chain(fb, fx.leaf({Lit(fb)}, -1));
            chain->refutation = refutation;
        }
        auto* main = new proof::ResRule(chain);
        main->add_to_chain(fa, fx.leaf({Lit(fa)}, 0));
        main->add_to_chain(fb, fx.leaf({Lit(fb)}, 1));
        return main;
    }
    ~DtcCase() {
        l1->unref();
        l2->unref();
    }
};

TEST(ProofInterpolator, DtcRefutationsJoinBySide) {
    Fixture fx;
    fx.itf.dtc = true;
    const int fa = fx.atom("fa"), fb = fx.atom("fb"), a = fx.atom("a"), b = fx.atom("b"), c = fx.atom("c"),
              d = fx.atom("d");
    fx.c.add_atom(fa, 0);
    fx.c.add_atom(a, 0);
    fx.c.add_atom(fb, 1);
    fx.c.add_atom(b, 1);
    // The answers are over symbols both sides share.
    for (int g : {0, 1})
        for (int v : {c, d}) fx.c.add_atom(v, g);
    for (bool b_side : {true, false}) {
        DtcCase k(fx, b_side ? b : a, fa, fb);
        Term *i1 = fx.term(c), *i2 = fx.term(d);
        fx.itf.own[k.l1] = i1;
        fx.itf.own[k.l2] = i2;
        proof::ResRule* root = k.root();
        Term* expected = b_side ? fx.f.make_and(i2, i1) : fx.f.make_or(i2, i1);
        EXPECT_EQ(fx.interpolate(root, {0}), expected);
        // A lemma without an interpolant of its own: a failed answer.
        fx.itf.own[k.l1] = nullptr;
        EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
        fx.itf.own.clear();
        root->unref();
        // The chain of leaves alone is no proof to interpolate.
        fx.itf.theory_answer = i1;
        root = k.root(false);
        EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
        root->unref();
        fx.itf.theory_answer = nullptr;
    }
    EXPECT_NE(fx.c.splitter, nullptr);
}

// e is x = y, x A-local and y B-local: L1 is split at e into lemmas deriving
// x = z and y = z (z shared), whose interpolants join the step as an A-local
// pivot then a B one; L2 reads e through the split.
TEST(ProofInterpolator, DtcMixedEqualitySplitAtItsLemma) {
    Fixture fx;
    fx.itf.dtc = true;
    const int fa = fx.atom("fa"), fb = fx.atom("fb"), c = fx.atom("c"), d = fx.atom("d"), g = fx.atom("g");
    const int xz = fx.equality("x", "z"), yz = fx.equality("y", "z"), e = fx.equality("x", "y");
    fx.c.add_atom(fa, 0);
    fx.c.add_atom(xz, 0);
    fx.c.add_atom(fb, 1);
    fx.c.add_atom(yz, 1);
    for (int grp : {0, 1})
        for (int v : {c, d, g}) fx.c.add_atom(v, grp);
    DtcCase k(fx, e, fa, fb);
    Term *i2 = fx.term(d), *ia = fx.term(c), *ib = fx.term(g);
    Term* z = fx.term(xz)->get_child(1);
    fx.itf.own[k.l2] = i2;
    fx.itf.splits[k.l1] = {z, ia, ib};
    proof::ResRule* root = k.root();
    EXPECT_EQ(fx.interpolate(root, {0}), fx.f.make_and(fx.f.make_or(i2, ia), ib));
    EXPECT_EQ(fx.itf.split_calls, 1);
    // No split: no interpolant (the lemma's own would mix x and y).
    fx.itf.splits.clear();
    fx.itf.own[k.l1] = fx.term(c);
    EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
    root->unref();
}

// e is x = y, mixed, derived by L1; a definition without proof, ~e | q (q
// the inequality x <= y the arithmetic splits e into), derives q, which L2
// uses. The refutation starts at L1 (its first clause derives e): q reads
// through e's split, the definition's halves are valid over one side
// each (false, true), and the halves of L1 reach L2's interpolant through
// it.
TEST(ProofInterpolator, DtcInequalityOfASplitEqualityReadsThroughItsSplit) {
    Fixture fx;
    fx.itf.dtc = true;
    const int fa = fx.atom("fa"), fb = fx.atom("fb"), c = fx.atom("c"), d = fx.atom("d"), g = fx.atom("g");
    const int xz = fx.equality("x", "z"), yz = fx.equality("y", "z"), e = fx.equality("x", "y");
    int q = -1;
    fx.engine.add_atom(fx.f.make_leq(fx.f.make_variable("x"), fx.f.make_variable("y")), &q);
    fx.c.add_atom(fa, 0);
    fx.c.add_atom(xz, 0);
    fx.c.add_atom(fb, 1);
    fx.c.add_atom(yz, 1);
    for (int grp : {0, 1})
        for (int v : {c, d, g}) fx.c.add_atom(v, grp);
    proof::ContraRule* l1 = fx.theory_leaf({Lit(e), ~Lit(fa)});
    proof::ContraRule* l2 = fx.theory_leaf({~Lit(q), ~Lit(fb)});
    std::vector<Lit> def{~Lit(e), Lit(q)};
    Clause* dc = Clause_new(fx.next_id++, def.data(), 2, false, true);
    auto* definition = new proof::ClauseHypRule(dc);
    clause_unref(dc);
    auto* refutation = new proof::ResRule(l1->ref());
    refutation->add_to_chain(e, definition);
    refutation->add_to_chain(q, l2->ref());
    refutation->add_to_chain(fa, fx.leaf({Lit(fa)}, -1));
    refutation->add_to_chain(fb, fx.leaf({Lit(fb)}, -1));
    auto* chain = new proof::ResDTCRule(l2->ref());
    chain->clause = {~Lit(fa), ~Lit(fb)};
    chain->fixed = true;
    chain->refutation = refutation;
    auto* root = new proof::ResRule(chain);
    root->add_to_chain(fa, fx.leaf({Lit(fa)}, 0));
    root->add_to_chain(fb, fx.leaf({Lit(fb)}, 1));
    Term *i2 = fx.term(d), *ia = fx.term(c), *ib = fx.term(g);
    fx.itf.own[l2] = i2;
    fx.itf.splits[l1] = {fx.term(xz)->get_child(1), ia, ib};
    Formula& f = fx.f;
    Term* through = f.make_and(f.make_or(f.make_false(), ia), ib);  // the definition's A half
    Term* expected = f.make_and(f.make_or(i2, through), f.make_and(f.make_or(f.make_true(), ia), ib));
    EXPECT_EQ(fx.interpolate(root, {0}), expected);
    EXPECT_EQ(fx.itf.split_calls, 1);
    root->unref();
    l1->unref();
    l2->unref();
}

// A step on a mixed equality whose positive side is no theory lemma (here a
// clause derived from two) has no rule; on an equality of one side the same
// refutation interpolates.
TEST(ProofInterpolator, DtcMixedEqualityFromNoLemmaIsNoInterpolant) {
    Fixture fx;
    fx.itf.dtc = true;
    const int fa = fx.atom("fa"), fb = fx.atom("fb"), w = fx.atom("w"), d = fx.atom("d");
    const int xz = fx.equality("x", "z"), yz = fx.equality("y", "z"), mixed = fx.equality("x", "y");
    const int local = fx.equality("x", "u");
    fx.c.add_atom(fa, 0);
    fx.c.add_atom(xz, 0);
    fx.c.add_atom(fb, 1);
    fx.c.add_atom(yz, 1);
    fx.c.add_atom(w, 1);
    for (int grp : {0, 1}) fx.c.add_atom(d, grp);
    fx.c.add_atom(local, 0);
    fx.itf.theory_answer = fx.term(d);
    for (int e : {local, mixed}) {
        // e from w, w from fa: the clause e | ~fa is derived.
        auto* derived = new proof::ResRule(fx.theory_leaf({Lit(e), ~Lit(w)}));
        derived->add_to_chain(w, fx.theory_leaf({Lit(w), ~Lit(fa)}));
        proof::ContraRule* l2 = fx.theory_leaf({~Lit(e), ~Lit(fb)});
        auto* refutation = new proof::ResRule(l2->ref());
        refutation->add_to_chain(e, derived);
        refutation->add_to_chain(fa, fx.leaf({Lit(fa)}, -1));
        refutation->add_to_chain(fb, fx.leaf({Lit(fb)}, -1));
        auto* chain = new proof::ResDTCRule(l2);
        chain->clause = {~Lit(fa), ~Lit(fb)};
        chain->fixed = true;
        chain->refutation = refutation;
        auto* root = new proof::ResRule(chain);
        root->add_to_chain(fa, fx.leaf({Lit(fa)}, 0));
        root->add_to_chain(fb, fx.leaf({Lit(fb)}, 1));
        if (e == local)
            EXPECT_NE(fx.interpolate(root, {0}), nullptr);
        else
            EXPECT_EQ(fx.interpolate(root, {0}), nullptr);
        root->unref();
    }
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
