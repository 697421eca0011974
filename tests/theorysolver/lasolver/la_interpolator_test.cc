// The linear-arithmetic interpolator on hand-built proofs: partial sums of
// hypotheses, combinations and their terms, the sides of a conflict,
// strictness through ε, disequality roots, the coefficient-list mode, the
// splitting of a mixed disequality, ids taken from the mapper's counter,
// integral bounds, and deep or widely shared proofs.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "interp/mixed_term_splitter.h"
#include "preprocess/canonizer.h"
#include "support/arith_engine_kit.h"
#include "theorysolver/lasolver/la_interpolator.h"
#include "theorysolver/lasolver/la_solver_interface.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

// An engine, an "la" adapter for its mapper, a classifier with group 0 as
// A, and the interpolator over them. Atoms go to groups 0 (A), 1 (B) or
// both (2).
struct ItpKit : test::ArithEngineKit {
    std::unique_ptr<LaSolverInterface> la;
    interp::AtomClassifier c;
    std::unique_ptr<Interpolator> itp;
    std::vector<Lit> lits;

    ItpKit() {
        options.tsolver = {"la"};
        options.use_proof_logging = 1;
        start_engine();
        la.reset(new LaSolverInterface(*engine, false));
        la->set_proof_logging(true);
        c.solver = engine.get();
    }
    ~ItpKit() {
        itp.reset();
        delete c.splitter;
        c.splitter = nullptr;
    }
    Term* var(const std::string& name, bool integer = false) { return ArithEngineKit::var(name, integer); }
    // Registers the atom in its group(s); answers the constraint id of the
    // atom (or of its negation) and records the conflict literal.
    int hyp_id(Term* atom, int group, bool negated = false) {
        int v = -1;
        engine->add_atom(atom, &v);
        if (group == 2) {
            c.add_atom(v, 0);
            c.add_atom(v, 1);
        } else {
            c.add_atom(v, group);
        }
        lits.push_back(Lit(v, negated));
        return la->term_mapper.map_term(atom, negated);
    }
    LaHypRule* hyp(Term* atom, int group, int half = 0, bool negated = false) {
        return new LaHypRule(hyp_id(atom, group, negated), half);
    }
    Interpolator& interpolator(std::vector<int> a_groups = {0}) {
        c.set_A_groups(a_groups.begin(), a_groups.end());
        if (!itp) itp.reset(new Interpolator(la->solver, engine.get(), &la->term_mapper, &c));
        return *itp;
    }
    Term* interpolate(proof::InferenceRule* proof, std::vector<int> a_groups = {0}) {
        Term* r = interpolator(a_groups).get_interpolant(proof, lits);
        proof->unref();
        return r;
    }
    Term* canon(Term* atom) { return Canonizer(&f, true).canonize_atom(atom); }
    LaCombRule* comb(proof::InferenceRule* p1, proof::InferenceRule* p2, QNumber* c2 = nullptr) {
        return new LaCombRule(nullptr, p1, c2, p2, 0, 0, 0);
    }
};

std::string row_text(const Equation* e) { return e->to_str(true); }

// ---- partial sums and their terms ----------------------------------------------------------

