/*
 * Checks the lemmas that static learning derives from the bounds and differences in a formula's
 * clauses. learn() is the common path: it loads atoms as unit clauses, runs a learner with three
 * switches and returns the appended clauses with the learner's counters. Results also depend on
 * what was built or split in the same formula earlier, so the order of statements matters in
 * several tests. Fixed cases pin exact clauses, where an implication has its negated premises
 * before the conclusion; the random test evaluates the clauses instead.
 */
#include "preprocess/static_learner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/logger.h"
#include "preprocess/ackermanizer.h"
#include "preprocess/equality_splitter.h"
#include "support/child_process.h"
#include "term_eval.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::declare;
using Clause = std::vector<Term*>;
constexpr auto INT = SimpleDataType::TYPE_INTEGER;
constexpr auto REAL = SimpleDataType::TYPE_REAL;

// x, y and z are created in f during member initialisation, so f must stay the first member.
struct Decls {
    Formula f;
    Term *x = declare(f, "x", INT), *y = declare(f, "y", INT), *z = declare(f, "z", INT);
    Term* n(const std::string& s) { return f.make_number(s); }
    Term* diff(Term* a, Term* b) { return f.make_minus(a, b); }
    Clause neg(Term* a) { return {f.make_not(a)}; }
};

// What one learner added.
struct Learnt {
    std::vector<Clause> clauses;
    // num_diseq counts clauses saying that two atoms exclude each other; the other two count
    // implications with one and with two premises.
    int num_diseq, num_bin_impl, num_tern_impl;
};

// Puts each atom in a unit clause, runs a learner with the given switches
// and answers what it added.
Learnt learn(Formula& f, const std::vector<Term*>& atoms, bool trans, bool ack, bool eqs) {
    // A reference, so clearing and filling act on the formula's own list and the lemmas show up in
    // it after add_lemmas().
    auto& clauses = f.get_clauses();
    clauses.clear();
    for (Term* a : atoms) clauses.push_back({a});
    f.end_orig_clauses();
    StaticLearner sl(&f, trans, ack, eqs);
    sl.add_lemmas();
    // Lemmas come after the units, so skipping atoms.size() entries leaves what was added.
    return {std::vector<Clause>(clauses.begin() + static_cast<long>(atoms.size()), clauses.end()), sl.num_diseq,
            sl.num_bin_impl, sl.num_tern_impl};
}

// Clauses are compared as vectors, so the order of the literals counts.
bool contains(const std::vector<Clause>& cs, const Clause& c) { return std::count(cs.begin(), cs.end(), c) > 0; }

TEST(StaticLearner, IncompatibleBoundsOnOneTerm) {
    Decls d;
    Formula& f = d.f;
    Term* x = d.x;
    // clash tells whether the two bounds leave no value for x. x <= 3 and x >= 3 meet at 3, so
    // nothing is learnt; making one of them strict empties the range. Rows with the constant on
    // the left check that 3 < x is read as a lower bound, and 1/2 against 1/3 that bounds are
    // compared as fractions.
    const struct {
        const char* name;
        Term* a;
        Term* b;
        bool clash;
    } rows[] = {
        {"x <= 3, x >= 5", f.make_leq(x, d.n("3")), f.make_geq(x, d.n("5")), true},
        {"x <= 3, x >= 3", f.make_leq(x, d.n("3")), f.make_geq(x, d.n("3")), false},
        {"x < 3, x >= 3", f.make_lt(x, d.n("3")), f.make_geq(x, d.n("3")), true},
        {"x = 1, x = 2", f.make_equal(x, d.n("1")), f.make_equal(x, d.n("2")), true},
        {"3 < x, x <= 3", f.make_lt(d.n("3"), x), f.make_leq(x, d.n("3")), true},
        {"x = 3, x >= 3", f.make_equal(x, d.n("3")), f.make_geq(x, d.n("3")), false},
        {"x = 3, 3 < x", f.make_equal(x, d.n("3")), f.make_lt(d.n("3"), x), true},
        {"x > 1/2, x <= 1/3", f.make_gt(x, d.n("1/2")), f.make_leq(x, d.n("1/3")), true},
        {"x <= 1, x <= 2", f.make_leq(x, d.n("1")), f.make_leq(x, d.n("2")), false},
        {"4 >= x, x > 4", f.make_geq(d.n("4"), x), f.make_gt(x, d.n("4")), true},
    };
    for (const auto& row : rows) {
        // Clashes between bounds are learnt even with the three switches off.
        const Learnt l = learn(f, {row.a, row.b}, false, false, false);
        const std::vector<Clause>& got = l.clauses;
        if (row.clash) {
            EXPECT_EQ(got, std::vector<Clause>({{f.make_not(row.a), f.make_not(row.b)}})) << row.name;
        } else {
            EXPECT_TRUE(got.empty()) << row.name;
        }
        EXPECT_EQ(l.num_diseq, row.clash ? 1 : 0) << row.name;
    }
}

