/*
 * Checks the rewriting of arithmetic atoms into a normal form in both modes of the Canonizer. With
 * the flag on, order relations become <= or a negated <= and integer bounds may be rounded; with
 * it off, < can remain and fractional bounds stay. Expected terms are built in the same Formula as
 * the input, where equal structure means equal pointer, so results are compared by address. Fixed
 * examples come first; the random tests after them evaluate the original and the rewritten form at
 * sample points and require the same truth value.
 */
#include "preprocess/canonizer.h"

#include <gtest/gtest.h>

#include <random>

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
constexpr auto OBJ = SimpleDataType::TYPE_OBJECT;

// f must come first, since the other members are declared into it by their initializers, in the
// order written here.
struct Vars {
    Formula f;
    // Declared first, so id(x) < id(y) < id(z).
    Term *x = declare(f, "x", INT), *y = declare(f, "y", INT), *z = declare(f, "z", INT);
    Term *r = declare(f, "r", REAL), *s = declare(f, "s", REAL);
    Term* n(const char* t) { return f.make_number(t); }
    Term* times(const char* c, Term* t) { return f.make_times(n(c), t); }
};

TEST(Canonizer, ExamplesInBothModes) {
    Vars d;
    Formula& f = d.f;
    Term* ite = f.make_ite(f.make_lt(d.x, d.y), d.x, d.n("2"));
    Term* ite_atom = f.make_leq(f.make_plus(d.y, ite), d.n("4"));
    Term* three_lt_x = f.make_lt(d.n("3"), d.x);
    // Some rows traced: x + 1 <= x + 3 loses x and leaves 1 <= 3, which is true. 2x <= 7 becomes x
    // <= 7/2, and with the mode on the integer x allows rounding down to 3. Dividing -3x + 3y < 6
    // by -3 flips the relation to x - y > -2, written as the negation of x - y <= -2. -x <= 5/2
    // means x >= -5/2, whose smallest integer is -2. The real r and s get no rounding.
    const struct {
        const char* name;
        Term* atom;
        Term* on;   // leq normal form
        Term* off;  // without it
    } rows[] = {
        {"x + 1 <= x + 3", f.make_leq(f.make_plus(d.x, d.n("1")), f.make_plus(d.x, d.n("3"))),
         f.make_true(), f.make_true()},
        {"x + 3 = x + 1", f.make_equal(f.make_plus(d.x, d.n("3")), f.make_plus(d.x, d.n("1"))),
         f.make_false(), f.make_false()},
        {"2x <= 7", f.make_leq(d.times("2", d.x), d.n("7")), f.make_leq(d.x, d.n("3")),
         f.make_leq(d.x, d.n("7/2"))},
        {"-3x + 3y < 6", f.make_lt(f.make_plus(d.times("-3", d.x), d.times("3", d.y)), d.n("6")),
         f.make_not(f.make_leq(f.make_minus(d.x, d.y), d.n("-2"))), nullptr},
        {"x + 1 = y + 1", f.make_equal(f.make_plus(d.x, d.n("1")), f.make_plus(d.y, d.n("1"))),
         f.make_equal(d.x, d.y), f.make_equal(d.x, d.y)},
        {"x >= y", f.make_geq(d.x, d.y), f.make_leq(d.y, d.x), f.make_not(f.make_lt(d.x, d.y))},
        {"x > y", f.make_gt(d.x, d.y), f.make_not(f.make_leq(d.x, d.y)), f.make_not(f.make_leq(d.x, d.y))},
        {"x < y", f.make_lt(d.x, d.y), f.make_not(f.make_leq(d.y, d.x)), f.make_lt(d.x, d.y)},
        {"ite in a sum", ite_atom, ite_atom, ite_atom},
        {"3 < x", three_lt_x, f.make_not(f.make_leq(d.x, d.n("3"))), three_lt_x},
        {"3 > x", f.make_gt(d.n("3"), d.x), f.make_not(f.make_leq(d.n("3"), d.x)), f.make_lt(d.x, d.n("3"))},
        {"x >= 1/2", f.make_geq(d.x, d.n("1/2")), f.make_leq(d.n("1"), d.times("2", d.x)),
         f.make_not(f.make_lt(d.x, d.n("1/2")))},
        {"x <= 1/2", f.make_leq(d.x, d.n("1/2")), f.make_leq(d.x, d.n("0")), f.make_leq(d.x, d.n("1/2"))},
        {"-x <= 5/2", f.make_leq(f.make_negate(d.x), d.n("5/2")), f.make_leq(d.n("-2"), d.x), nullptr},
        {"r >= s + 1", f.make_geq(d.r, f.make_plus(d.s, d.n("1"))),
         f.make_leq(d.n("1"), f.make_minus(d.r, d.s)), f.make_not(f.make_lt(f.make_minus(d.r, d.s), d.n("1")))},
        {"2r + 3s = 1", f.make_equal(f.make_plus(d.times("2", d.r), d.times("3", d.s)), d.n("1")),
         f.make_equal(f.make_plus(d.times("2", d.r), d.times("3", d.s)), d.n("1")),
         f.make_equal(f.make_plus(d.times("2", d.r), d.times("3", d.s)), d.n("1"))},
    };
    for (const auto& row : rows) {
        // Both instances work on the one formula that also owns the expected terms; terms from
        // another Formula would never match by pointer.
        Canonizer on(&f, true), off(&f, false);
        Term* got_on = on.canonize_term(row.atom);
        EXPECT_EQ(got_on, row.on) << row.name << " (on): " << got_on->to_str();
        // A null entry leaves the result without the leq form unchecked for that row.
        if (row.off) {
            Term* got_off = off.canonize_term(row.atom);
            EXPECT_EQ(got_off, row.off) << row.name << " (off): " << got_off->to_str();
        }
    }
}

