/*
 * Checks the pass that separates applications from arithmetic and word operators. Where one stands
 * directly under the other, a fresh variable takes the subterm's place and an equality defining it
 * is conjoined to the root. A test sets the root, runs purify() and then reads the root again,
 * because the result is stored in the formula. The small tests compare it with the expected
 * formula by pointer, which relies on equal terms being one node. The random test evaluates both
 * formulas instead, with constraints_of() supplying the definitions.
 */
#include "preprocess/purifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/logger.h"
#include "support/child_process.h"
#include "term_eval.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::apply;
using test::declare;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;

// f has to come first: the other members are initialised in declaration order and are created
// inside it. In the type lists the last entry is the result, so f and p take one integer, g takes
// two, and p is a predicate.
struct Decls {
    Formula f;
    Term *x = declare(f, "x", INT), *y = declare(f, "y", INT);
    Symbol* fn = test::declare_fun(f, "f", {INT, INT});
    Symbol* gn = test::declare_fun(f, "g", {INT, INT, INT});
    Symbol* pn = test::declare_fun(f, "p", {INT, BOOL});
    Term* n(const char* s) { return f.make_number(s); }
};

// The second argument of rfind limits the match to position 0, so this is a prefix test; a name
// with _pur further in does not count.
bool is_pur_var(const Term* t) {
    return t->get_kind() == Term::TERM_VARIABLE && test::name_of(t).rfind("_pur", 0) == 0;
}

// The purification equalities of t, ordered by their variables' ids.
std::vector<Term*> constraints_of(Formula& f, Term* t) {
    std::vector<Term*> out;
    for (Term* e : test::collect(t, Term::TERM_EQUAL)) {
        // A term may have no properties at all, hence the null test before the flag is read.
        TermProperties* p = f.get_term_properties(e);
        if (p && p->has_flag("purification")) out.push_back(e);
    }
    // The fresh variable may be either argument of its equality. If it is not the left one it is
    // taken to be the right one, which relies on out holding nothing but flagged equalities.
    auto var_of = [](Term* e) { return is_pur_var(e->get_child(0)) ? e->get_child(0) : e->get_child(1); };
    // The random test assigns values in this order, so a definition that uses another fresh
    // variable must come after that variable's own.
    std::sort(out.begin(), out.end(),
              [&](Term* a, Term* b) { return var_of(a)->get_id() < var_of(b)->get_id(); });
    return out;
}

std::vector<Term*> pur_vars(Term* t) {
    std::vector<Term*> out;
    for (Term* v : test::collect(t, Term::TERM_VARIABLE))
        if (is_pur_var(v)) out.push_back(v);
    return out;
}

TEST(Purifier, ArithmeticArgumentOfAnApplication) {
    Decls d;
    Formula& f = d.f;
    Term* sum = f.make_plus(d.x, d.n("1"));
    f.set_root_term(apply(f, d.pn, {sum}));
    Purifier pur(&f);
    pur.purify();
    const std::vector<Term*> vs = pur_vars(f.get_root_term());
    ASSERT_EQ(vs.size(), 1u);
    Term* v = vs[0];
    // p(x + 1) becomes v = x + 1 and p(v).
    Term* c = f.make_equal(v, sum);
    EXPECT_EQ(f.get_root_term(), f.make_and(c, apply(f, d.pn, {v}))) << f.get_root_term()->to_str();
    ASSERT_NE(f.get_term_properties(c), nullptr);
    EXPECT_TRUE(f.get_term_properties(c)->has_flag("purification"));
    // The flag belongs to the equality; the variable carries no properties.
    EXPECT_EQ(f.get_term_properties(v), nullptr);
    EXPECT_EQ(pur.get_interface_terms().size(), 1u);
    EXPECT_EQ(pur.get_interface_terms().count(v), 1u);
}

TEST(Purifier, ApplicationAsArithmeticOperand) {
    Decls d;
    Formula& f = d.f;
    Term* fy = apply(f, d.fn, {d.y});
    // x + f(y) <= 3 becomes w = f(y) and x + w <= 3: this time the application is the foreign part
    // and leaves the sum.
    f.set_root_term(f.make_leq(f.make_plus(d.x, fy), d.n("3")));
    Purifier pur(&f);
    pur.purify();
    const std::vector<Term*> vs = pur_vars(f.get_root_term());
    ASSERT_EQ(vs.size(), 1u);
    Term* w = vs[0];
    EXPECT_EQ(f.get_root_term(), f.make_and(f.make_equal(w, fy), f.make_leq(f.make_plus(d.x, w), d.n("3"))));
    EXPECT_EQ(pur.get_interface_terms().count(w), 1u);
}