TEST(StaticLearner, WordEqualitiesAreNotBounds) {
    // 0d8_5 and 0d8_261 (unreduced) are distinct constants of one value.
    Decls d;
    Formula& f = d.f;
    DataType w8(SimpleDataType::TYPE_WORD, 8);
    f.declare_variable("w", w8);
    Term* w = f.make_variable("w");
    Term* a = f.make_equal(w, f.make_word_constant("0d8_5"));
    Term* b = f.make_equal(w, f.make_word_constant("0d8_261"));
    ASSERT_NE(a, b);
    // 261 - 256 = 5, so both atoms can be true at once. Reading the constants as the plain numbers
    // 5 and 261 would give the false lemma that they exclude each other.
    EXPECT_TRUE(learn(f, {a, b}, true, true, true).clauses.empty());
}

TEST(StaticLearner, BinaryDifferenceLemmas) {
    Decls d;
    Formula& f = d.f;
    Term* a = f.make_leq(d.diff(d.x, d.y), d.n("2"));
    Term* b = f.make_leq(d.diff(d.x, d.y), d.n("5"));
    Term* e = f.make_equal(d.diff(d.x, d.y), d.n("2"));
    // x - y <= 2 implies x - y <= 5, so the smaller bound is the negated premise.
    EXPECT_EQ(learn(f, {a, b}, true, false, false).clauses, std::vector<Clause>({{f.make_not(a), b}}));
    // x - y = 2 implies x - y <= 2, yet this pair is expected to yield no clause.
    EXPECT_TRUE(learn(f, {a, e}, true, false, false).clauses.empty());
    // x < y is the edge x - y < 0, which implies x - y <= 1.
    Term* s = f.make_lt(d.x, d.y);                     // x - y < 0
    Term* t = f.make_leq(d.diff(d.x, d.y), d.n("1"));  // x - y <= 1
    // The atoms go in as t, s, but the clause follows the implication and puts the premise s
    // first.
    EXPECT_EQ(learn(f, {t, s}, true, false, false).clauses, std::vector<Clause>({{f.make_not(s), t}}));
}