TEST(LaInterpolatorRows, HypothesesReadAsUpperOrLowerSideWithStrictness) {
    // Relation, half, expected: whether the row is 0 <= 3 - (x - y) (upper)
    // or 0 <= (x - y) - 3 (lower), and whether ε appears.
    struct Case {
        Term::nodetype_t kind;
        bool negated;
        int half;
        bool upper;
        bool strict;
    };
    const Case cases[] = {
        {Term::TERM_LT, false, 0, true, true},  {Term::TERM_LEQ, false, 0, true, false},
        {Term::TERM_GEQ, false, 0, false, false}, {Term::TERM_GT, false, 0, false, true},
        {Term::TERM_EQUAL, false, -1, true, false}, {Term::TERM_EQUAL, false, 1, false, false},
        {Term::TERM_EQUAL, false, 0, false, false}, {Term::TERM_EQUAL, true, -1, true, true},
        {Term::TERM_EQUAL, true, 1, false, true},
    };
    for (const Case& k : cases) {
        ItpKit t;
        Term *x = t.var("x"), *y = t.var("y");
        Term* lhs = t.f.make_minus(x, y);
        Term* atom = k.kind == Term::TERM_LT    ? t.f.make_lt(lhs, t.num("3"))
                     : k.kind == Term::TERM_LEQ ? t.f.make_leq(lhs, t.num("3"))
                     : k.kind == Term::TERM_GEQ ? t.f.make_geq(lhs, t.num("3"))
                     : k.kind == Term::TERM_GT  ? t.f.make_gt(lhs, t.num("3"))
                                                : t.f.make_equal(lhs, t.num("3"));
        const int id = t.hyp_id(atom, 0, k.negated);
        Interpolator& itp = t.interpolator();
        std::unique_ptr<Equation> row(itp.get_as_rhs(id, k.half));
        const int vx = t.la->term_mapper.variable(x, true), vy = t.la->term_mapper.variable(y, true);
        const int s = k.upper ? -1 : 1;
        EXPECT_EQ(row->get_coefficient(vx), QNumber(s)) << atom << " half " << k.half;
        EXPECT_EQ(row->get_coefficient(vy), QNumber(-s)) << atom << " half " << k.half;
        EXPECT_EQ(row->get_constant(), QNumber(-3 * s)) << atom << " half " << k.half;
        EXPECT_EQ(row->get_coefficient(itp.get_epsilon_var()), QNumber(k.strict ? -1 : 0))
            << atom << " half " << k.half;
    }
}

TEST(LaInterpolatorRows, EqualityHalvesNegateEachOther) {
    ItpKit t;
    Term* x = t.var("x");
    const int id = t.hyp_id(t.f.make_equal(x, t.num("2")), 0);
    std::unique_ptr<Equation> up(t.interpolator().get_as_rhs(id, -1)), down(t.interpolator().get_as_rhs(id, 1));
    down->mult(QNumber(-1));
    EXPECT_EQ(row_text(up.get()), row_text(down.get()));
}

TEST(LaInterpolatorRows, CombinationsOfZeroAreFreshRows) {
    ItpKit t;
    Interpolator& itp = t.interpolator();
    std::unique_ptr<Equation> r(itp.get_comb(nullptr, itp.get_zero(), nullptr, itp.get_zero()));
    EXPECT_NE(r.get(), itp.get_zero());
    EXPECT_EQ(r->size(), 0);
    EXPECT_FALSE(r->has_constant());
}

TEST(LaInterpolatorRows, TermsOfSumsWithEpsilon) {
    ItpKit t;
    Interpolator& itp = t.interpolator();
    const int eps = itp.get_epsilon_var();
    Equation lone;
    lone.add_var(QNumber(-1), eps);
    EXPECT_EQ(itp.build_leq_term(&lone, true), t.f.make_false());
    lone.set_constant(QNumber(2));
    EXPECT_EQ(itp.build_leq_term(&lone, true), t.f.make_true());
    EXPECT_EQ(itp.build_leq_term(itp.get_zero(), true), t.f.make_true());
    EXPECT_EQ(itp.build_leq_term(itp.get_zero(), false), t.num("0"));
    Equation positive;
    positive.add_var(QNumber(1), eps);
    EXPECT_EQ(itp.build_leq_term(&positive, true), t.f.make_true());
}

// ---- conflicts -----------------------------------------------------------------------------