// An integer application equated with a fraction is false in both modes:
// kept, it would read f(x) = 1/2, an atom of EUF alone, which no solver
// holds to the integers. A real application, or an integer variable (an
// arithmetic solver reads x = 1/2), keeps its equality.
TEST(Canonizer, IntegerApplicationEqualToAFractionIsFalse) {
    Vars d;
    Formula& f = d.f;
    Term* fx = test::apply(f, test::declare_fun(f, "f", {INT, INT}), {d.x});
    Term* hr = test::apply(f, test::declare_fun(f, "h", {REAL, REAL}), {d.r});
    // The fraction may show only after solving for the application: 3 = -2 f(x) + 4 gives f(x) =
    // 1/2 and so false, while 2 f(x) = 4 gives the integer 2 and stays an equality.
    const struct {
        const char* name;
        Term* atom;
        bool is_false;
    } rows[] = {
        {"2 f(x) = 1", f.make_equal(d.times("2", fx), d.n("1")), true},
        {"f(x) = -1/2", f.make_equal(fx, d.n("-1/2")), true},
        {"3 = -2 f(x) + 4", f.make_equal(d.n("3"), f.make_plus(d.times("-2", fx), d.n("4"))), true},
        {"2 f(x) = 4", f.make_equal(d.times("2", fx), d.n("4")), false},
        {"2 h(r) = 1", f.make_equal(d.times("2", hr), d.n("1")), false},
        {"2 x = 1", f.make_equal(d.times("2", d.x), d.n("1")), false},
    };
    for (bool mode : {true, false})
        for (const auto& row : rows) {
            Term* got = Canonizer(&f, mode).canonize_term(row.atom);
            // Comparing the two truth values tests both directions: the first three rows must
            // become false and the others must not.
            EXPECT_EQ(got == f.make_false(), row.is_false) << row.name << (mode ? " (on): " : " (off): ")
                                                           << got->to_str();
        }
}

