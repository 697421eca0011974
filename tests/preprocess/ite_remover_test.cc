/*
 * Checks that non-Boolean ITEs are taken out of a formula, either by folding them away or by
 * putting a fresh variable in their place and adding constraints that define it. A typical test
 * sets a root term, runs remove_term_ite on the Formula and reads the new root; a few call a
 * single simplification step directly. Expected terms are compared by pointer, so they must be
 * built in the same Formula as the input. The random tests need no expected term: they compare
 * values point by point, with the fresh variables existentially quantified.
 */
#include "preprocess/ite_remover.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "core/logger.h"
#include "support/child_process.h"
#include "term_eval.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::declare;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;

// The fresh "itev" variables of t.
std::vector<Term*> ite_vars(Term* t) {
    // rfind with start position 0 can match at the beginning of the name and nowhere else, so this
    // is a prefix test.
    std::vector<Term*> out;
    for (Term* v : test::collect(t, Term::TERM_VARIABLE))
        if (test::name_of(v).rfind("_itev", 0) == 0) out.push_back(v);
    return out;
}

// The formula comes first because the variables after it are declared into it while the struct is
// being built.
struct Vars {
    Formula f;
    Term *x = declare(f, "x", INT), *y = declare(f, "y", INT);
    Term *p = declare(f, "p", BOOL), *q = declare(f, "q", BOOL);
    Term* n(const char* s) { return f.make_number(s); }
};

TEST(IteRemover, AtomicConditionGivesThreeConstraintsBeforeTheRoot) {
    Vars d;
    Formula& f = d.f;
    Term* c = f.make_lt(d.y, d.n("3"));
    Term* atom = f.make_leq(f.make_plus(d.x, f.make_ite(c, d.n("1"), d.n("2"))), d.n("5"));
    f.set_root_term(atom);
    IteRemover(&f).remove_term_ite();

    const std::vector<Term*> vs = ite_vars(f.get_root_term());
    ASSERT_EQ(vs.size(), 1u);
    Term* v = vs[0];
    // No real variable occurs in this formula, so the two numerals keep their integer sort.
    EXPECT_TRUE(v->get_output_type().is_integer());
    Term* ea = f.make_equal(v, d.n("1"));
    Term* eb = f.make_equal(v, d.n("2"));
    // The constraints read: not c or v = 1, c or v = 2, v = 1 or v = 2. With y = 0 the condition y
    // < 3 holds and the first one forces v = 1; with y = 3 the second forces v = 2. The third
    // follows from the other two. Since the pointers must match, the order of the conjuncts
    // matters as well.
    Term* want = f.make_and({f.make_or(f.make_not(c), ea), f.make_or(c, eb), f.make_or(ea, eb),
                             f.make_leq(f.make_plus(d.x, v), d.n("5"))});
    EXPECT_EQ(f.get_root_term(), want) << f.get_root_term()->to_str();
}

TEST(IteRemover, RealVariableAnywhereMakesNumericBranchesReal) {
    Vars d;
    Formula& f = d.f;
    Term* r = declare(f, "r", REAL);
    Term* atom = f.make_leq(f.make_plus(d.x, f.make_ite(d.p, d.n("1"), d.n("2"))), d.n("5"));
    // r shares no atom with the ITE; its mere presence in the formula is what makes the fresh
    // variable real.
    f.set_root_term(f.make_and(atom, f.make_lt(r, d.n("0"))));
    IteRemover(&f).remove_term_ite();
    const std::vector<Term*> vs = ite_vars(f.get_root_term());
    ASSERT_EQ(vs.size(), 1u);
    EXPECT_TRUE(vs[0]->get_output_type().is_real());
}

// The nodes of t no constructor builds: an integer arithmetic operator
// over a real argument, an application whose integer argument is real.
std::vector<Term*> ill_sorted(Term* t) {
    std::vector<Term*> out;
    for (Term* u : test::collect_all(t)) {
        const Term::nodetype_t k = u->get_kind();
        const bool numeric = k == Term::TERM_PLUS || k == Term::TERM_MINUS || k == Term::TERM_TIMES ||
                             k == Term::TERM_NEGATE || k == Term::TERM_EXP;
        for (unsigned i = 0; i < u->get_arity(); ++i) {
            const bool real = u->get_child(i)->get_output_type().is_real();
            // An application has its own sort for each argument position, so the i-th one is
            // looked up in the function's type. For the arithmetic operators the sort of the
            // result decides.
            const bool wants_integer = k == Term::TERM_UIF ? (*u->get_symbol()->get_type())[i].is_integer()
                                                           : numeric && u->get_output_type().is_integer();
            if (real && wants_integer) {
                out.push_back(u);
                // Stopping at the first bad argument lists a node once, however many of its
                // arguments are wrong.
                break;
            }
        }
    }
    return out;
}

