// UTVPI proof rules: printed forms (a wrapped rule on the next line, one
// space further in) and the proof sizes of the UTVPI manager, whose reset
// keeps the counted constraint ids.
#include <gtest/gtest.h>

#include <sstream>

#include "theorysolver/utvpisolver/utvpi_proof_rules.h"

namespace qorv::utvpi {
namespace {
namespace QORV_UNITY_ID {

std::string printed(proof::InferenceRule* r, int indent) {
    std::ostringstream out;
    r->print(out, indent);
    return out.str();
}

// The node fields stay 0 because the texts and sizes expected below depend on the ids alone.
DlCombRule* comb(std::initializer_list<int> ids) {
    auto* r = new DlCombRule();
    for (int id : ids) r->constraints.push_back({id, 0, 0});
    return r;
}

TEST(UtvpiProofRules, PrintedForms) {
    auto* zero = new UtvpiZeroLengthCycleRule(4, 5);
    zero->constraints = {{8, 4, 6}, {11, 6, 5}};
    auto* imp = new DlCombImpRule(9, 0, 1);
    imp->add_implicant(6, 0, 2);
    auto* conflict = new UtvpiDlConflictRule(comb({2, 7}));
    auto* implication = new UtvpiDlImplicationRule(imp);
    EXPECT_EQ(printed(zero, 0), "(UTVPIZERO: [4, 5] c8, c11)");
    EXPECT_EQ(printed(conflict, 0), "(UTVPIDLCONFL\n (DLCOMB: c2, c7))");
    // The indent applies to both lines: two spaces before the wrapper, and one more, three in all,
    // before the rule it wraps.
    EXPECT_EQ(printed(implication, 2), "  (UTVPIDLIMPL\n   (DLCOMBIMP: c6 -> c9))");
    // The casts give the braced list one element type, since the three pointers differ in type and
    // the list could not be deduced otherwise. Just the outer rules are released here; the wrapped
    // ones are left to their wrappers.
    for (proof::InferenceRule* r : {static_cast<proof::InferenceRule*>(zero), static_cast<proof::InferenceRule*>(conflict),
                                    static_cast<proof::InferenceRule*>(implication)}) {
        EXPECT_EQ(r->get_manager(), &UtvpiInferenceRule::utvpi_manager);
        r->unref();
    }
}

TEST(UtvpiProofManager, SizesOverDoubledIdsAndAResetThatKeepsThem) {
    UtvpiProofManager m;
    auto* conflict = new UtvpiDlConflictRule(comb({2, 3, 7}));
    auto* imp = new DlCombImpRule(9, 0, 1);
    imp->add_implicant(2, 0, 2);
    imp->add_implicant(10, 2, 1);
    auto* implication = new UtvpiDlImplicationRule(imp);
    auto* zero = new UtvpiZeroLengthCycleRule(4, 5);
    zero->constraints = {{8, 4, 6}, {11, 6, 5}};
    EXPECT_EQ(m.get_proof_size(conflict), 4);     // 1 + edges 2, 3, 7
    // Implicant 2 adds nothing, because the conflict measured just before has already counted it.
    // Measuring the rules in another order would change these numbers.
    EXPECT_EQ(m.get_proof_size(implication), 3);  // 1 + implied 9 + 10
    EXPECT_EQ(m.get_proof_size(zero), 3);
    EXPECT_EQ(m.get_proof_size(conflict), 0);
    EXPECT_EQ(m.cache.count(conflict->dl_rule), 0u);  // the wrapped rule is not marked
    m.reset();
    // After the reset the rule counts as 1 again, but its edges 2, 3 and 7 are still marked as
    // seen and add nothing.
    EXPECT_EQ(m.get_proof_size(conflict), 1);
    // The distinct ids are 2, 3, 7 from the conflict, 9, 10 from the implication and 8, 11 from
    // the zero-length cycle.
    EXPECT_EQ(m.seen_constraints.size(), 7u);
    for (proof::InferenceRule* r : {static_cast<proof::InferenceRule*>(zero), static_cast<proof::InferenceRule*>(conflict),
                                    static_cast<proof::InferenceRule*>(implication)})
        r->unref();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::utvpi
