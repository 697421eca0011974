// The defaults of the theory-solver interface: a solver that overrides only
// the pure operations does not deduce, explain, model, log proofs or
// interpolate, and refuses to explain a literal when forced.
#include "engine/theory_solver.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

// Overrides just enough to be instantiable, with trivial bodies, so what the tests observe on the
// other operations comes from the base class.
class Bare : public TheorySolver {
public:
    std::string get_name() const override { return "bare"; }
    void tell_atoms(const std::vector<Term*>&) override {}
    void push_backtrack_point() override {}
    void goto_backtrack_point(int) override {}
    int push_constraints(const std::vector<Lit>&) override { return 0; }
    bool check(bool) override { return true; }
    void get_conflict_set(std::vector<Lit>*) override {}
};

// Changes the query alone and leaves set_fully_incremental to the base class, so the setter's
// answer shows whether it consults the override.
class Incremental : public Bare {
public:
    bool is_fully_incremental() const override { return true; }
};

TEST(TheorySolverDefaults, NothingIsSupported) {
    Bare s;
    EXPECT_FALSE(s.supports_euf());
    EXPECT_FALSE(s.supports_deduction());
    // The default setter discards the level: after asking for 5, the getter still reports 0.
    s.set_deduction_level(5);
    EXPECT_EQ(s.get_deduction_level(), 0);
    std::vector<Lit> out;
    s.get_implied_literals(&out);
    EXPECT_TRUE(out.empty());
    std::vector<std::vector<Term*>> clauses;
    // 7 is 1 + 2 + 4, all three NEWCL bits set, so a default that cleared or rewrote any of them
    // would show in the comparison with 7 below.
    auto flags = TheorySolver::NewClausesFlags(7);
    std::vector<proof::InferenceRule*> rules;
    EXPECT_FALSE(s.get_new_clauses(&clauses, flags, &rules));
    EXPECT_TRUE(clauses.empty() && rules.empty());
    EXPECT_EQ(flags, 7u);
    std::ostringstream stats;
    s.print_extra_stats(stats);
    EXPECT_EQ(stats.str(), "");
    s.build_model();
    EXPECT_EQ(s.get_model_value(nullptr), nullptr);
    EXPECT_FALSE(s.is_fully_incremental());
    EXPECT_FALSE(s.set_fully_incremental());
    EXPECT_FALSE(s.supports_proof_logging());
    // As with the deduction level, switching logging on is silently ignored, so callers have to
    // read the getter back rather than assume the request took effect.
    s.set_proof_logging(true);
    EXPECT_FALSE(s.get_proof_logging());
    EXPECT_EQ(s.get_conflict_proof(), nullptr);
    EXPECT_EQ(s.get_implication_proof(Lit(3)), nullptr);
    s.begin_print_proof();
    s.end_print_proof();
    EXPECT_EQ(s.get_theory_interpolant(nullptr, nullptr, out), nullptr);
    Term* terms[2] = {nullptr, nullptr};
    proof::InferenceRule* proofs[2] = {nullptr, nullptr};
    std::vector<Lit> conflicts[2];
    EXPECT_EQ(s.split_mixed_terms(nullptr, nullptr, nullptr, terms, proofs, conflicts), nullptr);
    EXPECT_TRUE(conflicts[0].empty() && conflicts[1].empty());
}

TEST(TheorySolverDefaults, SetFullyIncrementalAnswersThroughTheVirtualQuery) {
    Incremental s;
    // The call goes through a base reference, yet returns true because the default setter returns
    // what the virtual is_fully_incremental says; for Bare the same setter returned false.
    TheorySolver& base = s;
    EXPECT_TRUE(base.set_fully_incremental());
}

TEST(TheorySolverDefaults, ExplanationIsDeclinedAndForcingItIsFatal) {
    Bare s;
    std::vector<Lit> out;
    // With the last argument false, a solver may decline: it returns false and leaves the output
    // vector untouched.
    EXPECT_FALSE(s.get_explanation(Lit(2, true), &out, false));
    EXPECT_TRUE(out.empty());
    // With the last argument true, declining is a fatal error that ends the process, so the call
    // is made in a child. The message prints the literal built as Lit(2, true) as "~2", the
    // negation of variable 2.
    auto r = test::run_in_child([&s] {
        std::vector<Lit> forced;
        s.get_explanation(Lit(2, true), &forced, true);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out,
              "error : internal error: theory solver `bare' implied a literal it cannot "
              "explain (~2).\n");
}

// Each flag is a separate bit, so flags combine with | and can be tested independently: 1 | 4
// gives 5, which leaves the decision-atoms bit (2) clear.
TEST(TheorySolverDefaults, NewClauseFlagBits) {
    EXPECT_EQ(TheorySolver::NEWCL_TELL_ALL, 1u);
    EXPECT_EQ(TheorySolver::NEWCL_DECISION_ATOMS, 2u);
    EXPECT_EQ(TheorySolver::NEWCL_PERMANENT, 4u);
    EXPECT_EQ(TheorySolver::NEWCL_TELL_ALL | TheorySolver::NEWCL_PERMANENT, 5u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