// Used just for the failure message, to show the offending nodes.
std::string texts(const std::vector<Term*>& ts) {
    std::string s;
    for (Term* t : ts) s += " " + t->to_str();
    return s;
}

// Over reals an ITE of two integer numerals becomes a real variable: the
// integer arithmetic around it becomes real with it, and the value a
// function's integer argument takes keeps the integer sort, through
// arithmetic and nested ITEs.
TEST(IteRemover, VariablesOfNumeralsOverRealsLeaveEveryNodeWellSorted) {
    Vars d;
    Formula& f = d.f;
    Term* r = declare(f, "r", REAL);
    Symbol* g = test::declare_fun(f, "g", {INT, INT});
    Term* ite = f.make_ite(d.p, d.n("3"), d.n("2"));
    // Two ITEs, one inside the other, shared by the negation and by the argument of g. As g takes
    // an integer, the variables of both have to remain integers, also where they are compared with
    // r.
    Term* nested = f.make_ite(d.q, f.make_ite(d.p, d.n("1"), d.n("5")), d.n("4"));
    Term* arithmetic = f.make_leq(f.make_plus(d.x, f.make_times(d.n("2"), ite)), r);
    Term* negated = f.make_lt(f.make_negate(nested), r);
    Term* app = f.make_equal(test::apply(f, g, {f.make_plus(d.y, nested)}), d.x);
    f.set_root_term(f.make_and({arithmetic, negated, app}));
    IteRemover(&f).remove_term_ite();
    Term* out = f.get_root_term();
    EXPECT_TRUE(ill_sorted(out).empty()) << texts(ill_sorted(out)) << "\n in " << out->to_str();
    int reals = 0, integers = 0;
    // The conditional yields one of the two counters itself, not a copy, so the increment reaches
    // the right one.
    for (Term* v : ite_vars(out)) (v->get_output_type().is_real() ? reals : integers)++;
    EXPECT_EQ(reals, 1) << out->to_str();  // ite(p, 3, 2); the others are g's
    EXPECT_EQ(integers, 2) << out->to_str();
}

TEST(IteRemover, CompoundConditionGivesOneIteConstraint) {
    Vars d;
    Formula& f = d.f;
    Term* c = f.make_and(d.p, d.q);
    f.set_root_term(f.make_equal(f.make_ite(c, d.x, d.n("4")), d.y));
    IteRemover(&f).remove_term_ite();
    const std::vector<Term*> vs = ite_vars(f.get_root_term());
    ASSERT_EQ(vs.size(), 1u);
    Term* v = vs[0];
    // A condition that is not an atom is not spread over three clauses; it stays whole in a
    // Boolean ITE that picks between the two equations for v.
    Term* want = f.make_and(f.make_ite(c, f.make_equal(v, d.x), f.make_equal(v, d.n("4"))),
                            f.make_equal(v, d.y));
    EXPECT_EQ(f.get_root_term(), want) << f.get_root_term()->to_str();
}

TEST(IteRemover, ComparisonsOfIteTreesOverConstantsFold) {
    Vars d;
    Formula& f = d.f;
    Term* three = d.n("3");
    const struct {
        const char* name;
        Term* atom;
        Term* want;  // null: a fresh variable is needed
    } rows[] = {
        {"both branches hold", f.make_leq(f.make_ite(d.p, d.n("1"), d.n("2")), three), f.make_true()},
        {"one branch holds", f.make_leq(f.make_ite(d.p, d.n("1"), d.n("4")), three), d.p},
        {"nested tree on the right", f.make_lt(three, f.make_ite(d.p, d.n("4"), f.make_ite(d.q, d.n("5"), d.n("1")))),
         f.make_or(d.p, d.q)},
        {"a variable among the leaves", f.make_leq(f.make_ite(d.p, d.n("1"), d.x), three), nullptr},
    };
    // The comparison is pushed to the leaves. For ite(p, 1, 4) <= 3 they give 1 <= 3, true, and 4
    // <= 3, false, so the atom is p. For 3 < ite(p, 4, ite(q, 5, 1)) they give true, true and
    // false, which is p or q. A variable leaf such as x has no fixed verdict, so that atom keeps
    // its ITE and needs a variable.
    for (const auto& row : rows) {
        Formula* g = &f;
        g->set_root_term(row.atom);
        // Taken before the run: an unchanged count afterwards proves that folding declared no
        // fresh variable.
        const uint32_t symbols = f.get_symbol_table().get_symbol_count();
        IteRemover(g).remove_term_ite();
        if (row.want) {
            EXPECT_EQ(f.get_root_term(), row.want) << row.name << ": " << f.get_root_term()->to_str();
            EXPECT_EQ(f.get_symbol_table().get_symbol_count(), symbols) << row.name;
        } else {
            EXPECT_EQ(ite_vars(f.get_root_term()).size(), 1u) << row.name;
        }
    }
}

