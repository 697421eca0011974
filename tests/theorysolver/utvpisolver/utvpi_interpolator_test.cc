// The UTVPI interpolator on single lemmas over a real engine and the
// adapter's mapper: equations of doubled edges, odd nodes, wrapped
// conflicts and implications, every way of a parity conflict, and the
// failed answers.
#include <gtest/gtest.h>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "interp/atom_classifier.h"
#include "support/arith_engine_kit.h"
#include "theorysolver/dlsolver/dl_itp_test_util.h"
#include "theorysolver/utvpisolver/utvpi_interpolator.h"
#include "theorysolver/utvpisolver/utvpi_proof_rules.h"
#include "theorysolver/utvpisolver/utvpi_solver.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

struct UtvpiItp : ArithEngineKit {
    std::unique_ptr<UtvpiSolverInterface> ut;
    interp::AtomClassifier c;
    std::vector<Lit> lits;
    Term *x, *y, *z;

    explicit UtvpiItp(bool integer) {
        options.use_proof_logging = 1;
        x = var("x", integer);
        y = var("y", integer);
        z = var("z", integer);
        start_engine();
        ut.reset(new UtvpiSolverInterface(*engine));
        ut->set_proof_logging(true);
        c.solver = engine.get();
    }
    Term* le(Term* lhs, int k) { return f.make_leq(lhs, num(k)); }
    Term* neg(Term* t) { return f.make_negate(t); }
    // Registers and tells the atom; answers the UTVPI constraint id of the
    // literal in `group` (0 is A, 1 is B).
    int add(Term* atom, int group, bool positive = true) {
        int v = -1;
        engine->add_atom(atom, &v);
        c.add_atom(v, group);
        ut->tell_atoms({atom});
        const Lit l = Lit(v, !positive);
        lits.push_back(l);
        return LinearTermMapper::lit_to_constraint(l);
    }
    int plus(Term* t) { return 2 * ut->mapper.variable(t, true); }
    int minus(Term* t) { return plus(t) + 1; }
    Term* interpolate(proof::InferenceRule* rule) {
        c.set_A_groups(std::vector<unsigned>{0});
        Term* r = ut->get_theory_interpolant(&c, rule, lits);
        rule->unref();
        return r;
    }
    utvpi::Interpolator& itp() { return *ut->interpolator; }
    // The linear form of an atom, oriented as sum <= k or sum < k.
    std::string form(Term* atom) { return linear_form_text(ut->mapper, atom); }
};

TEST(UtvpiInterpolator, EquationsOfBothEdgesAndOddNodes) {
    UtvpiItp k(true);
    const int c = k.add(k.le(k.f.make_minus(k.x, k.y), 3), 0);
    const int u = k.add(k.le(k.x, 3), 1);
    k.interpolate(new utvpi::UtvpiDlConflictRule(new DlCombRule()));  // makes the interpolator
    utvpi::Interpolator& itp = k.itp();
    const dl::Equation e1 = itp.get_as_rhs(2 * c, k.plus(k.x), k.plus(k.y));
    EXPECT_EQ(std::make_pair(e1.neg, e1.pos), std::make_pair(k.plus(k.y), k.plus(k.x)));
    EXPECT_EQ(e1.bound, 3);
    const dl::Equation e2 = itp.get_as_rhs(2 * c + 1, k.minus(k.y), k.minus(k.x));
    EXPECT_EQ(std::make_pair(e2.neg, e2.pos), std::make_pair(k.minus(k.x), k.minus(k.y)));
    EXPECT_EQ(e2.bound, 3);
    // x <= 3 is the edge +x -> -x of weight 6, as in the graph.
    const dl::Equation e3 = itp.get_as_rhs(2 * u, k.plus(k.x), k.minus(k.x));
    EXPECT_EQ(std::make_pair(e3.neg, e3.pos), std::make_pair(k.minus(k.x), k.plus(k.x)));
    EXPECT_EQ(e3.bound, 6);
    EXPECT_EQ(itp.to_var(k.minus(k.x)), k.f.make_negate(k.x));
    EXPECT_EQ(itp.to_var(k.plus(k.x)), k.x);
    EXPECT_TRUE(itp.is_local(-1));
    EXPECT_EQ(itp.to_lit(-1), lit_Undef);
    EXPECT_EQ(itp.to_constraint(lit_Undef), -1);
}