TEST(Purifier, EqualityBetweenTheTheoriesReplacesOneSide) {
    Decls d;
    Formula& f = d.f;
    Term* fx = apply(f, d.fn, {d.x});
    Term* sum = f.make_plus(d.x, d.n("1"));
    Term* eq = f.make_equal(fx, sum);
    f.set_root_term(eq);
    Purifier(&f).purify();
    const std::vector<Term*> cs = constraints_of(f, f.get_root_term());
    ASSERT_EQ(cs.size(), 1u);
    const std::vector<Term*> vs = pur_vars(f.get_root_term());
    ASSERT_EQ(vs.size(), 1u);
    Term* v = vs[0];
    // The first argument of the equality is the one replaced.
    Term* first = eq->get_child(0);
    Term* other = eq->get_child(1);
    // first is read back from eq instead of being taken for fx, so the check holds whichever order
    // make_equal stores.
    EXPECT_EQ(cs[0], f.make_equal(v, first));
    EXPECT_EQ(f.get_root_term(), f.make_and(cs[0], f.make_equal(v, other)));
}

TEST(Purifier, PureTermsKeepTheirShape) {
    Decls d;
    Formula& f = d.f;
    // Variables may stand under f as well as under +, so neither nested applications nor a plain
    // sum need a fresh name, and the root stays the same node.
    Term* root = f.make_and(apply(f, d.pn, {apply(f, d.fn, {apply(f, d.fn, {d.x})})}),
                            f.make_lt(f.make_plus(d.x, d.y), d.n("2")));
    f.set_root_term(root);
    Purifier pur(&f);
    pur.purify();
    EXPECT_EQ(f.get_root_term(), root);
    EXPECT_TRUE(pur.get_interface_terms().empty());
}

TEST(Purifier, SameMixedArgumentGetsOneVariable) {
    Decls d;
    Formula& f = d.f;
    Term* sum = f.make_plus(d.x, d.n("1"));
    // x + 1 stands below p and below f; one variable and one definition have to serve both places.
    f.set_root_term(f.make_or(apply(f, d.pn, {sum}), f.make_equal(apply(f, d.fn, {sum}), d.y)));
    Purifier pur(&f);
    pur.purify();
    EXPECT_EQ(constraints_of(f, f.get_root_term()).size(), 1u);
    EXPECT_EQ(pur_vars(f.get_root_term()).size(), 1u);
}

// Bit-vector operators and comparisons are separated from applications as
// arithmetic is: a word operator under an application, an application
// under selection, a comparison or a sum, an equality joining the two.
TEST(Purifier, WordTermsAndApplicationsAreSeparated) {
    Formula f;
    constexpr auto WORD = SimpleDataType::TYPE_WORD;
    DataType w8(WORD, 8);
    auto word = [&](const char* name) {
        f.declare_variable(name, w8);
        return f.make_variable(name);
    };
    Term *v0 = word("v0"), *v1 = word("v1"), *v2 = word("v2");
    DataType ht(WORD, 8);
    ht.add_type(WORD, 8);
    f.declare_variable("h", ht);
    Symbol* h = f.get_symbol_table().find_symbol("h");
    Term* sum = f.make_word_add(v0, v1);
    Term* h0 = apply(f, h, {v0});
    // One foreign subterm per atom: v0 + v1 under h, then h(v0) under a selection, a comparison
    // and a sum, and last h(v1) set equal to v0 * v2. Hence one definition and one interface term
    // are expected each time.
    Term* atoms[] = {f.make_equal(apply(f, h, {sum}), v2),
                     f.make_equal(f.make_word_select(h0, 3, 0), f.make_word_select(v2, 3, 0)),
                     f.make_word_ult(h0, v1), f.make_equal(f.make_word_add(h0, v2), v1),
                     f.make_equal(apply(f, h, {v1}), f.make_word_mul(v0, v2))};
    for (Term* atom : atoms) {
        f.set_root_term(atom);
        // A new Purifier per atom keeps the interface terms of earlier atoms out of the count
        // below.
        Purifier pur(&f);
        pur.purify();
        Term* out = f.get_root_term();
        EXPECT_EQ(constraints_of(f, out).size(), 1u) << atom->to_str() << " -> " << out->to_str();
        EXPECT_EQ(pur.get_interface_terms().size(), 1u);
        for (Term* u : test::collect(out, Term::TERM_UIF))
            for (unsigned i = 0; i < u->get_arity(); ++i) EXPECT_FALSE(Purifier::is_interpreted(u->get_child(i)));
        for (Term::nodetype_t k : {Term::TERM_WORD_ADD, Term::TERM_WORD_SELECT, Term::TERM_WORD_ULT})
            for (Term* u : test::collect(out, k))
                for (unsigned i = 0; i < u->get_arity(); ++i)
                    EXPECT_FALSE(Purifier::is_euf(u->get_child(i))) << out->to_str();
    }
}