TEST(IteRemover, NestedItesOverTheSameCondition) {
    Vars d;
    Formula& f = d.f;
    Term* a = d.x;
    Term* b = d.y;
    Term* e = declare(f, "e", INT);
    Term* t = declare(f, "t", INT);
    Term* c = f.make_lt(d.x, d.y);
    Term* nc = f.make_not(c);
    // Inside the then-part c is known to hold, so ite(c, a, b) is a and ite(not c, a, b) is b; in
    // the else-part it is the other way round. A null want means that the very same node must come
    // back.
    const struct {
        const char* name;
        Term* in;
        Term* want;
    } rows[] = {
        {"then over c", f.make_ite(c, f.make_ite(c, a, b), e), f.make_ite(c, a, e)},
        {"then over not c", f.make_ite(c, f.make_ite(nc, a, b), e), f.make_ite(c, b, e)},
        {"else over not c", f.make_ite(c, t, f.make_ite(nc, a, b)), f.make_ite(c, t, a)},
        {"else over c", f.make_ite(c, t, f.make_ite(c, a, b)), f.make_ite(c, t, b)},
        {"unrelated condition", f.make_ite(c, t, f.make_ite(d.p, a, b)), nullptr},
    };
    for (const auto& row : rows) {
        IteRemover r(&f);
        Term* got = r.do_basic_simplifications(row.in);
        EXPECT_EQ(got, row.want ? row.want : row.in) << row.name << ": " << got->to_str();
    }
}

TEST(IteRemover, FoldedThenBranchIsNotReadAsAnIteOverTheCondition) {
    // ite(c, ite(c, z, w), z) with z = ite(!c, a, b): the rebuilt then-part
    // folds to z itself, whose then-branch is the value under !c.
    Vars d;
    Formula& f = d.f;
    Term* c = f.make_lt(d.x, d.y);
    Term* z = f.make_ite(f.make_not(c), d.x, d.y);
    Term* w = declare(f, "w", INT);
    Term* in = f.make_ite(c, f.make_ite(c, z, w), z);
    // With x = 0 and y = 1, c holds and the input has z's else-branch as its value, y = 1. Reading
    // z as an ITE over c would pick its then-branch, x = 0. The value 7 for w lies outside the
    // grid, so a result that wrongly returned w would show as well.
    Term* got = IteRemover(&f).do_trivial_ite_simplifications(in);
    for (int vx = 0; vx <= 2; ++vx)
        for (int vy = 0; vy <= 2; ++vy) {
            test::Assignment a;
            a.vars = {{d.x, vx}, {d.y, vy}, {w, 7}};
            EXPECT_EQ(test::eval(got, a), test::eval(in, a)) << got->to_str();
        }
}

TEST(IteRemover, SharedIteGetsOneVariable) {
    Vars d;
    Formula& f = d.f;
    Term* ite = f.make_ite(d.p, d.x, d.y);
    // Both atoms hold the same ITE node, so one definition has to serve both.
    f.set_root_term(f.make_or(f.make_lt(ite, d.n("0")), f.make_equal(ite, d.n("5"))));
    IteRemover(&f).remove_term_ite();
    EXPECT_EQ(ite_vars(f.get_root_term()).size(), 1u);
}