TEST(Canonizer, NonArithmeticAtomsComeBackUnchanged) {
    Vars d;
    Formula& f = d.f;
    DataType w8(SimpleDataType::TYPE_WORD, 8);
    f.declare_variable("w", w8);
    f.declare_variable("v", w8);
    Term* w = f.make_variable("w");
    Term* v = f.make_variable("v");
    std::vector<std::string> consts = {"o1", "o2"};
    f.declare_constants(consts);
    Term* o1 = f.make_variable("o1");
    Term* o2 = f.make_variable("o2");
    Symbol* g = test::declare_fun(f, "g", {INT, OBJ});
    Term* gx = test::apply(f, g, {d.x});
    Term* gy = test::apply(f, g, {d.y});
    Term* p = declare(f, "p", BOOL);

    const std::vector<Term*> atoms = {
        f.make_equal(w, v), f.make_word_ult(w, v), f.make_equal(gx, gy), f.make_equal(o1, o2),
        f.make_equal(gx, o1), f.make_not_equal(o1, o2),
    };
    for (bool mode : {true, false}) {
        Canonizer c(&f, mode);
        for (Term* a : atoms) {
            // A disequality may be built as a negated equality. The equality beneath it is the
            // atom to test, so the negation is removed first.
            Term* t = a->get_kind() == Term::TERM_NOT ? a->get_child(0) : a;
            // Word, object and function equalities have no linear form to rebuild, so the same
            // pointer must return in both modes.
            EXPECT_EQ(c.canonize_term(t), t) << t->to_str();
        }
        // Unary, ternary and leaf terms are not atoms for canonize_atom.
        EXPECT_EQ(c.canonize_atom(p), p);
        EXPECT_EQ(c.canonize_atom(f.make_not(p)), f.make_not(p));
        Term* ite = f.make_ite(p, d.x, d.y);
        EXPECT_EQ(c.canonize_atom(ite), ite);
        // A sum has two children like a relation, but it is a number and not a truth value, so it
        // passes through as well.
        EXPECT_EQ(c.canonize_atom(f.make_plus(d.x, d.y)), f.make_plus(d.x, d.y));
    }
}

TEST(Canonizer, SummandsWithoutALinearRuleAreKeptWhole) {
    Vars d;
    Formula& f = d.f;
    DataType arr(SimpleDataType::TYPE_ARRAY, 0);
    arr.add_type(INT, 0);
    arr.add_type(INT, 0);
    f.declare_variable("a", arr);
    Term* rd = f.make_array_read(f.make_variable("a"), d.x);
    Term* ex = f.make_exp(d.y, d.n("2"));
    for (bool mode : {true, false}) {
        Canonizer c(&f, mode);
        // read(a, x) cancels against itself; exp(y, 2) stays in the sum.
        Term* atom = f.make_leq(f.make_plus(f.make_plus(rd, d.x), ex), f.make_plus(rd, d.n("3")));
        // Once read(a, x) drops out on both sides, x + exp(y, 2) <= 3 is left. Each opaque summand
        // has to act as one unknown with its own coefficient for this to work.
        Term* got = c.canonize_term(atom);
        EXPECT_TRUE(test::collect(got, Term::TERM_ARRAY_READ).empty()) << got->to_str();
        EXPECT_EQ(test::collect(got, Term::TERM_EXP).size(), 1u) << got->to_str();
        // The coefficient of an opaque term is divided out as for a variable: 2 read(a, x) = 4
        // becomes read(a, x) = 2.
        Term* atom2 = f.make_equal(d.times("2", rd), d.n("4"));
        Term* got2 = c.canonize_term(atom2);
        EXPECT_EQ(got2, f.make_equal(rd, d.n("2"))) << got2->to_str();
    }
}