TEST(LaInterpolatorConflicts, OneSidedAndSplitBounds) {
    // x < 1 in group 0, x > 2 in group 1: A = {0} gives a strict bound
    // equivalent to x < 1, both groups false, none true.
    struct Case {
        std::vector<int> a;
        const char* expect;  // "false", "true" or "x<1"
    };
    for (const Case& k : {Case{{0}, "x<1"}, Case{{0, 1}, "false"}, Case{{}, "true"}}) {
        ItpKit t;
        Term* x = t.var("x");
        auto* h1 = t.hyp(t.f.make_lt(x, t.num("1")), 0);
        auto* h2 = t.hyp(t.f.make_gt(x, t.num("2")), 1);
        Term* r = t.interpolate(t.comb(h1, h2), k.a);
        const std::string e = k.expect;
        Term* want = e == "false" ? t.f.make_false()
                     : e == "true" ? t.f.make_true()
                                   : t.canon(t.f.make_lt(t.num("0"), t.f.make_minus(t.num("1"), x)));
        EXPECT_EQ(r, want) << e;
        if (e == "x<1") {
            EXPECT_EQ(r, t.canon(t.f.make_lt(x, t.num("1"))));
        }
    }
}

TEST(LaInterpolatorConflicts, TwoStrictAHypothesesStayStrict) {
    // A: x < y, y < z; B: z <= x. The interpolant is x < z (ε -2).
    ItpKit t;
    Term *x = t.var("x"), *y = t.var("y"), *z = t.var("z");
    auto* h1 = t.hyp(t.f.make_lt(x, y), 0);
    auto* h2 = t.hyp(t.f.make_lt(y, z), 0);
    auto* h3 = t.hyp(t.f.make_leq(z, x), 1);
    Term* r = t.interpolate(t.comb(t.comb(h1, h2), h3));
    EXPECT_EQ(r, t.canon(t.f.make_lt(x, z)));
}

TEST(LaInterpolatorConflicts, LiteralOfBothSidesCountsAsB) {
    ItpKit t;
    Term* x = t.var("x");
    auto* h1 = t.hyp(t.f.make_leq(x, t.num("0")), 2);
    auto* h2 = t.hyp(t.f.make_geq(x, t.num("1")), 1);
    EXPECT_EQ(t.interpolate(t.comb(h1, h2)), t.f.make_true());
}

TEST(LaInterpolatorConflicts, DisequalityRootOfNeitherSideIsADisjunction) {
    // x != y registered in no group (x A-local): the branches x < y and
    // x > y are refuted by A's x >= y... as a disjunction of two bounds.
    ItpKit t;
    Term *x = t.var("x"), *y = t.var("y"), *w = t.var("w");
    Term* ne = t.f.make_equal(x, y);
    int v = -1;
    t.engine->add_atom(ne, &v);
    t.lits.push_back(Lit(v, true));
    const int ne_id = t.la->term_mapper.map_term(ne, true);
    auto* a1 = t.hyp(t.f.make_equal(x, w), 0, -1);
    auto* a2 = t.hyp(t.f.make_equal(x, w), 0, 1);
    auto* b1 = t.hyp(t.f.make_equal(w, y), 1, 1);
    auto* b2 = t.hyp(t.f.make_equal(w, y), 1, -1);
    // x < y with x >= w... refuted: (x - y < 0) + (x - w >= 0)... built as
    // combinations whose sums cancel; the interpolant's shape is the point.
    auto* lt = t.comb(t.comb(new LaHypRule(ne_id, -1), a2), b1);
    auto* gt = t.comb(t.comb(new LaHypRule(ne_id, 1), a1), b2);
    Term* r = t.interpolate(new LaNeqRule(ne_id, lt, gt));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_kind(), Term::TERM_OR) << r;
}

TEST(LaInterpolatorConflicts, IntegralStrictBoundsAreReadAsTightened) {
    // Integer A = {x < 5, x > 4}: the simplex used x <= 4 and x >= 5.
    ItpKit t;
    Term* x = t.var("x", true);
    auto* h1 = t.hyp(t.f.make_lt(x, t.num("5")), 0);
    auto* h2 = t.hyp(t.f.make_gt(x, t.num("4")), 0);
    EXPECT_EQ(t.interpolate(t.comb(h1, h2)), t.f.make_false());
}