TEST(StaticLearner, TernaryTransitivityLemmas) {
    Decls d;
    Formula& f = d.f;
    Term* a = f.make_leq(d.diff(d.x, d.y), d.n("1"));
    Term* b = f.make_leq(d.diff(d.y, d.z), d.n("2"));
    Term* c3 = f.make_leq(d.diff(d.x, d.z), d.n("3"));
    Term* c2 = f.make_leq(d.diff(d.x, d.z), d.n("2"));
    Term* s3 = f.make_lt(d.diff(d.x, d.z), d.n("3"));
    // 1 + 2 = 3, so a and b give x - z <= 3 and nothing tighter. At x = 3, y = 2, z = 0 both hold
    // with x - z = 3, which falsifies c2 and also the strict s3; the runs with those two must
    // learn nothing.
    const Clause lemma = {f.make_not(a), f.make_not(b), c3};
    const Learnt l = learn(f, {a, b, c3}, true, false, false);
    EXPECT_TRUE(contains(l.clauses, lemma));
    EXPECT_EQ(l.num_tern_impl, 1);
    EXPECT_TRUE(learn(f, {a, b, c2}, true, false, false).clauses.empty());
    EXPECT_TRUE(learn(f, {a, b, s3}, true, false, false).clauses.empty());
    // Without the first switch no transitivity lemma at all.
    EXPECT_TRUE(learn(f, {a, b, c3}, false, false, false).clauses.empty());

    Term* xy = f.make_equal(d.x, d.y);
    Term* yz = f.make_equal(d.y, d.z);
    Term* xz = f.make_equal(d.x, d.z);
    EXPECT_TRUE(contains(learn(f, {xy, yz, xz}, true, false, false).clauses, {f.make_not(xy), f.make_not(yz), xz}));
}

TEST(StaticLearner, ImpliedEqualitiesThatAreNotYetTerms) {
    Decls d;
    Formula& f = d.f;
    Term* xy = f.make_equal(d.x, d.y);
    Term* yz = f.make_equal(d.y, d.z);
    // x = z has not been built yet, so with the third switch off there is no conclusion to use.
    EXPECT_TRUE(learn(f, {xy, yz}, true, false, false).clauses.empty());
    const std::vector<Clause> got = learn(f, {xy, yz}, true, false, true).clauses;
    // From both ends of the chain.
    ASSERT_FALSE(got.empty());
    // Must stay below the two runs above: building x = z earlier would make it a term, and the
    // third switch would then learn nothing, as the last check shows.
    Term* xz = f.make_equal(d.x, d.z);
    for (const Clause& c : got) {
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[2], xz);
    }
    // The chain can be walked from x or from z, which decides the order of the two premises.
    EXPECT_TRUE(contains(got, {f.make_not(xy), f.make_not(yz), xz}) ||
                contains(got, {f.make_not(yz), f.make_not(xy), xz}));
    // Once x = z is a term, the third switch adds nothing more.
    EXPECT_TRUE(learn(f, {xy, yz}, true, false, true).clauses.empty());
}

TEST(StaticLearner, AckermannAndSplitAtomsAreNotDifferences) {
    Decls d;
    Formula& f = d.f;
    Symbol* g = test::declare_fun(f, "g", {INT, INT});
    Term* gx = test::apply(f, g, {d.x});
    Term* gy = test::apply(f, g, {d.y});
    // The comparison brings both applications under one root, so a single call gives variables for
    // g(x) and g(y), and the two lookups below can be dereferenced.
    f.set_root_term(f.make_lt(gx, gy));
    Ackermanizer ack(&f);
    ack.ackermanize_incr(f.get_root_term(), nullptr);
    Term* va = *ack.get_ack_map().find(gx);
    Term* vb = *ack.get_ack_map().find(gy);
    Term* a = f.make_leq(va, vb);
    Term* b = f.make_leq(d.diff(va, vb), d.n("3"));
    // va <= vb does imply va - vb <= 3. The pair is passed over because the second switch is off,
    // as the next check shows by turning it on.
    EXPECT_TRUE(learn(f, {a, b}, true, false, false).clauses.empty());
    EXPECT_EQ(learn(f, {a, b}, true, true, false).clauses, std::vector<Clause>({{f.make_not(a), b}}));

    Term* le = f.make_leq(d.x, d.y);
    Term* k = f.make_leq(d.diff(d.x, d.y), d.n("3"));
    // The baseline, to be taken before the split: x <= y implies x - y <= 3, so the pair yields
    // one lemma. After the split of x = y the same call yields none.
    EXPECT_EQ(learn(f, {le, k}, true, false, false).clauses.size(), 1u);
    Term *l1 = nullptr, *l2 = nullptr;
    // The splitter is a temporary, and learn() is given the same f and atoms as before, so what
    // changes the outcome is what the split left behind in f.
    EqualitySplitter(&f).split_equality(f.make_equal(d.x, d.y), l1, l2, nullptr, true);
    EXPECT_TRUE(learn(f, {le, k}, true, false, false).clauses.empty());
}