// t(0) = r - s, t(i+1) = (t(i) + t(i)) - (s - s): 2^n leaves over n nodes.
// The linear form is read once per node, so this comes back at once, equal
// to the canonized 1 <= 2^n r - 2^n s.
TEST(Canonizer, SharedSumsAreReadOncePerNode) {
    Vars d;
    // A walk that visits every path instead of every node would meet 2^90 leaves and never finish,
    // so a loss of sharing shows up as a hang here, not as a wrong result.
    Formula& f = d.f;
    const int n = 90;
    Term* t = f.make_minus(d.r, d.s);
    for (int i = 0; i < n; i++) t = f.make_minus(f.make_plus(t, t), f.make_minus(d.s, d.s));
    // t + 1 <= 2t reduces to 1 <= t, and t equals 2^90 r - 2^90 s.
    Term* atom = f.make_leq(f.make_plus(t, d.n("1")), f.make_times(d.n("2"), t));
    // 2^90 does not fit any built-in 64-bit integer, so the shift is done on an mpz_class.
    Term* two_n = f.make_number(mpq_class(mpz_class(1) << n));
    Term* flat = f.make_leq(d.n("1"), f.make_minus(f.make_times(two_n, d.r), f.make_times(two_n, d.s)));
    for (bool mode : {true, false}) {
        Canonizer c(&f, mode);
        Term* got = c.canonize_term(atom);
        // The flat atom is canonized too, because its expected shape differs between the modes;
        // comparing the two results avoids spelling out either one.
        EXPECT_EQ(got, c.canonize_term(flat)) << got->to_str();
    }
}

TEST(Canonizer, BatchPassRewritesEveryAtomOnce) {
    Vars d;
    Formula& f = d.f;
    Term* a1 = f.make_geq(d.x, d.y);
    Term* a2 = f.make_leq(d.times("2", d.x), d.n("7"));
    Term* p = declare(f, "p", BOOL);
    // One atom sits plainly in the formula and the other under a negation. The negation must stay
    // outside the rewritten atom, and the Boolean p must stay as it is.
    f.set_root_term(f.make_or(f.make_and(a1, p), f.make_not(a2)));
    Canonizer c(&f, true);
    c.canonize();
    Term* want = f.make_or(f.make_and(f.make_leq(d.y, d.x), p), f.make_not(f.make_leq(d.x, d.n("3"))));
    EXPECT_EQ(f.get_root_term(), want) << f.get_root_term()->to_str();

    // The root may itself be an atom, with no connective above it. With the mode off its bound
    // keeps the fraction 7/2.
    f.set_root_term(a2);
    Canonizer(&f, false).canonize();
    EXPECT_EQ(f.get_root_term(), f.make_leq(d.x, d.n("7/2")));
    // A root that is already a constant contains no atom, and the pass must leave it alone.
    for (Term* k : {f.make_true(), f.make_false()}) {
        f.set_root_term(k);
        Canonizer(&f, true).canonize();
        EXPECT_EQ(f.get_root_term(), k);
    }
}

TEST(Canonizer, SlackVariableAndInvertedKinds) {
    Vars d;
    // The new variable takes its type from the term it is made for, here the real r, and its name
    // starts with a prefix holding that term's id.
    Term* v = Canonizer(&d.f, true).make_new_var(d.r);
    EXPECT_EQ(v->get_kind(), Term::TERM_VARIABLE);
    EXPECT_TRUE(v->get_output_type().is_real());
    EXPECT_EQ(test::name_of(v).rfind("_$slack_var_" + std::to_string(d.r->get_id()), 0), 0u);
    using C = Canonizer;
    // Inverting here means swapping the sides, not negating: a < b is the same as b > a, so LT
    // maps to GT and not to GEQ. Equality and disequality are symmetric and map to themselves.
    EXPECT_EQ(C::invert_term_type(Term::TERM_LT), Term::TERM_GT);
    EXPECT_EQ(C::invert_term_type(Term::TERM_GEQ), Term::TERM_LEQ);
    EXPECT_EQ(C::invert_term_type(Term::TERM_EQUAL), Term::TERM_EQUAL);
    EXPECT_EQ(C::invert_term_type(Term::TERM_NOT_EQUAL), Term::TERM_NOT_EQUAL);
}