// Whether every leaf reached from t through the branches of term ITEs is a
// number or a Boolean constant: a plain walk, the reference for the
// remover's remembered verdicts.
bool leaves_are_constants(Term* t) {
    std::vector<Term*> todo{t};
    while (!todo.empty()) {
        Term* u = todo.back();
        todo.pop_back();
        // The condition, child 0, is left out on purpose of the verdict: just the two branches can
        // supply a value.
        if (u->is_term_ite()) {
            todo.push_back(u->get_child(1));
            todo.push_back(u->get_child(2));
        } else if (!u->is_number() && !u->is_boolean_constant()) {
            return false;
        }
    }
    return true;
}

// The constant-leaf test of the special case keeps its verdicts for the
// whole run. On random ITE DAGs over numbers and a variable, one remover
// converts the atoms of a sequence exactly when a plain walk finds only
// constants under both operands, and as a fresh remover converts that atom
// alone (a verdict left wrong by an earlier atom's walk would differ).
TEST(IteRemover, SpecialCaseVerdictsOutliveTheirAtom) {
    // The seed is fixed and mt19937 has a standardized sequence, so the same cases come up in each
    // run.
    std::mt19937 rng(5);
    int converted = 0, kept = 0;
    for (int round = 0; round < 60; ++round) {
        Vars d;
        Formula& f = d.f;
        std::vector<Term*> nodes = {d.n("1"), d.n("2"), d.n("3"), d.n("4")};
        for (int i = 0; i < 40; ++i) {
            // About one draw in twelve yields x, the others a node built earlier. Reusing nodes is
            // what makes this a DAG in which different atoms share subterms.
            auto pick = [&]() { return rng() % 12 == 0 ? d.x : nodes[rng() % nodes.size()]; };
            // Drawn in separate statements, because the order in which function arguments are
            // evaluated is not fixed and would change the formulas between compilers.
            Term* a = pick();
            Term* b = pick();
            nodes.push_back(f.make_ite(rng() % 2 ? d.p : d.q, a, b));
        }
        // This remover lives through the whole sequence of 25 atoms, so verdicts remembered for
        // one atom are used for the next.
        IteRemover shared(&f);
        for (int k = 0; k < 25; ++k) {
            Term* rhs = nodes[rng() % nodes.size()];
            Term* atom = f.make_leq(nodes[rng() % nodes.size()], rhs);
            if (atom->get_arity() != 2) continue;  // folded by the constructor
            const bool special =
                leaves_are_constants(atom->get_child(0)) && leaves_are_constants(atom->get_child(1));
            Term* got = shared.do_simplify_special_case(atom);
            // Getting the input pointer back means "not converted", which must agree with the
            // reference walk in both directions.
            EXPECT_EQ(got != atom, special) << "round " << round << ": " << atom->to_str();
            EXPECT_EQ(got, IteRemover(&f).do_simplify_special_case(atom)) << "round " << round;
            ++(special ? converted : kept);
        }
    }
    // At most 60 * 25 = 1500 atoms are tried. The two lower bounds make sure that both outcomes
    // really occurred, so the comparison cannot pass on one kind alone.
    EXPECT_GT(converted, 100);
    EXPECT_GT(kept, 100);
}

TEST(IteRemover, FormulaWithoutItesIsKept) {
    Vars d;
    Formula& f = d.f;
    Term* root = f.make_or(f.make_and(d.p, f.make_lt(d.x, d.y)), f.make_not(f.make_equal(d.x, d.n("2"))));
    f.set_root_term(root);
    IteRemover(&f).remove_term_ite();
    // Without anything to remove, the root must be the same node, not an equal rebuilt one.
    EXPECT_EQ(f.get_root_term(), root);
}