// Pushes the constraints on the adapter's solver and interpolates its conflict.
Term* conflict_interpolant(UtvpiItp& k, const std::vector<int>& ids) {
    for (int id : ids) k.ut->solver->push_constraint(id);
    EXPECT_FALSE(k.ut->solver->is_satisfiable());
    proof::InferenceRule* p = k.ut->solver->get_conflict_proof();
    p->ref();
    Term* r = k.interpolate(p);
    for (size_t i = 0; i < ids.size(); i++) k.ut->solver->pop_constraint();
    return r;
}

TEST(UtvpiInterpolator, WrappedConflictsOverSumsAndBounds) {
    struct Case {
        bool integer;
        const char* itp;
    };
    for (const Case& cs : {Case{true, "1*x 1*y <= 1"}, Case{false, "1*x 1*y <= 1"}}) {
        UtvpiItp k(cs.integer);
        // A: x + y <= 1 (two odd-node edges); B: x >= 1, y >= 1.
        const int a = k.add(k.le(k.f.make_plus(k.x, k.y), 1), 0);
        const int b1 = k.add(k.f.make_geq(k.x, k.num(1)), 1);
        const int b2 = k.add(k.f.make_geq(k.y, k.num(1)), 1);
        Term* r = conflict_interpolant(k, {a, b1, b2});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(k.form(r), cs.itp);
    }
    // The unary A bound keeps its graph weight: x <= 3 against x >= 5.
    UtvpiItp k(true);
    const int a = k.add(k.le(k.x, 3), 0);
    const int b = k.add(k.f.make_geq(k.x, k.num(5)), 1);
    Term* r = conflict_interpolant(k, {a, b});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k.form(r), "1*x <= 3");
}

TEST(UtvpiInterpolator, ImplicationPushesWhatIsMissingOnItsOwnSolver) {
    UtvpiItp k(true);
    // x + y <= 1 (A) and -y - z <= 1 (B) imply x - z <= 2; its negation is B.
    const int a = k.add(k.le(k.f.make_plus(k.x, k.y), 1), 0);
    const int b = k.add(k.le(k.f.make_minus(k.neg(k.y), k.z), 1), 1);
    const int not_implied = k.add(k.le(k.f.make_minus(k.x, k.z), 2), 1, false);
    const int implied = not_implied % 2 == 0 ? not_implied - 1 : not_implied + 1;
    k.ut->solver->push_constraint(a);
    // The implication's edges: +x -> -y (a), -y -> +z (b); implied +x -> +z.
    auto* imp = new DlCombImpRule(2 * implied, k.plus(k.x), k.plus(k.z));
    imp->add_implicant(2 * a, k.plus(k.x), k.minus(k.y));
    imp->add_implicant(2 * b, k.minus(k.y), k.plus(k.z));
    Term* r = k.interpolate(new utvpi::UtvpiDlImplicationRule(imp));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(k.form(r), "1*x 1*y <= 1");
    EXPECT_EQ(k.ut->solver->get_num_constraints_on_stack(), 2);  // a's two edges
    EXPECT_EQ(k.ut->itp_solver->get_num_constraints_on_stack(), 0);
}

// The parity conflict over the integers of
//   c1: x - y <= 0 (+x -> +y), c2: x + y <= 1 (+y -> -x),
//   c3: -x - z <= -1 (-x -> +z), c4: z - x <= 0 (+z -> +x),
// first path [c1, c2] of weight 1 from +x to -x, second [c3, c4] back.
struct Parity {
    UtvpiItp k{true};
    int c[4];