TEST(Canonizer, LogsTheBatchPass) {
    // Runs in a child process so that the verbosity change ends with it and its output can be
    // compared as a whole.
    auto res = test::run_in_child([] {
        the_logger().verbosity = 1;
        Vars d;
        d.f.set_root_term(d.f.make_geq(d.x, d.y));
        Canonizer(&d.f, true).canonize();
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Canonizing...done\n");
}

// Random linear atoms over x, y, z (integer) and r, s (real).
struct RandomAtoms {
    Vars d;
    std::mt19937 rng;
    explicit RandomAtoms(unsigned seed) : rng(seed) {}
    int pick(int n) { return static_cast<int>(rng() % n); }
    Term* number() {
        static const char* nums[] = {"0", "1", "2", "-1", "-3", "1/2", "-5/2", "7/3", "4"};
        // The argument must equal the number of entries in nums; a larger one would read past the
        // array.
        return d.f.make_number(nums[pick(9)]);
    }
    Term* var(bool ints_only) {
        // The three integer variables come first, so that drawing from the first 3 entries yields
        // only integers and drawing from all 5 mixes in the reals. Keep this order when adding
        // variables.
        Term* vs[] = {d.x, d.y, d.z, d.r, d.s};
        return vs[pick(ints_only ? 3 : 5)];
    }
    Term* sum(int depth, bool ints_only) {
        Formula& f = d.f;
        // At depth 0 only the first two cases can be drawn, both of them leaves, which ends the
        // recursion.
        switch (pick(depth > 0 ? 7 : 2)) {
            case 0: return var(ints_only);
            case 1: return pick(3) ? var(ints_only) : number();
            // Falls through on purpose, so a sum is twice as likely as a difference, a negation or
            // a product.
            case 2:
            // Right operands are drawn first, one statement each.
            case 3: {
                Term* b = sum(depth - 1, ints_only);
                return f.make_plus(sum(depth - 1, ints_only), b);
            }
            case 4: {
                Term* b = sum(depth - 1, ints_only);
                return f.make_minus(sum(depth - 1, ints_only), b);
            }
            case 5: return f.make_negate(sum(depth - 1, ints_only));
            default: {
                Term* b = sum(depth - 1, ints_only);
                // One factor is always a plain number, so the terms stay linear however deep they
                // nest. The other factor was drawn in the statement before, which fixes the order
                // of the draws.
                return f.make_times(number(), b);
            }
        }
    }
    Term* atom() {
        Formula& f = d.f;
        // About half of the atoms use integer variables alone, since a real variable in the sum
        // rules out rounding its bound.
        const bool ints_only = pick(2);
        Term* a = sum(pick(4), ints_only);
        Term* b = sum(pick(3), ints_only);
        switch (pick(7)) {
            case 0: return f.make_equal(a, b);
            case 1: return f.make_lt(a, b);
            case 2: return f.make_leq(a, b);
            case 3: return f.make_gt(a, b);
            case 4: return f.make_geq(a, b);
            case 5: return f.make_binary_operator(Term::TERM_NOT_EQUAL, a, b, BOOL, 0);
            default: return f.make_leq(a, number());
        }
    }
};

mpq_class random_rational(std::mt19937& rng) {
    const int den = 1 + static_cast<int>(rng() % 4);
    // The cast comes before the subtraction: on the unsigned generator output, 0 - 6 would wrap
    // around. Numerators run from -6 to 6 and denominators from 1 to 4.
    mpq_class q(static_cast<int>(rng() % 13) - 6, den);
    // GMP expects rationals in lowest terms, and its comparisons rely on it: -4/2 has to become -2
    // first.
    q.canonicalize();
    return q;
}

TEST(Canonizer, CanonizedAtomsAgreeWithTheOriginalOnRandomPoints) {
    int rewritten = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        RandomAtoms g(seed);
        Term* atom = g.atom();
        // Building an atom can already fold it to true or false, which leaves nothing to canonize.
        if (atom->is_boolean_constant()) continue;
        Term* t = atom->get_kind() == Term::TERM_NOT ? atom->get_child(0) : atom;
        Canonizer on(&g.d.f, true), off(&g.d.f, false);
        Term* c_on = on.canonize_term(t);
        Term* c_off = off.canonize_term(t);
        if (c_on != t) ++rewritten;
        // The points come from their own generator, so they do not depend on how many draws the
        // atom used up.
        std::mt19937 pts(seed * 7919u);
        for (int i = 0; i < 60; ++i) {
            // Integer points for the integer variables (mode on tightens
            // integer bounds); the form without tightening also holds on
            // rational points for every variable.
            test::Assignment ints, rats;
            for (Term* v : {g.d.x, g.d.y, g.d.z}) {
                ints.vars[v] = static_cast<int>(pts() % 11) - 5;
                rats.vars[v] = random_rational(pts);
            }
            // The real variables get the same value in both assignments; only the integer
            // variables differ between them.
            for (Term* v : {g.d.r, g.d.s}) ints.vars[v] = rats.vars[v] = random_rational(pts);
            const bool want_int = test::holds(t, ints);
            // The tightened form is compared at integer points only: x <= 1/2 becomes x <= 0, and
            // at x = 1/4 the two disagree.
            EXPECT_EQ(test::holds(c_on, ints), want_int) << t->to_str() << " -> " << c_on->to_str();
            EXPECT_EQ(test::holds(c_off, ints), want_int) << t->to_str() << " -> " << c_off->to_str();
            EXPECT_EQ(test::holds(c_off, rats), test::holds(t, rats)) << t->to_str() << " -> " << c_off->to_str();
        }
    }
    // Makes sure the comparison was not mostly between identical terms: more than 200 of the 400
    // seeds must give an atom that changed.
    EXPECT_GT(rewritten, 200);
}

TEST(Canonizer, IntegerTighteningOnEveryPointOfASmallRange) {
    // Bounds with fractional constants over one or two integer variables,
    // checked exhaustively where rounding matters.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        RandomAtoms g(seed);
        Formula& f = g.d.f;
        // Drawn in its own statement, so the coefficient of y always comes before that of x.
        Term* y_part = f.make_times(g.number(), g.d.y);
        Term* lhs = f.make_plus(f.make_times(g.number(), g.d.x), y_part);
        Term* atom = g.pick(2) ? f.make_leq(lhs, g.number()) : f.make_geq(lhs, g.number());
        if (atom->is_boolean_constant()) continue;
        Term* c = Canonizer(&f, true).canonize_term(atom);
        // All 169 integer pairs are tried, because an error in rounding shows only right at the
        // bound. For example, 1/2 x <= 7/3 means x <= 14/3, so 4 must satisfy the result and 5
        // must not.
        for (int vx = -6; vx <= 6; ++vx)
            for (int vy = -6; vy <= 6; ++vy) {
                test::Assignment a;
                a.vars = {{g.d.x, vx}, {g.d.y, vy}};
                EXPECT_EQ(test::holds(c, a), test::holds(atom, a)) << atom->to_str() << " -> " << c->to_str();
            }
    }
}

