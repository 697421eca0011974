// The node graph of the congruence closure: curried applications,
// hash-consed argument chains, head keys, node lifetimes and reference counts.
#include <gtest/gtest.h>

#include <memory>

#include "core/formula.h"
#include "core/term.h"
#include "eq_kit.h"
#include "support/child_process.h"
#include "support/test_scale.h"

namespace qorv::eqsolver::test {
namespace {
namespace QORV_UNITY_ID {

using K = Term::nodetype_t;

TEST(EqGraph, ApplicationsAreCurriedChainsSharedBetweenHeads) {
    EufKit k;
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c");
    Term* fab = k.app("f", {a, b});
    Term* gab = k.app("g", {a, b});
    Term* fcb = k.app("f", {c, b});
    EqSolver s(&k.f, 0);
    EqNode* n_fab = s.node_of_term(fab, true, false);
    EqNode* n_gab = s.node_of_term(gab, true, false);
    EqNode* n_fcb = s.node_of_term(fcb, true, false);

    // TERM(SYMB f, CONS(a, CONS(b, nil)))
    EXPECT_EQ(n_fab->kind(), EqNode::TERM);
    EXPECT_EQ(n_fab->left->kind(), EqNode::SYMB);
    EXPECT_EQ(n_fab->right->kind(), EqNode::CONS);
    EXPECT_EQ(n_fab->right->left, s.find_node(a));
    EXPECT_EQ(n_fab->right->right->left, s.find_node(b));
    EXPECT_TRUE(n_fab->right->right->right->is_nil());
    // f(a, b) and g(a, b) share (a, (b, nil)); f(c, b) shares (b, nil).
    EXPECT_EQ(n_fab->right, n_gab->right);
    EXPECT_EQ(n_fab->left, n_fcb->left);
    EXPECT_EQ(n_fab->right->right, n_fcb->right->right);
    // Leaves are TERM(SYMB, nil).
    EqNode* n_a = s.find_node(a);
    EXPECT_EQ(n_a->left->kind(), EqNode::SYMB);
    EXPECT_TRUE(n_a->right->is_nil());
    std::string why;
    EXPECT_TRUE(s.check_invariants(&why)) << why;
}

TEST(EqGraph, AskingTwiceGivesTheSameNodeAndAddRefCounts) {
    EufKit k;
    Term* fa = k.app("f", {k.var("a")});
    EqSolver s(&k.f, 0);
    EqNode* n = s.node_of_term(fa, true, false);
    const int before = n->refcount;
    EXPECT_EQ(s.node_of_term(fa, true, false), n);
    EXPECT_EQ(n->refcount, before);
    EXPECT_EQ(s.node_of_term(fa, false, true), n);
    EXPECT_EQ(n->refcount, before + 1);
    n->unref(false);
    EXPECT_EQ(n->refcount, before);
}

TEST(EqGraph, HeadKeys) {
    EufKit k;
    Term* x = k.var("x");
    Term* three = k.num(3);
    EqSolver s(&k.f, 0);
    // Symbols and numbers.
    EXPECT_EQ(s.get_id(x), -2 * int64_t(x->get_symbol()->get_id()));
    EXPECT_EQ(s.get_id(three), ~(2 * int64_t(three->get_id())));
    EXPECT_EQ(s.get_id(k.f.make_true()), ~(2 * int64_t(k.f.make_true()->get_id())));
    // Operators take numbers after every symbol made so far, all distinct.
    Term* sum = k.f.make_plus(x, three);
    Term* lt = k.lt(x, three);
    EXPECT_LT(s.get_id(sum), -2 * int64_t(x->get_symbol()->get_id()));
    EXPECT_NE(s.get_id(sum), s.get_id(lt));
    EXPECT_EQ(s.get_id(sum), s.get_id(k.f.make_plus(x, x)));
    // The operator numbers are not symbol ids of the formula.
    Term* later = k.var("later");
    EXPECT_NE(s.get_id(later), s.get_id(sum));
    EXPECT_NE(s.get_id(later), s.get_id(lt));
}

// Terms the graph cannot see inside each get a head of their own: two of
// one kind must not become one node.
TEST(EqGraph, OpaqueTermsNeverShareANode) {
    EufKit k;
    Term *x = k.var("x"), *y = k.var("y");
    DataType arr;
    arr.add_type(SimpleDataType::TYPE_ARRAY, 0);
    k.f.declare_variable("m", arr);
    Term* m = k.f.make_variable("m");
    Term* p = k.pred("p", {x});
    Term* q = k.pred("q", {y});
    const std::vector<std::pair<Term*, Term*>> pairs = {
        {k.f.make_exp(x, k.num(2)), k.f.make_exp(y, k.num(2))},
        {k.f.make_array_read(m, x), k.f.make_array_read(m, y)},
        {k.f.make_ite(p, k.lt(x, y), k.lt(y, x)), k.f.make_ite(q, k.lt(x, y), k.lt(y, x))},
        {k.f.make_and(p, q), k.f.make_or(p, q)},
        {k.eq(x, y), k.eq(x, k.num(1))},
    };
    EqSolver s(&k.f, 0);
    for (const auto& [u, v] : pairs) {
        ASSERT_NE(u, v);
        EqNode* nu = s.node_of_term(u, true, false);
        EqNode* nv = s.node_of_term(v, true, false);
        EXPECT_NE(nu, nv) << u << " and " << v;
        EXPECT_NE(nu->root, nv->root) << u << " and " << v;
    }
}

// zext8(x) and zext16(x) have one operand but different values.
TEST(EqGraph, ExtensionsOfDifferentWidthsAreDifferentHeads) {
    Formula f;
    DataType w4(SimpleDataType::TYPE_WORD, 4);
    f.declare_variable("x", w4);
    Term* x = f.make_variable("x");
    Term* s8 = f.make_word_sext(x, 8);
    Term* s16 = f.make_word_sext(x, 16);
    Term* s8b = f.make_word_sext(x, 8);
    EqSolver s(&f, 0);
    EXPECT_NE(s.get_id(s8), s.get_id(s16));
    EXPECT_EQ(s.get_id(s8), s.get_id(s8b));
    // sext8(x) = 248 and sext16(x) = 65528 hold together (x = 0b1000).
    Term* e1 = f.make_equal(s8, f.make_word_constant("0d8_248"));
    Term* e2 = f.make_equal(s16, f.make_word_constant("0d16_65528"));
    s.tell_atom(e1, 0);
    s.tell_atom(e2, 0);
    EXPECT_TRUE(s.push_constraint(e1, true));
    EXPECT_TRUE(s.push_constraint(e2, true));
    EXPECT_NE(s.get_representative(s8), s.get_representative(s16));
}

TEST(EqGraph, NewNodeOverMergedArgumentsIsMergedAtOnce) {
    EufKit k;
    Term *a = k.var("a"), *b = k.var("b");
    Term* ab = k.eq(a, b);
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b});
    EqSolver s(&k.f, 0);
    s.tell_atom(ab, 0);
    s.node_of_term(fa, true, false);
    ASSERT_TRUE(s.push_constraint(ab, true));
    // f(b) is made after a = b: its chain (b) meets the signature of (a).
    s.node_of_term(fb, true, false);
    EXPECT_EQ(s.get_representative(fa), s.get_representative(fb));
    EXPECT_TRUE(s.check_invariants(nullptr));
    // The link between the TERM nodes is a congruence.
    std::vector<Term*> reason;
    s.get_congruence_reason(fa, fb, reason);
    EXPECT_EQ(reason, std::vector<Term*>{ab});
    EXPECT_EQ(s.congruence_pairs.size(), 1u);
}

TEST(EqGraph, NodesMadeUnderACheckpointGoAwayAndPermanentOnesStay) {
    const long base = EqNode::live_count();
    EufKit k;
    Term *a = k.var("a"), *b = k.var("b");
    Term* fa = k.app("f", {a});
    Term* gfa = k.app("g", {fa, b});
    {
        EqSolver s(&k.f, 0);
        s.node_of_term(fa, true, false);
        s.push_checkpoint();
        s.node_of_term(gfa, true, false);
        EXPECT_NE(s.find_node(gfa), nullptr);
        s.backtrack();
        EXPECT_EQ(s.find_node(gfa), nullptr);
        EXPECT_EQ(s.find_node(b), nullptr);
        EXPECT_NE(s.find_node(fa), nullptr);
        std::string why;
        EXPECT_TRUE(s.check_invariants(&why)) << why;
        // Heads stay (g and b's symbol); the binary nodes went back to the
        // pool, and the same happens each time.
        const long after = EqNode::live_count();
        s.push_checkpoint();
        s.node_of_term(gfa, true, false);
        EXPECT_TRUE(s.check_invariants(&why)) << why;
        s.backtrack();
        EXPECT_EQ(EqNode::live_count(), after);
        s.node_of_term(gfa, true, false);
        s.reset();
        EXPECT_NE(s.find_node(gfa), nullptr);  // made on an empty trail
    }
    EXPECT_EQ(EqNode::live_count(), base);
}

// Every node goes back to the pool when its solver dies, whatever merges,
// disequalities, checkpoints and proofs it went through.
TEST(EqGraph, DestructionReleasesEveryNode) {
    const long base = EqNode::live_count();
    EufKit k;
    Term *a = k.var("a"), *b = k.var("b"), *c = k.var("c");
    Term *fa = k.app("f", {a}), *fb = k.app("f", {b});
    Term *ab = k.eq(a, b), *bc = k.eq(b, c), *fafb = k.eq(fa, fb);
    {
        EqSolver s(&k.f, 2);
        s.produce_proofs = true;
        for (Term* t : {ab, fafb}) s.tell_atom(t, 0);
        s.push_checkpoint();
        s.tell_atom(bc, 0);
        s.push_constraint(bc, true);
        s.push_constraint(fafb, false);
        s.push_checkpoint();
        s.push_constraint(ab, true);
        EXPECT_FALSE(s.check());
        std::vector<Term*> conflict;
        bool first_negated;
        EqProof* p = s.get_conflict(conflict, first_negated);
        ASSERT_NE(p, nullptr);
        p->unref();
    }
    EXPECT_EQ(EqNode::live_count(), base);
}

// f(a) = a collapses the tower f^n(a) by n congruence merges; explaining
// f^n(a) = a nests n congruences.
TEST(EqGraph, DeepTermsNeedNoDeepStack) {
    const int depth = qorv::test::scaled(1000000);
    const long base = EqNode::live_count();
    EufKit k;
    Term* a = k.var("a");
    Term* fa = k.app("f", {a});
    Term* deep = k.iterate("f", a, depth);
    {
        EqSolver s(&k.f, 1);
        Term* top = k.eq(deep, a);
        Term* loop = k.eq(fa, a);
        s.tell_atom(top, 0);
        s.tell_atom(loop, 0);
        s.push_checkpoint();
        ASSERT_TRUE(s.push_constraint(loop, true));
        EXPECT_EQ(s.get_representative(deep), s.get_representative(a));
        std::vector<Term*> reason;
        bool first_negated;
        s.get_implied_reason(top, false, reason, first_negated);
        EXPECT_EQ(reason, std::vector<Term*>{loop});
        EXPECT_EQ(s.congruence_pairs.size(), size_t(depth - 1));
        s.backtrack();
        EXPECT_NE(s.get_representative(deep), s.get_representative(a));
    }
    EXPECT_EQ(EqNode::live_count(), base);
}

TEST(EqGraph, MissingNodeWithoutCreateEndsTheProcess) {
    auto r = qorv::test::run_in_child([] {
        EufKit k;
        EqSolver s(&k.f, 0);
        s.node_of_term(k.var("x"), false, false);
    });
    EXPECT_FALSE(r.exited);
    EXPECT_NE(r.err.find("no node for the term"), std::string::npos);
}

TEST(EqGraph, PrintsNodes) {
    EufKit k;
    Term* a = k.var("a");
    EqSolver s(&k.f, 0);
    EqNode* n = s.node_of_term(a, true, false);
    std::ostringstream out;
    out << n;
    EXPECT_NE(out.str().find("(TERM: a)"), std::string::npos) << out.str();
    std::ostringstream nil;
    nil << EqNode::nil() << static_cast<EqNode*>(nullptr);
    EXPECT_EQ(nil.str(), "");
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::eqsolver::test