TEST(StaticLearner, OutputIsCapped) {
    Decls d;
    Formula& f = d.f;
    std::vector<Term*> eqs;
    // 450 values give 450 * 449 / 2 = 101025 clashing pairs, just above the limit of 100000.
    for (int i = 0; i < 450; ++i) eqs.push_back(f.make_equal(d.x, d.n(std::to_string(i))));
    Learnt l = learn(f, eqs, false, false, false);
    EXPECT_EQ(l.clauses.size(), 100000u);
    EXPECT_EQ(l.num_diseq, 100000);

    std::vector<Term*> bounds;
    // 300 bounds give 300 * 299 / 2 = 44850 pairs, and in each the smaller bound implies the
    // larger. The expected count is 20001, so this cap lets one lemma past 20000.
    for (int i = 0; i < 300; ++i) bounds.push_back(f.make_leq(d.diff(d.x, d.y), d.n(std::to_string(i))));
    l = learn(f, bounds, true, false, false);
    EXPECT_EQ(l.clauses.size(), 20001u);
    EXPECT_EQ(l.num_bin_impl, 20001);

    std::vector<Term*> tri;
    // Gives 50 * 50 * 50 = 125000 triples, and each is an implication: the first two bounds add up
    // to at most 49 + 49 = 98, below the smallest third bound of 100. That is enough to pass the
    // expected count of 100001.
    for (int i = 0; i < 50; ++i) {
        tri.push_back(f.make_leq(d.diff(d.x, d.y), d.n(std::to_string(i))));
        tri.push_back(f.make_leq(d.diff(d.y, d.z), d.n(std::to_string(i))));
        tri.push_back(f.make_leq(d.diff(d.x, d.z), d.n(std::to_string(100 + i))));
    }
    l = learn(f, tri, true, false, true);
    EXPECT_EQ(l.num_tern_impl, 100001);
}