    explicit Parity(const int groups[4]) {
        c[0] = k.add(k.le(k.f.make_minus(k.x, k.y), 0), groups[0]);
        c[1] = k.add(k.le(k.f.make_plus(k.x, k.y), 1), groups[1]);
        c[2] = k.add(k.le(k.f.make_minus(k.neg(k.x), k.z), -1), groups[2]);
        c[3] = k.add(k.le(k.f.make_minus(k.z, k.x), 0), groups[3]);
    }
    Term* interpolate() {
        auto* z = new utvpi::UtvpiZeroLengthCycleRule(k.plus(k.x), k.minus(k.x));
        z->constraints = {{2 * c[0], k.plus(k.x), k.plus(k.y)},
                          {2 * c[1] + 1, k.plus(k.y), k.minus(k.x)},
                          {2 * c[2], k.minus(k.x), k.plus(k.z)},
                          {2 * c[3], k.plus(k.z), k.plus(k.x)}};
        return k.interpolate(z);
    }
};

TEST(UtvpiInterpolator, ParityConflictBranches) {
    struct Case {
        int groups[4];
        const char* itp;  // forms; "P => C" for an implication
        long utvpi::Interpolator::BranchCounts::*branch;
    };
    using B = utvpi::Interpolator::BranchCounts;
    const Case cases[] = {
        // First path all A, second all B: the summary 2x <= 0 (x <= 0).
        {{0, 0, 1, 1}, "1*x <= 0", &B::path1_local},
        // A non-A edge in the first path, second path all A: no premise.
        {{0, 1, 0, 0}, "-1*x -1*y <= -2", &B::path2_summary},
        // The second path mixed: its B edge is the premise.
        {{0, 1, 0, 1}, "-1*x 1*z <= 0 => -1*x -1*y <= -2", &B::with_premise},
        // First edge of B, the minus node between B edges: a plain cycle
        // (-2x <= -1, which is x >= 1).
        {{1, 1, 0, 0}, "-1*x <= -1", &B::plain},
        // First edge of B, the minus node inside an A run: read from there.
        {{1, 0, 0, 1}, "1*x -1*y <= 0 => 1*x -1*z <= -1", &B::from_minus},
    };
    for (const Case& cs : cases) {
        Parity p(cs.groups);
        Term* r = p.interpolate();
        ASSERT_NE(r, nullptr);
        std::string text;
        if (r->get_kind() == Term::TERM_IMPLIES)
            text = p.k.form(r->get_child(0)) + " => " + p.k.form(r->get_child(1));
        else
            text = p.k.form(r);
        EXPECT_EQ(text, cs.itp) << cs.groups[0] << cs.groups[1] << cs.groups[2] << cs.groups[3];
        EXPECT_EQ(p.k.itp().branches.*cs.branch, 1);
        EXPECT_EQ(p.k.itp().cycle_summary, nullptr);
    }
}

TEST(UtvpiInterpolator, WhatCannotBeBuiltIsNull) {
    UtvpiItp k(true);
    const int a = k.add(k.le(k.f.make_minus(k.x, k.y), 0), 0);
    const int b = k.add(k.le(k.f.make_minus(k.y, k.x), -1), 1);
    // Another rule class; a zero-length cycle with no edge into its minus node.
    EXPECT_EQ(k.interpolate(new DlCombRule()), nullptr);
    auto* z = new utvpi::UtvpiZeroLengthCycleRule(k.plus(k.x), k.minus(k.x));
    z->constraints = {{2 * a, k.plus(k.x), k.plus(k.y)}, {2 * b, k.plus(k.y), k.plus(k.x)}};
    EXPECT_EQ(k.interpolate(z), nullptr);
    // An implication that does not re-derive a conflict.
    auto* imp = new DlCombImpRule(2 * b, k.plus(k.y), k.plus(k.x));
    imp->add_implicant(2 * a, k.plus(k.x), k.plus(k.y));
    EXPECT_EQ(k.interpolate(new utvpi::UtvpiDlImplicationRule(imp)), nullptr);
    EXPECT_EQ(k.ut->itp_solver->get_num_constraints_on_stack(), 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
