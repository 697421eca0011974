// Linear-arithmetic proof rules: their texts, the proof size with the
// manager's marks, reference counting of shared premises and release of
// deep chains without recursion.
#include <gtest/gtest.h>

#include <sstream>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/linear_term_mapper.h"
#include "engine/smt_solver.h"
#include "engine/solver.h"
#include "support/test_scale.h"
#include "theorysolver/lasolver/la_proof.h"

namespace qorv::lasolver {
namespace {
namespace QORV_UNITY_ID {

// Builds small proof trees by hand and compares their printed text, counted size and reference
// counts with exact expected values. A rule takes over the reference to each premise it is given,
// so releasing the root releases the tree, and a premise used twice or still needed by the test is
// passed through ref(). The proof manager is one static object shared by these tests, so its marks
// and mapper carry over from one test to the next unless they are cleared.
std::string text_of(LaInferenceRule* r) {
    std::ostringstream os;
    r->print(os, 0);
    return os.str();
}

TEST(LaProofRules, CombinationOfTwoHypothesesPrintsOnThreeLines) {
    // A null coefficient prints as [1]. The second argument of a hypothesis selects its suffix: -1
    // gives [<=], 1 gives [>=] and 0 gives none.
    auto* rule = new LaCombRule(nullptr, new LaHypRule(7, -1), nullptr, new LaHypRule(9, 0), 0, 0, 0);
    EXPECT_EQ(text_of(rule), "(LACOMB: \n (LAHYP: c7 [<=]) [1],\n (LAHYP: c9) [1])");
    rule->unref();
}

TEST(LaProofRules, CombinationTagsCoefficientsAndSigns) {
    struct Case {
        int tag, sign1, sign2;
        const char* expected;
    };
    // Tag 1 prints FIRST, while both 2 and 5 print SECOND. The first sign follows the last bracket
    // directly and the second comes after a blank; a zero sign prints nothing, so signs 0 and -1
    // end in "] -)".
    const Case cases[] = {
        {1, -1, 0, "(LACOMB: FIRST\n (LAHYP: c3 [>=]) [2],\n (LAHYP: c4) [-1/3]-)"},
        {2, 1, 1, "(LACOMB: SECOND\n (LAHYP: c3 [>=]) [2],\n (LAHYP: c4) [-1/3]+ +)"},
        {5, 0, -1, "(LACOMB: SECOND\n (LAHYP: c3 [>=]) [2],\n (LAHYP: c4) [-1/3] -)"},
    };
    for (const Case& c : cases) {
        auto* rule = new LaCombRule(new QNumber(2), new LaHypRule(3, 1), new QNumber(-1, 3), new LaHypRule(4, 0),
                                    c.tag, c.sign1, c.sign2);
        EXPECT_EQ(text_of(rule), c.expected);
        rule->unref();
    }
}

TEST(LaProofRules, NestedPremisesIndentOneBlankPerLevel) {
    auto* inner = new LaCombRule(nullptr, new LaHypRule(1, 0), nullptr, new LaHypRule(2, 0), 0, 0, 0);
    auto* imp = new LaCombImpRule(5, 0, inner);
    EXPECT_EQ(text_of(imp),
              "(LACOMBIMP: c5,\n (LACOMB: \n  (LAHYP: c1) [1],\n  (LAHYP: c2) [1]) [1])");
    auto* neq = new LaNeqRule(8, imp, new LaHypRule(6, -1));
    std::ostringstream os;
    // Starting at 2, the indents run 2 for LANEQ, 3 for LACOMBIMP, 4 for LACOMB and 5 for its
    // hypotheses. The premises of LANEQ are marked [<] and [>] by position, in place of a
    // coefficient.
    neq->print(os, 2);
    EXPECT_EQ(os.str(),
              "  (LANEQ: c8,\n   (LACOMBIMP: c5,\n    (LACOMB: \n     (LAHYP: c1) [1],\n"
              "     (LAHYP: c2) [1]) [1]) [<],\n   (LAHYP: c6 [<=]) [>])");
    neq->unref();
}

TEST(LaProofRules, FakeHypothesisPrintsItsRow) {
    auto* row = new Equation();
    row->add_var(2, 3);
    row->add_var(-1, 5);
    row->set_basic_var(5);
    auto* fake = new LaFakeHypRule(11, 1, row);
    EXPECT_EQ(text_of(fake), "(LAFAKEHYP: c11 [>=]: 2*x3 + -1*x5 = 0)");
    fake->unref();
}

TEST(LaProofRules, SatCorePrinterMatchesTheStreamPrinterWithoutMapper) {
    qorv::Solver core;  // the SAT engine, not the arithmetic solver
    auto* rule = new LaCombRule(nullptr, new LaHypRule(7, -1), nullptr, new LaHypRule(9, 0), 0, 0, 0);
    std::ostringstream a, b;
    // The two texts can only match while the manager's mapper is null, since this printer would
    // otherwise add the term of each mapped atom.
    rule->print(a, core, 1);
    rule->print(b, 1);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(rule->get_manager(), &LaInferenceRule::la_manager);
    rule->unref();
}

TEST(LaProofRules, MapperPrinterNamesTheAtoms) {
    Formula f;
    SmtOptions options;
    SmtSolver engine(options, &f);
    LinearTermMapper terms(engine);
    DataType real(SimpleDataType::TYPE_REAL, 0);
    f.declare_variable("x", real);
    Term* atom = f.make_leq(f.make_variable("x"), f.make_number("3"));
    int v = -1;
    engine.add_atom(atom, &v);
    const int id = terms.map_term(atom, true);
    std::ostringstream term_text;
    term_text << static_cast<const Term*>(atom);

    auto* hyp = new LaHypRule(id, 1);
    std::ostringstream with_mapper;
    hyp->print(&terms, with_mapper, 0);
    EXPECT_EQ(with_mapper.str(), "(LAHYP: c" + std::to_string(id) + " [>=]: !" + term_text.str() + ")");

    // The SAT-core printer of a hypothesis never prints terms; the other
    // rules print theirs with the manager's mapper.
    LaInferenceRule::la_manager.mapper = &terms;
    qorv::Solver core;  // the SAT engine, not the arithmetic solver
    std::ostringstream through_core;
    hyp->print(through_core, core, 0);
    EXPECT_EQ(through_core.str(), "(LAHYP: c" + std::to_string(id) + " [>=])");
    // The extra reference belongs to imp, so hyp stays valid until its own unref at the end of the
    // test.
    auto* imp = new LaCombImpRule(id, 0, hyp->ref());
    std::ostringstream imp_text;
    imp->print(imp_text, core, 0);
    // The same hypothesis that printed bare through the core now shows its term, because here it
    // is printed as a premise of a rule that uses the manager's mapper.
    EXPECT_EQ(imp_text.str(), "(LACOMBIMP: c" + std::to_string(id) + ": !" + term_text.str() + ",\n (LAHYP: c" +
                                  std::to_string(id) + " [>=]: !" + term_text.str() + ") [1])");
    // The mapper is a local of this test but the manager is static, so leaving the pointer set
    // would let it dangle in later tests.
    LaInferenceRule::la_manager.mapper = nullptr;
    auto* bare = new LaHypRule(-1, 0);  // the shared zero proof: no atom to name
    std::ostringstream bare_text;
    bare->print(&terms, bare_text, 0);
    EXPECT_EQ(bare_text.str(), "(LAHYP: c-1)");
    bare->unref();
    imp->unref();
    hyp->unref();
}

TEST(LaProofRules, ProofSizeCountsSharedNodesOnceUntilReset) {
    LaProofManager& m = LaInferenceRule::la_manager;
    m.reset();
    auto* hyp = new LaHypRule(4, 0);
    // Both premises are the same node, so the size is 2: the combination and one hypothesis.
    auto* rule = new LaCombRule(new QNumber(0), hyp, nullptr, hyp->ref(), 0, 0, 0);
    EXPECT_EQ(m.get_proof_size(rule), 2);
    // The root is already marked by the first call, so nothing new is counted.
    EXPECT_EQ(m.get_proof_size(rule), 0);
    m.reset();
    EXPECT_EQ(m.cache.size(), 0u);
    auto* imp = new LaCombImpRule(6, 0, rule);
    // After the reset the whole tree counts again: imp, rule and hyp.
    EXPECT_EQ(m.get_proof_size(imp), 3);
    m.reset();
    imp->unref();  // releases hyp twice through the shared premise
}

TEST(LaProofRules, DeepChainIsCountedAndReleasedWithoutRecursion) {
    auto* shared = new LaHypRule(1, 0);
    proof::InferenceRule* chain = shared->ref();
    const int depth = qorv::test::scaled(1000000);
    // Each step hands over the previous chain and one new reference to shared, so the depth grows
    // along the first premise only.
    for (int i = 0; i < depth; i++) chain = new LaCombRule(nullptr, chain, new QNumber(i + 1), shared->ref(), 1, 1, 1);
    // One reference is the test's own, one is the start of the chain, and each of the depth
    // combinations adds one.
    EXPECT_EQ(shared->refcount, depth + 2);
    LaProofManager& m = LaInferenceRule::la_manager;
    m.reset();
    EXPECT_EQ(m.get_proof_size(chain), depth + 1);
    m.reset();
    chain->unref();
    EXPECT_EQ(shared->refcount, 1);  // the chain is gone, our reference stays
    shared->unref();
}

TEST(LaProofRules, PrintingIsIterative) {
    // Deep enough to overflow a recursive printer under the sanitizers'
    // stack budget would take quadratic text; a few thousand levels check
    // the frame handling of the explicit stack.
    proof::InferenceRule* chain = new LaHypRule(1, 0);
    // The ids run from 2 at the innermost rule to 3001 at the outermost, which is printed first.
    for (int i = 0; i < 3000; i++) chain = new LaCombImpRule(i + 2, 0, chain);
    std::ostringstream os;
    static_cast<LaInferenceRule*>(chain)->print(os, 0);
    const std::string s = os.str();
    EXPECT_EQ(s.substr(0, 18), "(LACOMBIMP: c3001,");
    // The root's coefficient and closing bracket come after all nested text, so this ending shows
    // that the printer returned to the outermost frame.
    EXPECT_EQ(s.substr(s.size() - 5), " [1])");
    chain->unref();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::lasolver