TEST(StaticLearner, LogsItsCounts) {
    auto res = test::run_in_child([] {
        the_logger().verbosity = 1;
        Decls d;
        Formula& f = d.f;
        // No x is at most 3 and at least 5, hence one clash in the expected line and no
        // implications.
        learn(f, {f.make_leq(d.x, d.n("3")), f.make_geq(d.x, d.n("5"))}, false, false, false);
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Static learning...done (added 1 num diseq, 0 bin impl, 0 tern impl)\n");
}

// Random difference and bound atoms over x, y, z (integer) and r (real).
struct RandomAtoms {
    Decls d;
    // Created in d.f, so it must stay declared after d.
    Term* r = declare(d.f, "r", REAL);
    std::mt19937 rng;
    explicit RandomAtoms(unsigned seed) : rng(seed) {}
    int pick(int n) { return static_cast<int>(rng() % n); }
    Term* var() {
        Term* vs[] = {d.x, d.y, d.z, r};
        return vs[pick(4)];
    }
    Term* num() {
        static const char* ns[] = {"0", "1", "2", "-1", "-2", "3", "1/2", "-3/2"};
        return d.f.make_number(ns[pick(8)]);
    }
    Term* rel(Term* a, Term* b) {
        Formula& f = d.f;
        switch (pick(5)) {
            case 0: return f.make_equal(a, b);
            case 1: return f.make_lt(a, b);
            case 2: return f.make_leq(a, b);
            case 3: return f.make_gt(a, b);
            default: return f.make_geq(a, b);
        }
    }
    Term* atom() {
        Formula& f = d.f;
        // p and q are drawn in statements of their own and may be the same variable. In the calls
        // below at most one argument draws a number, so the evaluation order of arguments does not
        // affect what a seed produces.
        Term* p = var();
        Term* q = var();
        switch (pick(5)) {
            case 0: return rel(p, q);
            case 1: return pick(2) ? rel(p, num()) : rel(num(), p);
            case 2: return rel(f.make_minus(p, q), num());
            case 3: return rel(num(), f.make_minus(p, q));
            // p + c = q is the difference p - q = -c written without a minus.
            default: return f.make_equal(f.make_plus(p, num()), q);
        }
    }
};

TEST(StaticLearner, EveryLemmaIsValid) {
    int lemmas = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        RandomAtoms g(seed);
        Formula& f = g.d.f;
        std::vector<Term*> atoms;
        for (int i = 0; i < 14; ++i) {
            Term* a = g.atom();
            // Atoms that come out as a boolean constant are dropped, so a round may have fewer
            // than 14. pick(3) is zero about one time in three, and then the atom goes in negated.
            if (!a->is_boolean_constant()) atoms.push_back(g.pick(3) ? a : f.make_not(a));
        }
        const std::vector<Clause> got = learn(f, atoms, true, true, true).clauses;
        lemmas += static_cast<int>(got.size());
        // The distinct atoms of the lemmas, evaluated once per point.
        std::vector<Term*> lemma_atoms;
        for (const Clause& c : got)
            for (Term* l : c) {
                // Atoms are gathered from the lemmas and not from the input, because the third
                // switch can bring in equalities that the input lacks.
                Term* a = l->get_kind() == Term::TERM_NOT ? l->get_child(0) : l;
                if (std::find(lemma_atoms.begin(), lemma_atoms.end(), a) == lemma_atoms.end()) lemma_atoms.push_back(a);
            }
        // Returns false when some clause has no true literal at this point. ADD_FAILURE does not
        // end the test, so the loops below use the result to stop at the first bad point of a
        // seed.
        auto check = [&](const test::Assignment& a) {
            std::map<const Term*, bool> truth;
            for (Term* t : lemma_atoms) truth[t] = test::holds(t, a);
            for (const Clause& c : got) {
                bool sat = false;
                for (Term* l : c) sat = sat || (l->get_kind() == Term::TERM_NOT ? !truth[l->get_child(0)] : truth[l]);
                if (!sat) {
                    std::string text;
                    for (Term* l : c) text += l->to_str() + " | ";
                    ADD_FAILURE() << "invalid lemma " << text;
                    return false;
                }
            }
            return true;
        };
        // Exhaustively on a small integer range (r takes halves too) ...
        bool ok = true;
        // 7 * 7 * 7 * 13 = 4459 points; vr counts halves, so r runs from -3 to 3.
        for (int vx = -3; vx <= 3 && ok; ++vx)
            for (int vy = -3; vy <= 3 && ok; ++vy)
                for (int vz = -3; vz <= 3 && ok; ++vz)
                    for (int vr = -6; vr <= 6 && ok; ++vr) {
                        test::Assignment a;
                        a.vars = {{g.d.x, vx}, {g.d.y, vy}, {g.d.z, vz}, {g.r, mpq_class(vr, 2)}};
                        // GMP expects fractions in lowest terms: vr = 4 gives 4/2, which has to
                        // become 2/1 before it is used in arithmetic or comparisons.
                        a.vars[g.r].canonicalize();
                        ok = check(a);
                    }
        // ... and on random rational points.
        std::mt19937 pts(seed);
        for (int i = 0; i < 300 && ok; ++i) {
            test::Assignment a;
            // x, y and z are declared as integers but get fractions here too, with numerators from
            // -10 to 10 over denominators 1 to 6. A lemma that used integrality, say from x < 3 to
            // x <= 2, would fail at x = 5/2.
            for (Term* v : {g.d.x, g.d.y, g.d.z, g.r}) {
                const int den = 1 + static_cast<int>(pts() % 6);
                mpq_class q(static_cast<int>(pts() % 21) - 10, den);
                q.canonicalize();
                a.vars[v] = q;
            }
            ok = check(a);
        }
    }
    // Without a minimum the test would also pass if the learner added nothing.
    EXPECT_GT(lemmas, 200);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
