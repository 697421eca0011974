// Proofs made with the DPLL(T) engine: the long form names atoms as terms,
// and the checker leaves the engine's interface-equality variables out of a
// Nelson-Oppen conflict.
#include <gtest/gtest.h>

#include <sstream>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"

namespace qorv::proof {
namespace {
namespace QORV_UNITY_ID {

// Builds small resolution proofs by hand over atoms registered with an SmtSolver, then tests how
// they print and what the checker accepts. SetUp adds p, q and e in that order, and the tests rely
// on them being variables 0, 1 and 2, so Lit(1, true) is !q. hyp makes the leaves, the rules join
// them on a pivot variable, and each test releases its proof through the root. The solver never
// solves anything; it only supplies atom names and interface variables.
struct EngineFixture : ::testing::Test {
    Formula f;
    SmtOptions options;
    // Must stay below options and f, since it is constructed from both.
    SmtSolver engine{options, &f};
    std::vector<Term*> atoms;
    void SetUp() override {
        DataType b(SimpleDataType::TYPE_BOOLEAN, 0);
        for (const char* n : {"p", "q", "e"}) {
            f.declare_variable(n, b);
            atoms.push_back(f.make_variable(n));
            int v;
            engine.add_atom(atoms.back(), &v);
        }
    }
    static InferenceRule* hyp(std::initializer_list<Lit> ls, bool theory = false) {
        vec<Lit> v;
        for (Lit l : ls) v.push(l);
        Clause* c = Clause_new(0, v, false, false);
        InferenceRule* r = theory ? static_cast<InferenceRule*>(new ContraRule(c, nullptr, nullptr))
                                  : new ClauseHypRule(c);
        // Only the hypothesis leaf needs the creating reference dropped here; for a ContraRule it
        // stays with the rule.
        if (!theory) clause_unref(c);
        return r;
    }
};

TEST_F(EngineFixture, LongFormNamesAtoms) {
    auto* root = new ResRule(hyp({Lit(0), Lit(1, true)}));
    root->add_to_chain(1, hyp({Lit(1), Lit(2)}, true));
    std::ostringstream out;
    root->print(out, engine, 0);
    EXPECT_EQ(out.str(), "(RES:\n (HYP: (p | !q)) q<1>,\n (CONTRA: (q | e)\n))");
    // Only printing is tested: (p) does not contain the pivot e, so this is no valid resolution
    // step.
    auto* dtc = new ResDTCRule(hyp({Lit(0)}, true));
    dtc->add_to_chain(2, hyp({Lit(2)}, true));
    std::ostringstream dtc_out;
    dtc->print(dtc_out, engine, 0);
    EXPECT_EQ(dtc_out.str(), "(RESDTC:\n (CONTRA: (p)\n) e,\n (CONTRA: (e)\n))");
    root->unref();
    dtc->unref();
}

TEST_F(EngineFixture, NelsonOppenConflictLeavesInterfaceVariablesOut) {
    // Leaves (p | e) and (~p | ~e | q) with e an interface-equality variable.
    auto* dtc = new ResDTCRule(hyp({Lit(0), Lit(2)}, true));
    dtc->add_to_chain(0, hyp({Lit(0, true), Lit(2, true), Lit(1)}, true));
    engine.interface_vars = new std::vector<int>{2};
    vec<Lit> expected;
    // Although the step's pivot is p, both p and !p stay: the expected conflict gathers the
    // literals of both leaves and drops only variable 2, leaving p, !p and q.
    expected.push(Lit(0));
    expected.push(Lit(0, true));
    expected.push(Lit(1));
    EXPECT_TRUE(check(dtc, &expected, &engine));
    dtc->unref();
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::proof