TEST(IteRemover, LogsOnlyWithARoot) {
    auto res = test::run_in_child([] {
        the_logger().verbosity = 1;
        Formula f;
        // This call has no root and must print nothing; the single expected line comes from the
        // second call, which logs although its formula has no ITE.
        IteRemover(&f).remove_term_ite();
        Term* x = declare(f, "x", INT);
        f.set_root_term(f.make_lt(x, f.make_number("1")));
        IteRemover(&f).remove_term_ite();
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Removing non-boolean ITEs...done\n");
}

// Random formulas with term-level ITEs over integer variables.
struct RandomIteFormula {
    Vars d;
    std::mt19937 rng;
    // Counts over the whole formula, not per operand; num stops making ITEs at three, which bounds
    // the fresh variables the later search has to try.
    int ites = 0;
    explicit RandomIteFormula(unsigned seed) : rng(seed) {}
    int pick(int n) { return static_cast<int>(rng() % n); }

    Term* cond(int depth) {
        Formula& f = d.f;
        // From depth 0 down, the two cases that call cond again are cut off. The comparison
        // remains possible: its operands are drawn with a depth below zero, where num returns a
        // leaf or x plus a number, so the recursion ends.
        switch (pick(depth > 0 ? 5 : 3)) {
            case 0: return d.p;
            case 1: return f.make_not(d.q);
            // Right operands are drawn first, one statement each.
            case 2: {
                Term* b = num(depth - 1);
                return f.make_lt(num(depth - 1), b);
            }
            case 3: {
                Term* b = cond(depth - 1);
                return f.make_and(cond(depth - 1), b);
            }
            default: {
                Term* rhs = num(depth - 1);
                Term* b = f.make_leq(num(depth - 1), rhs);
                return f.make_or(cond(depth - 1), b);
            }
        }
    }
    Term* num(int depth) {
        Formula& f = d.f;
        // Draws 4 and 5 both go to the default, so an ITE has a chance of two in six while depth
        // and the limit allow one.
        switch (pick(depth > 0 && ites < 3 ? 6 : 4)) {
            case 0: return d.x;
            case 1: return d.y;
            // Gives the numbers -1 to 2, the same range the exhaustive test uses for x.
            case 2: return f.make_number(std::to_string(pick(4) - 1));
            case 3: return f.make_plus(d.x, f.make_number(std::to_string(pick(3))));
            default: {
                // Incremented before the operands are drawn, so ITEs nested in them see the limit
                // already reduced.
                ++ites;
                Term* c = cond(depth - 1);
                Term* a = num(depth - 1);
                return f.make_ite(c, a, num(depth - 1));
            }
        }
    }
    Term* formula() {
        Formula& f = d.f;
        Term* a_rhs = num(3);
        Term* a = f.make_leq(num(3), a_rhs);
        Term* b_rhs = num(3);
        Term* b = f.make_equal(num(3), b_rhs);
        return pick(2) ? f.make_or(a, b) : f.make_and(a, f.make_not(b));
    }
};

// Values of all numeric sub-terms of t: every value an ITE variable can take.
std::vector<mpq_class> subterm_values(Term* t, const test::Assignment& a) {
    std::set<mpq_class> vals;
    std::set<Term*> seen;
    std::vector<Term*> stack{t};
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        // Shared nodes are evaluated and expanded once.
        if (!seen.insert(u).second) continue;
        // Boolean nodes add no value of their own, but their children are still visited, so
        // numbers inside conditions are collected too.
        const SimpleDataType s = u->get_output_type();
        if (s.is_integer() || s.is_real()) vals.insert(test::eval(u, a));
        for (unsigned i = 0; i < u->get_arity(); ++i) stack.push_back(u->get_child(i));
    }
    return {vals.begin(), vals.end()};
}

TEST(IteRemover, RemovalPreservesSatisfiabilityOnEveryPoint) {
    int with_vars = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        RandomIteFormula g(seed);
        Formula& f = g.d.f;
        Term* phi = g.formula();
        f.set_root_term(phi);
        IteRemover(&f).remove_term_ite();
        Term* out = f.get_root_term();
        if (!ite_vars(out).empty()) ++with_vars;
        // Four values for x, three for y and four bit pairs make 48 points per seed. The low bit
        // is p and the high bit q, so bits = 2 means p false and q true.
        for (int vx = -1; vx <= 2; ++vx)
            for (int vy = -1; vy <= 1; ++vy)
                for (int bits = 0; bits < 4; ++bits) {
                    test::Assignment a;
                    a.vars = {{g.d.x, vx}, {g.d.y, vy}, {g.d.p, bits & 1}, {g.d.q, bits >> 1}};
                    const bool want = test::holds(phi, a);
                    // The fresh variables range over the values of the
                    // original's numeric sub-terms: a definition forces one.
                    const std::vector<mpq_class> dom = subterm_values(phi, a);
                    // The fresh variables are not in the assignment; the new formula has to hold
                    // for some choice of them exactly where the original holds.
                    EXPECT_EQ(test::exists(out, a, dom), want)
                        << "seed " << seed << ": " << phi->to_str() << " -> " << out->to_str();
                }
    }
    // Guards against an empty success: more than 50 of the 150 seeds must leave a fresh variable
    // in the result.
    EXPECT_GT(with_vars, 50);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