TEST(Canonizer, BatchPassKeepsRandomFormulasEquivalent) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        RandomAtoms g(seed);
        Formula& f = g.d.f;
        Term* a4 = g.atom();
        Term* right = f.make_and(g.atom(), a4);
        Term* a2 = f.make_not(g.atom());
        Term* phi = f.make_or(f.make_and(g.atom(), a2), right);
        for (bool mode : {true, false}) {
            // The pass overwrites the root, so the original formula is put back before each mode;
            // otherwise the second mode would start from the first one's result.
            f.set_root_term(phi);
            Canonizer(&f, mode).canonize();
            Term* out = f.get_root_term();
            // The same seed in both modes means that both are checked at the same 40 points.
            std::mt19937 pts(seed);
            for (int i = 0; i < 40; ++i) {
                test::Assignment a;
                // Integer variables get integer values here even for the mode that does not round,
                // since one loop serves both modes and the rounded form holds only at integers.
                for (Term* v : {g.d.x, g.d.y, g.d.z}) a.vars[v] = static_cast<int>(pts() % 9) - 4;
                for (Term* v : {g.d.r, g.d.s}) a.vars[v] = random_rational(pts);
                EXPECT_EQ(test::holds(out, a), test::holds(phi, a)) << phi->to_str() << " -> " << out->to_str();
            }
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