TEST(LaInterpolatorConflicts, EpsilonAndFakeIdsComeFromTheMapperCounter) {
    ItpKit t;
    Term *x = t.var("x"), *y = t.var("y");
    auto* h1 = t.hyp(t.f.make_lt(x, y), 0);
    auto* h2 = t.hyp(t.f.make_leq(y, x), 1);
    Term* first = t.interpolate(t.comb(h1, h2));
    const int eps = t.itp->get_epsilon_var();
    // A term mapped after the interpolator exists gets a fresh id.
    Term* z = t.var("z");
    auto* h3 = t.hyp(t.f.make_lt(z, x), 0);
    auto* h4 = t.hyp(t.f.make_leq(x, z), 1);
    EXPECT_NE(t.la->term_mapper.variable(z, true), eps);
    t.lits = {t.lits[2], t.lits[3]};
    Term* second = t.interpolate(t.comb(h3, h4));
    EXPECT_EQ(first, t.canon(t.f.make_lt(x, y)));
    EXPECT_EQ(second, t.canon(t.f.make_lt(z, x)));
}

// ---- coefficient-list mode -------------------------------------------------------------------

TEST(LaInterpolatorLists, ALocalVariableIsSummedAwaySharedRowsStayApart) {
    // A: x <= y, y <= z (y A-local); B: z < x. One atom x <= z.
    {
        ItpKit t;
        t.options.la_itp_mode = 1;
        Term *x = t.var("x"), *y = t.var("y"), *z = t.var("z");
        auto* h1 = t.hyp(t.f.make_leq(x, y), 0);
        auto* h2 = t.hyp(t.f.make_leq(y, z), 0);
        auto* h3 = t.hyp(t.f.make_lt(z, x), 1);
        EXPECT_EQ(t.interpolate(t.comb(t.comb(h1, h2), h3)), t.canon(t.f.make_leq(x, z)));
    }
    // The same A rows with y seen by B (a B literal over y): two atoms.
    {
        ItpKit t;
        t.options.la_itp_mode = 1;
        Term *x = t.var("x"), *y = t.var("y"), *z = t.var("z");
        auto* h1 = t.hyp(t.f.make_leq(x, y), 0);
        auto* h2 = t.hyp(t.f.make_leq(y, z), 0);
        auto* h3 = t.hyp(t.f.make_lt(z, x), 1);
        t.hyp_id(t.f.make_geq(y, t.num("0")), 1);
        Term* r = t.interpolate(t.comb(t.comb(h1, h2), h3));
        EXPECT_EQ(r, t.f.make_and(t.canon(t.f.make_leq(x, y)), t.canon(t.f.make_leq(y, z)))) << r;
    }
}

TEST(LaInterpolatorLists, SharedPremiseKeepsEachStepsWeight) {
    // A: x <= 0 used with weights 1 and 2 in the two branches of a sum; the
    // A-local x must cancel against 3 * (x >= 1)'s... of B: the result
    // holds no A-local variable.
    ItpKit t;
    t.options.la_itp_mode = 1;
    Term *x = t.var("x"), *a = t.var("a");
    auto* h1 = t.hyp(t.f.make_leq(t.f.make_plus(x, a), t.num("0")), 0);
    auto* h2 = t.hyp(t.f.make_geq(x, t.num("0")), 0);
    auto* h3 = t.hyp(t.f.make_geq(a, t.num("1")), 1);
    // (h1 + h2) + 2 * (h1 + h2) + 3 * h3: the two inner steps share h1, h2.
    auto* s1 = t.comb(h1, h2);
    auto* s2 = new LaCombRule(new QNumber(2), h1->ref(), new QNumber(2), h2->ref(), 0, 0, 0);
    Term* r = t.interpolate(t.comb(t.comb(s1, s2), h3, new QNumber(3)));
    EXPECT_EQ(r, t.canon(t.f.make_leq(a, t.num("0")))) << r;
}

// ---- splitting a mixed disequality ------------------------------------------------------------

