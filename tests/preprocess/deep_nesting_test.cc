// Every rewriting pass walks a million-deep term without the call stack.
#include <gtest/gtest.h>

#include <string>

#include "support/test_scale.h"
#include "preprocess/ackermanizer.h"
#include "preprocess/canonizer.h"
#include "preprocess/equality_splitter.h"
#include "preprocess/ite_remover.h"
#include "preprocess/purifier.h"
#include "term_eval.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::declare;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;
// Expected results below are written in DEPTH, not in the literal, so they follow whatever number
// test::deep returns.
const int DEPTH = test::deep(1000000);

// The formula must stay the first member: the initializers of the others declare into it, and
// members are built in declaration order.
struct Deep {
    Formula f;
    Term *x = declare(f, "x", INT), *y = declare(f, "y", INT), *p = declare(f, "p", BOOL);
    Symbol* fn = test::declare_fun(f, "f", {INT, INT});
    Term* one = f.make_number("1");
    // (((base + 1) + 1) ... + 1), DEPTH additions.
    Term* sum(Term* base) {
        for (int i = 0; i < DEPTH; ++i) base = f.make_plus(base, one);
        return base;
    }
    Term* fx() { return test::apply(f, fn, {x}); }
};

TEST(DeepNesting, IteRemovalAndCanonization) {
    Deep d;
    Formula& f = d.f;
    // The ITE is the innermost operand, so the remover has to get through DEPTH additions to reach
    // it.
    Term* s = d.sum(f.make_ite(d.p, d.x, d.y));
    f.set_root_term(f.make_lt(s, d.y));
    IteRemover(&f).remove_term_ite();
    EXPECT_TRUE(test::collect(f.get_root_term(), Term::TERM_ITE).empty());

    f.set_root_term(f.make_leq(d.sum(d.x), d.y));
    Canonizer(&f, true).canonize();
    // x + DEPTH <= y turns into x - y <= -DEPTH, so a depth of 1000000 gives the bound -1000000.
    EXPECT_EQ(f.get_root_term(), f.make_leq(f.make_minus(d.x, d.y), f.make_number(std::to_string(-DEPTH))))
        << f.get_root_term()->to_str();
}

TEST(DeepNesting, PurificationAndAckermannExpansion) {
    Deep d;
    Formula& f = d.f;
    Term* atom = f.make_lt(d.sum(d.fx()), d.y);
    f.set_root_term(atom);
    Purifier pur(&f);
    pur.purify();
    EXPECT_EQ(pur.get_interface_terms().size(), 1u);

    Term* fy = test::apply(f, d.fn, {d.y});
    // phi reuses the atom as it was before purification, so f(x) is still inside it.
    Term* phi = f.make_and(atom, f.make_lt(fy, d.x));
    f.set_root_term(phi);
    Ackermanizer ack(&f);
    std::vector<Term*> cs;
    Term* r = ack.ackermanize_incr(phi, &cs);
    // f(x) and f(y) form one pair of applications of the same symbol, hence one constraint.
    EXPECT_EQ(cs.size(), 1u);
    EXPECT_TRUE(test::collect(r, Term::TERM_UIF).empty());
}

TEST(DeepNesting, EqualitySplitting) {
    Deep d;
    Formula& f = d.f;
    Term* root = f.make_equal(d.x, d.y);
    Term* np = f.make_not(d.p);
    // Even steps add p and odd steps not p, so no level repeats the literal directly below it; the
    // equality ends up innermost.
    for (int i = 0; i < DEPTH; ++i) root = f.make_or(i % 2 ? np : d.p, root);
    f.set_root_term(root);
    EqualitySplitter s(&f);
    s.split_equalities();
    EXPECT_EQ(s.num_split, 1);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
