// The difference-logic interpolator on single lemmas over a real engine and
// the adapter's mapper: sums of A runs (wrap-around, several runs, the zero
// node), strictness over the rationals and the integers, equalities along
// either edge, implications through their re-derived conflict, cycle
// arrangement and its failures, and the failed answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "core/formula.h"
#include "core/logger.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "support/arith_engine_kit.h"
#include "theorysolver/dlsolver/dl_interpolator.h"
#include "theorysolver/dlsolver/dl_itp_test_util.h"
#include "theorysolver/dlsolver/dl_solver.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// A difference-logic adapter over an engine; literals are added with their
// group (0 is A, 1 is B).
struct DlItp : ArithEngineKit {
    std::unique_ptr<DlSolverInterface> dl;
    interp::AtomClassifier c;
    std::vector<Lit> lits;
    bool integer;

    explicit DlItp(bool integer) : integer(integer) {
        options.use_proof_logging = 1;
        start_engine();
        dl.reset(new DlSolverInterface(*engine));
        dl->set_fully_incremental();
        dl->set_proof_logging(true);
        c.solver = engine.get();
    }
    Term* var(const std::string& name) { return ArithEngineKit::var(name, integer); }
    Term* diff_le(Term* x, Term* y, int k) { return f.make_leq(f.make_minus(x, y), num(k)); }
    // Registers the atom, tells it, and answers the constraint id of the
    // literal (the atom or its negation) in group `group`.
    int add(Term* atom, int group, bool positive = true) {
        int v = -1;
        engine->add_atom(atom, &v);
        c.add_atom(v, group);
        dl->tell_atoms({atom});
        const Lit l = Lit(v, !positive);
        lits.push_back(l);
        return LinearTermMapper::lit_to_constraint(l);
    }
    int node(Term* x) { return x == nullptr ? dl->zero_var : dl->mapper.variable(x, true); }
    Term* interpolate(proof::InferenceRule* rule) {
        std::vector<int> a{0};
        c.set_A_groups(a.begin(), a.end());
        Term* r = dl->get_theory_interpolant(&c, rule, lits);
        rule->unref();
        return r;
    }
    // The cycle x0 -> x1 -> ... -> x0 with the given ids, listed from `first`.
    proof::InferenceRule* cycle(std::vector<std::pair<int, std::pair<Term*, Term*>>> edges) {
        auto* r = new DlCombRule();
        for (auto& e : edges) r->constraints.push_back({e.first, node(e.second.first), node(e.second.second)});
        return r;
    }
    // The linear form of an interpolant atom, oriented as sum <= k or sum < k.
    std::string form(Term* atom) { return linear_form_text(dl->mapper, atom); }
};

TEST(DlInterpolator, CyclesOfOneSideOnly) {
    for (int group : {0, 1}) {
        DlItp k(true);
        Term *x = k.var("x"), *y = k.var("y");
        const int a = k.add(k.diff_le(x, y, 1), group);
        const int b = k.add(k.diff_le(y, x, -2), group);
        Term* r = k.interpolate(k.cycle({{a, {x, y}}, {b, {y, x}}}));
        EXPECT_EQ(r, group == 0 ? k.f.make_false() : k.f.make_true());
    }
}

TEST(DlInterpolator, OneARunOfAThreeEdgeCycle) {
    DlItp k(true);
    Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
    const int a = k.add(k.diff_le(x, y, 2), 0);
    const int b1 = k.add(k.diff_le(y, z, -1), 1);
    const int b2 = k.add(k.diff_le(z, x, -2), 1);
    Term* r = k.interpolate(k.cycle({{b1, {y, z}}, {a, {x, y}}, {b2, {z, x}}}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k.form(r), "1*x -1*y <= 2");
}

TEST(DlInterpolator, RunWrappingPastTheEndIsOneSum) {
    // [A1, B1, A2, A3] around w -> x -> y -> z -> w: the run A2, A3, A1.
    DlItp k(false);
    Term *w = k.var("w"), *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
    const int a1 = k.add(k.diff_le(w, x, 1), 0);
    const int b1 = k.add(k.diff_le(x, y, -5), 1);
    const int a2 = k.add(k.diff_le(y, z, 1), 0);
    const int a3 = k.add(k.diff_le(z, w, 1), 0);
    auto* rule = new DlCombRule();
    rule->constraints = {{a1, k.node(w), k.node(x)}, {b1, k.node(x), k.node(y)},
                         {a2, k.node(y), k.node(z)}, {a3, k.node(z), k.node(w)}};
    Term* r = k.interpolate(rule);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k.form(r), "-1*x 1*y <= 3");
}

