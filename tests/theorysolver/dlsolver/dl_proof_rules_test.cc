// Difference-logic proof rules: premise order of implications, the printed
// forms, the manager, and reference counting (run under LeakSanitizer).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "engine/solver.h"
#include "theorysolver/dlsolver/dl_proof_rules.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

std::string printed(proof::InferenceRule* r, int indent = 0) {
    std::ostringstream out;
    r->print(out, indent);
    return out.str();
}

TEST(DlProofRules, AddImplicantKeepsIdsSortedAndUniqueWithTheFirstEdge) {
    auto* r = new DlCombImpRule(7, 1, 2);
    r->add_implicant(9, 0, 1);
    r->add_implicant(4, 3, 4);
    r->add_implicant(12, 5, 6);
    // Id 4 is already present, so this edge 8 -> 9 is dropped and the first one, 3 -> 4, stays.
    r->add_implicant(4, 8, 9);
    r->add_implicant(1, 2, 2);
    ASSERT_EQ(r->implicants.size(), 4u);
    const int ids[] = {1, 4, 9, 12};
    for (int i = 0; i < 4; i++) EXPECT_EQ(r->implicants[i].id, ids[i]);
    EXPECT_EQ(r->implicants[1].from, 3);
    EXPECT_EQ(r->implicants[1].to, 4);
    EXPECT_EQ(r->implied.id, 7);
    EXPECT_EQ(printed(r), "(DLCOMBIMP: c1, c4, c9, c12 -> c7)");
    r->unref();
}

TEST(DlProofRules, PrintedForms) {
    struct Case {
        proof::InferenceRule* rule;
        int indent;
        const char* text;
    };
    // The printed form shows only the ids; the endpoints 0 and 1 do not appear in the expected
    // text.
    auto* comb = new DlCombRule();
    comb->constraints.push_back({3, 0, 1});
    comb->constraints.push_back({5, 1, 0});
    const Case cases[] = {
        {new DlCombRule(), 0, "(DLCOMB: )"},
        {new DlCombImpRule(7, 0, 1), 0, "(DLCOMBIMP:  -> c7)"},
        {new DlHypRule(42), 2, "  (DLHYP: c42)"},
        {comb, 1, " (DLCOMB: c3, c5)"},
    };
    Solver solver;
    // indent is the number of leading spaces. Each Case holds the only reference to its rule, so
    // the loop releases it after the last use.
    for (const Case& c : cases) {
        EXPECT_EQ(printed(c.rule, c.indent), c.text);
        std::ostringstream out;
        c.rule->print(out, solver, c.indent);  // the long form is the short one
        EXPECT_EQ(out.str(), c.text);
        EXPECT_EQ(c.rule->get_manager(), &DlInferenceRule::dl_manager);
        c.rule->unref();
    }
}

TEST(DlProofRules, TheoryStepsComputeToThemselvesAndDieWithTheLastReference) {
    auto* r = new DlCombRule();
    EXPECT_EQ(r->compute(), r);
    EXPECT_EQ(r->compute_for_dtc(nullptr), r);
    r->ref();
    r->unref();
    // A new rule starts with one reference, so ref and unref lead from 1 to 2 and back. The count
    // also shows that compute and compute_for_dtc return the rule without adding a reference.
    EXPECT_EQ(r->refcount, 1);
    r->unref();  // LeakSanitizer reports the rule if this does not free it
}

// The endpoints are all zero because the sizes depend on ids alone. The caller owns the returned
// rule.
DlCombRule* cycle_of(std::initializer_list<int> ids) {
    auto* r = new DlCombRule();
    for (int id : ids) r->constraints.push_back({id, 0, 0});
    return r;
}

TEST(DlProofManager, SizesCountEachRuleAndEachConstraintOnceUntilReset) {
    DlProofManager& m = DlInferenceRule::dl_manager;
    // The manager is static and shared by all rules, so anything counted earlier in the process
    // would lower the sizes expected here.
    m.reset();
    DlCombRule* first = cycle_of({3, 5, 7});
    DlCombRule* second = cycle_of({5, 7, 9, 11});
    auto* imp = new DlCombImpRule(13, 0, 1);
    imp->add_implicant(3, 0, 0);
    imp->add_implicant(15, 0, 0);
    auto* hyp = new DlHypRule(17);
    // One for the rule and one for each of 3, 5 and 7. Asking again gives 0, since the rule itself
    // has now been counted.
    EXPECT_EQ(m.get_proof_size(first), 4);
    EXPECT_EQ(m.get_proof_size(first), 0);
    EXPECT_EQ(m.get_proof_size(second), 3);  // 1 + ids 9 and 11
    EXPECT_EQ(m.get_proof_size(imp), 3);     // 1 + implied 13 + 15
    EXPECT_EQ(m.get_proof_size(hyp), 1);
    // The hypothesis counted 1 for itself alone, and its id 17 is not entered among the seen
    // constraints.
    EXPECT_EQ(m.seen_constraints, (std::set<int>{3, 5, 7, 9, 11, 13, 15}));
    m.reset();
    EXPECT_TRUE(m.seen_constraints.empty());
    EXPECT_EQ(m.get_proof_size(second), 5);
    EXPECT_EQ(m.get_proof_size(first), 2);  // 1 + id 3
    // Clears the manager before the rules are released, so that it keeps no record of rules that
    // are gone.
    m.reset();
    for (proof::InferenceRule* r : std::initializer_list<proof::InferenceRule*>{first, second, imp, hyp}) r->unref();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