TEST(Purifier, LogsTheNumberOfEqualities) {
    // Run in a child process, so the raised verbosity does not carry over to other tests and the
    // output can be compared as a whole.
    auto res = test::run_in_child([] {
        the_logger().verbosity = 1;
        Decls d;
        d.f.set_root_term(apply(d.f, d.pn, {d.f.make_plus(d.x, d.n("1"))}));
        Purifier(&d.f).purify();
        // Nothing is mixed in x < y, and the line is still logged, with a count of 0.
        d.f.set_root_term(d.f.make_lt(d.x, d.y));
        Purifier(&d.f).purify();
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out,
              "Purifying...done (1 purification equalities added)\n"
              "Purifying...done (0 purification equalities added)\n");
}

// Random formulas mixing arithmetic and applications.
struct RandomMixed {
    Decls d;
    std::mt19937 rng;
    explicit RandomMixed(unsigned seed) : rng(seed) {}
    // n has to be positive; the result lies in 0 to n - 1.
    int pick(int n) { return static_cast<int>(rng() % n); }
    Term* term(int depth) {
        Formula& f = d.f;
        // At depth 0 the choice narrows to cases 0 to 2, the leaves, which ends the recursion.
        switch (pick(depth > 0 ? 7 : 3)) {
            case 0: return d.x;
            case 1: return d.y;
            case 2: return f.make_number(std::to_string(pick(3)));
            case 3: {  // the right operand drawn first
                // C++ leaves the evaluation order of call arguments open, and a draw changes the
                // generator's state. Naming one operand fixes the order, so a seed gives the same
                // formula whatever the compiler.
                Term* b = term(depth - 1);
                return f.make_plus(term(depth - 1), b);
            }
            case 4: return f.make_times(f.make_number("2"), term(depth - 1));
            case 5: return apply(f, d.fn, {term(depth - 1)});
            // No local is needed here: the elements of a braced list are evaluated from left to
            // right.
            default: return apply(f, d.gn, {term(depth - 1), term(depth - 1)});
        }
    }
    Term* atom() {
        Formula& f = d.f;
        switch (pick(3)) {
            case 0: {
                Term* b = term(2);
                return f.make_lt(term(3), b);
            }
            case 1: {
                Term* b = term(3);
                return f.make_equal(term(3), b);
            }
            default: return apply(f, d.pn, {term(3)});
        }
    }
    Term* formula() {
        Formula& f = d.f;
        // Two of the three atoms are drawn into locals to fix the order; the nested call below is
        // left with a single draw.
        Term* right = f.make_not(atom());
        Term* a2 = atom();
        return f.make_or(f.make_and(atom(), a2), right);
    }
};

// Gives a symbol a fixed meaning computed from its id and arguments, so equal arguments yield
// equal values, which replacing a term by its variable depends on. With id 10 and argument 3, h is
// 10 * 7 + 3 = 73: an integer function returns 73 % 5 - 2 = 1, a predicate returns 0 (false)
// because 73 is odd. The numerator is enough as the arguments are integers here. A negative h
// keeps its sign under %, so integer results run from -6 to 2.
mpq_class interpret(const Symbol* s, const std::vector<mpq_class>& args) {
    mpz_class h = s->get_id();
    for (const mpq_class& a : args) h = h * 7 + a.get_num();
    if (s->get_output_type().is_boolean()) return mpz_class(h % 2) == 0 ? 1 : 0;
    mpz_class r = h % 5;
    return mpq_class(r - 2);
}

TEST(Purifier, PurifiedFormulaAgreesOnceTheVariablesTakeTheirDefinitions) {
    int purified = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        RandomMixed g(seed);
        Formula& f = g.d.f;
        Term* phi = g.formula();
        f.set_root_term(phi);
        Purifier(&f).purify();
        Term* out = f.get_root_term();
        const std::vector<Term*> cs = constraints_of(f, out);
        // A variable without a definition would be unconstrained and would get no value in the
        // loop below.
        EXPECT_EQ(cs.size(), pur_vars(out).size());
        if (!cs.empty()) ++purified;
        for (int vx = -2; vx <= 2; ++vx)
            for (int vy = -2; vy <= 2; ++vy) {
                test::Assignment a;
                a.fun = interpret;
                a.vars = {{g.d.x, vx}, {g.d.y, vy}};
                const bool want = test::holds(phi, a);
                // Each variable takes the value of the term it stands for;
                // later definitions may use earlier variables.
                for (Term* c : cs) {
                    const bool var_first = is_pur_var(c->get_child(0));
                    Term* v = c->get_child(var_first ? 0 : 1);
                    a.vars[v] = test::eval(c->get_child(var_first ? 1 : 0), a);
                }
                // With these values the definitions are true, so the conjunction has the truth
                // value of the rewritten formula, which must match phi's.
                EXPECT_EQ(test::holds(out, a), want) << phi->to_str() << " -> " << out->to_str();
            }
        // No application has an arithmetic argument, and no arithmetic
        // operator or relation has an application operand.
        for (Term* u : test::collect(out, Term::TERM_UIF))
            for (unsigned i = 0; i < u->get_arity(); ++i) EXPECT_FALSE(Purifier::is_math(u->get_child(i)));
        for (Term::nodetype_t k : {Term::TERM_PLUS, Term::TERM_TIMES, Term::TERM_LT})
            for (Term* u : test::collect(out, k))
                for (unsigned i = 0; i < u->get_arity(); ++i) EXPECT_FALSE(Purifier::is_euf(u->get_child(i)));
    }
    // Keeps the test from passing on formulas that needed no change: more than half of the 200
    // seeds must have produced a definition.
    EXPECT_GT(purified, 100);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