TEST(DlInterpolator, TwoRunsAreConjoined) {
    DlItp k(true);
    Term *x = k.var("x"), *y = k.var("y"), *u = k.var("u"), *v = k.var("v");
    const int a1 = k.add(k.diff_le(x, y, 1), 0);
    const int b1 = k.add(k.diff_le(y, u, 1), 1);
    const int a2 = k.add(k.diff_le(u, v, 1), 0);
    const int b2 = k.add(k.diff_le(v, x, -4), 1);
    Term* r = k.interpolate(k.cycle({{a1, {x, y}}, {b1, {y, u}}, {a2, {u, v}}, {b2, {v, x}}}));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->get_kind(), Term::TERM_AND);
    std::set<std::string> parts{k.form(r->get_child(0)), k.form(r->get_child(1))};
    EXPECT_EQ(parts, (std::set<std::string>{"1*x -1*y <= 1", "1*u -1*v <= 1"}));
}

TEST(DlInterpolator, StrictMembersOverRationalsAndIntegers) {
    struct Case {
        bool integer;
        int back;  // bound of the B edge z - x
        const char* itp;
    };
    const Case cases[] = {
        {false, -4, "1*x -1*z < 4"},  // 3 + 1, strict
        {true, -3, "1*x -1*z <= 2"},  // (3 - 1) + (1 - 1)
    };
    for (const Case& cs : cases) {
        DlItp k(cs.integer);
        Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
        const int a1 = k.add(k.f.make_lt(k.f.make_minus(x, y), k.num(3)), 0);
        const int a2 = k.add(k.f.make_lt(k.f.make_minus(y, z), k.num(1)), 0);
        const int b = k.add(k.diff_le(z, x, cs.back), 1);
        Term* r = k.interpolate(k.cycle({{a1, {x, y}}, {a2, {y, z}}, {b, {z, x}}}));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(k.form(r), cs.itp) << (cs.integer ? "integers" : "rationals");
    }
}

TEST(DlInterpolator, EqualityAlongEitherEdge) {
    for (bool forward : {true, false}) {
        DlItp k(true);
        Term *x = k.var("x"), *y = k.var("y");
        const int a = k.add(k.f.make_equal(k.f.make_minus(x, y), k.num(2)), 0);
        // B closes the cycle against the edge x -> y (x - y <= 2) or y -> x (y - x <= -2).
        const int b = forward ? k.add(k.diff_le(y, x, -3), 1) : k.add(k.diff_le(x, y, 1), 1);
        Term* r = forward ? k.interpolate(k.cycle({{a, {x, y}}, {b, {y, x}}}))
                          : k.interpolate(k.cycle({{a, {y, x}}, {b, {x, y}}}));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(k.form(r), forward ? "1*x -1*y <= 2" : "-1*x 1*y <= -2");
    }
}