// x != y split, x A-local, y B-local, refuted by A: x >= lo, x <= hi and B:
// y >= hi, y <= lo (one branch through x >= lo and y <= lo, the other
// through x <= hi and y >= hi). The common term comes from the branch that
// refutes "linear term < 0". With lo and hi one variable z, each side alone
// fixes its variable to z; with two, only both sides together do (lo <= x
// <= hi <= y <= lo), and each half needs the other side's hypotheses.
struct SplitCase {
    ItpKit t;
    Term *x, *y, *lo, *hi, *eq;
    Term* atoms[2] = {nullptr, nullptr};
    proof::InferenceRule* proofs[2] = {nullptr, nullptr};
    std::vector<Lit> lits[2];
    Term* common = nullptr;

    explicit SplitCase(bool one_bound) {
        t.c.splitter = new interp::MixedTermSplitter(&t.f, &t.c);
        x = t.var("x");
        y = t.var("y");
        lo = t.var("lo");
        hi = one_bound ? lo : t.var("hi");
        eq = t.f.make_equal(x, y);
        int v = -1;
        t.engine->add_atom(eq, &v);
        const int ne = t.la->term_mapper.map_term(eq, true);
        const int ax_ge = t.hyp_id(t.f.make_geq(x, lo), 0), ax_le = t.hyp_id(t.f.make_leq(x, hi), 0);
        const int by_ge = t.hyp_id(t.f.make_geq(y, hi), 1), by_le = t.hyp_id(t.f.make_leq(y, lo), 1);
        // The branch "linear term < 0" is x < y when x has coefficient 1.
        const bool x_first =
            t.la->term_mapper.linear_term(ne).get_coeff(t.la->term_mapper.variable(x, true)) > 0;
        auto less = [&](int half) {
            return t.comb(t.comb(new LaHypRule(ne, half), new LaHypRule(ax_ge, 0)), new LaHypRule(by_le, 0));
        };
        auto greater = [&](int half) {
            return t.comb(t.comb(new LaHypRule(ne, half), new LaHypRule(ax_le, 0)), new LaHypRule(by_ge, 0));
        };
        auto* root = x_first ? new LaNeqRule(ne, less(-1), greater(1)) : new LaNeqRule(ne, greater(-1), less(1));
        common = t.interpolator().split_mixed(eq, root, atoms, proofs, lits);
        root->unref();
    }
    ~SplitCase() {
        for (proof::InferenceRule* p : proofs)
            if (p != nullptr) p->unref();
    }
    // The interpolant of half k (A: group 0).
    Term* half_interpolant(int k) {
        if (!t.c.splitter->is_splitted(eq, nullptr, nullptr, nullptr, nullptr)) t.c.splitter->split_term(eq, common);
        return t.interpolator().get_interpolant(proofs[k], lits[k]);
    }
};

TEST(LaInterpolatorSplit, CommonTermFromTheLessBranch) {
    SplitCase k(true);
    ASSERT_NE(k.common, nullptr);
    EXPECT_EQ(k.common, k.t.f.make_times(k.t.num("1"), k.lo));
    EXPECT_EQ(k.atoms[0], k.t.f.make_equal(k.x, k.common));
    EXPECT_EQ(k.atoms[1], k.t.f.make_equal(k.y, k.common));
    // Each half's conflict: its own new atom and every hypothesis.
    Interpolator& itp = k.t.interpolator();
    const Lit fake_a = Lit(k.t.engine->atom_to_var(k.atoms[0])), fake_b = Lit(k.t.engine->atom_to_var(k.atoms[1]));
    std::set<Lit> all(k.t.lits.begin(), k.t.lits.end());
    all.erase(Lit(k.t.engine->atom_to_var(k.eq)));
    for (int h = 0; h < 2; h++) {
        std::set<Lit> expected = all;
        expected.insert(h == 0 ? fake_a : fake_b);
        EXPECT_EQ(std::set<Lit>(k.lits[h].begin(), k.lits[h].end()), expected) << h;
    }
    EXPECT_EQ(itp.to_lit(-2), fake_a);
    EXPECT_EQ(itp.to_lit(-4), fake_b);
    // x = z follows from A alone, y = z from B alone.
    EXPECT_EQ(k.half_interpolant(0), k.t.f.make_false());
    EXPECT_EQ(k.half_interpolant(1), k.t.f.make_true());
}