TEST(DlInterpolator, RunThroughTheZeroNode) {
    // y - x <= 1 and x <= 3 (edges y -> x -> zero) sum to y <= 4.
    DlItp k(true);
    Term *x = k.var("x"), *y = k.var("y");
    const int a1 = k.add(k.diff_le(y, x, 1), 0);
    const int a2 = k.add(k.f.make_leq(x, k.num(3)), 0);
    const int b = k.add(k.f.make_geq(y, k.num(5)), 1);
    Term* r = k.interpolate(k.cycle({{a1, {y, x}}, {a2, {x, nullptr}}, {b, {nullptr, y}}}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k.form(r), "1*y <= 4");
}

TEST(DlInterpolator, AnyOrderOfASimpleCycleClosesWithoutDiagnostics) {
    DlItp k(true);
    Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z"), *w = k.var("w");
    const int e1 = k.add(k.diff_le(x, y, 1), 0);
    const int e2 = k.add(k.diff_le(y, z, 1), 1);
    const int e3 = k.add(k.diff_le(z, w, 1), 0);
    const int e4 = k.add(k.diff_le(w, x, -4), 1);
    k.c.set_A_groups(std::vector<unsigned>{0});
    dl::Interpolator itp(nullptr, k.engine.get(), &k.dl->mapper, &k.c, true);
    std::vector<DlProofConstraint> edges = {{e1, k.node(x), k.node(y)}, {e2, k.node(y), k.node(z)},
                                            {e3, k.node(z), k.node(w)}, {e4, k.node(w), k.node(x)}};
    std::sort(edges.begin(), edges.end(), [](auto& a, auto& b) { return a.id < b.id; });
    testing::internal::CaptureStdout();
    do {
        std::vector<DlProofConstraint> list = edges;
        std::vector<DlProofConstraint> c = itp.arrange_as_cycle(list);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_TRUE(list.empty());
        for (size_t i = 0; i < c.size(); i++) EXPECT_EQ(c[i].to, c[(i + 1) % c.size()].from);
    } while (std::next_permutation(edges.begin(), edges.end(), [](auto& a, auto& b) { return a.id < b.id; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DlInterpolator, ArrangementFailuresAreReported) {
    DlItp k(true);
    Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
    const int e1 = k.add(k.diff_le(x, y, 1), 0);
    const int e2 = k.add(k.diff_le(y, z, 1), 1);
    const int e3 = k.add(k.diff_le(x, z, -5), 0);
    dl::Interpolator itp(nullptr, k.engine.get(), &k.dl->mapper, &k.c, true);
    // The reports go to the log at level 2: nothing at a library caller's
    // verbosity.
    Logger& log = the_logger();
    for (int verbosity : {0, 2}) {
        log.verbosity = verbosity;
        // No two edges share a start and no cycle: "NOT FOUND! ".
        std::vector<DlProofConstraint> open = {{e1, k.node(x), k.node(y)}, {e2, k.node(y), k.node(z)}};
        testing::internal::CaptureStdout();
        EXPECT_TRUE(itp.arrange_as_cycle(open).empty());
        const std::string not_found = testing::internal::GetCapturedStdout();
        // Two edges from x, but no walk closes: "ERROR 2! ".
        std::vector<DlProofConstraint> fork = {{e1, k.node(x), k.node(y)}, {e3, k.node(x), k.node(z)},
                                               {e2, k.node(y), k.node(z)}};
        testing::internal::CaptureStdout();
        EXPECT_TRUE(itp.arrange_as_cycle(fork).empty());
        const std::string text = testing::internal::GetCapturedStdout();
        if (verbosity == 0) {
            EXPECT_EQ(not_found, "");
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(not_found.rfind("NOT FOUND! \nret: ", 0), 0u) << not_found;
        EXPECT_EQ(text.rfind("ERROR 2! ret: ", 0), 0u) << text;
        EXPECT_NE(text.find("new_ret_old: "), std::string::npos);
    }
    log.verbosity = 0;
}

TEST(DlInterpolator, ImplicationThroughItsConflictLeavesTheSolversAlone) {
    DlItp k(true);
    Term *x = k.var("x"), *y = k.var("y"), *z = k.var("z");
    // x - y <= 1 (A), y - z <= 1 (B) imply x - z <= 2, whose negation is B.
    const int a = k.add(k.diff_le(x, y, 1), 0);
    const int b = k.add(k.diff_le(y, z, 1), 1);
    Term* implied = k.diff_le(x, z, 2);
    const int neg = k.add(implied, 1, false);
    const int imp_id = neg % 2 == 1 ? neg + 1 : neg - 1;
    // The adapter's solver holds a, b and one more constraint.
    const int other = k.add(k.diff_le(z, y, 7), 1);
    for (int id : {a, b, other}) k.dl->dl_solver->push_constraint(id);
    ASSERT_TRUE(k.dl->dl_solver->is_satisfiable());
    auto* rule = new DlCombImpRule(imp_id, k.node(x), k.node(z));
    rule->add_implicant(a, k.node(x), k.node(y));
    rule->add_implicant(b, k.node(y), k.node(z));
    Term* r = k.interpolate(rule);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k.form(r), "1*x -1*y <= 1");
    EXPECT_EQ(k.dl->dl_solver->get_num_constraints_on_stack(), 3);
    EXPECT_EQ(k.dl->itp_solver->get_num_constraints_on_stack(), 0);
    EXPECT_TRUE(k.dl->dl_solver->is_satisfiable());
}

TEST(DlInterpolator, WhatCannotBeBuiltIsNull) {
    DlItp k(false);
    Term *x = k.var("x"), *y = k.var("y");
    const int a = k.add(k.diff_le(x, y, 0), 0);
    const int b = k.add(k.diff_le(y, x, -1), 1);
    const int neq = k.add(k.f.make_equal(x, y), 0, false);
    // No rule, a rule of another class, an empty cycle.
    std::vector<int> groups{0};
    k.c.set_A_groups(groups.begin(), groups.end());
    EXPECT_EQ(k.dl->get_theory_interpolant(&k.c, nullptr, k.lits), nullptr);
    EXPECT_EQ(k.interpolate(new DlHypRule(a)), nullptr);
    EXPECT_EQ(k.interpolate(new DlCombRule()), nullptr);
    // A disequality's edge in the cycle.
    EXPECT_EQ(k.interpolate(k.cycle({{neq, {x, y}}, {b, {y, x}}})), nullptr);
    // An implication the solver cannot re-derive (no conflict).
    auto* rule = new DlCombImpRule(b, k.node(y), k.node(x));
    rule->add_implicant(a, k.node(x), k.node(y));
    EXPECT_EQ(k.interpolate(rule), nullptr);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