// With two bounds one branch gives lo, the other hi: x = t needs B's
// hypotheses besides A's, and y = t A's besides B's (halves made from one
// side each claimed A alone proves x = t).
TEST(LaInterpolatorSplit, HalvesHoldWhenTheBranchesGiveDifferentTerms) {
    SplitCase k(false);
    ASSERT_NE(k.common, nullptr);
    EXPECT_TRUE(k.common == k.t.f.make_times(k.t.num("1"), k.lo) || k.common == k.t.f.make_times(k.t.num("1"), k.hi))
        << k.common;
    // A half: A's lo <= x <= hi with x != t gives lo < hi, which B's
    // hi <= y <= lo refutes. B half: A's bounds give lo <= hi, which B's
    // y != t with hi <= y <= lo refutes.
    EXPECT_EQ(k.half_interpolant(0), k.t.canon(k.t.f.make_lt(k.lo, k.hi)));
    EXPECT_EQ(k.half_interpolant(1), k.t.canon(k.t.f.make_leq(k.lo, k.hi)));
}

TEST(LaInterpolatorSplit, ImplicationStepGivesNoSplit) {
    ItpKit t;
    t.c.splitter = new interp::MixedTermSplitter(&t.f, &t.c);
    Term *x = t.var("x"), *y = t.var("y");
    Term* eq = t.f.make_equal(x, y);
    int v = -1;
    t.engine->add_atom(eq, &v);
    const int ne = t.la->term_mapper.map_term(eq, true);
    const int a = t.hyp_id(t.f.make_leq(x, t.num("0")), 0);
    const int b = t.hyp_id(t.f.make_leq(y, t.num("0")), 1);
    auto* lt = t.comb(new LaHypRule(ne, -1), new LaCombImpRule(b, 0, new LaHypRule(a, 0)));
    auto* gt = t.comb(new LaHypRule(ne, 1), new LaHypRule(a, 0));
    auto* root = new LaNeqRule(ne, lt, gt);
    Term* atoms[2] = {nullptr, nullptr};
    proof::InferenceRule* proofs[2] = {nullptr, nullptr};
    std::vector<Lit> lits[2];
    EXPECT_EQ(t.interpolator().split_mixed(eq, root, atoms, proofs, lits), nullptr);
    EXPECT_EQ(proofs[0], nullptr);
    EXPECT_EQ(atoms[0], nullptr);
    root->unref();
}

// ---- deep and shared proofs ------------------------------------------------------------------

TEST(LaInterpolatorScale, LongChainAndExponentiallyManyPaths) {
    for (int mode : {0, 1}) {
        ItpKit t;
        t.options.la_itp_mode = mode;
        Term* x = t.var("x");
        auto* h1 = t.hyp(t.f.make_leq(x, t.num("0")), 0);
        auto* h2 = t.hyp(t.f.make_geq(x, t.num("1")), 1);
        // 10^5 steps, each adding 0 times h1.
        proof::InferenceRule* chain = h1->ref();
        for (int i = 0; i < 100000; i++) chain = t.comb(chain, h1->ref(), new QNumber(0));
        Term* r = t.interpolate(t.comb(chain, h2->ref()));
        EXPECT_EQ(r, t.canon(t.f.make_leq(x, t.num("0")))) << mode;
        // 64 levels of a step over the same premise twice: 2^64 paths.
        proof::InferenceRule* dag = h1;
        for (int i = 0; i < 64; i++) dag = t.comb(dag, dag->ref());
        r = t.interpolate(t.comb(dag, h2));
        EXPECT_EQ(r, t.canon(t.f.make_leq(x, t.num("0")))) << mode;
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
