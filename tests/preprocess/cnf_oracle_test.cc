// Random Boolean formulas against brute force: for every assignment of the
// inputs, the clause list extended by that assignment is satisfiable exactly
// when the formula is true under it. So the clauses are equisatisfiable with
// the formula and every model of them, restricted to the inputs, is a model
// of the formula.
#include <gtest/gtest.h>

#include <string>

#include "cnf_support.h"
#include "support/test_scale.h"
#include "preprocess/cnfizer.h"
#include "preprocess/polarity.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::ClauseOracle;
using test::Rng;

// Compares the clauses with the formula on every input assignment; answers
// the number of mismatches (reported once with the first assignment).
int compare(Term* root, const std::vector<Term*>& inputs, const CNFizer::ClauseList& clauses,
            const std::string& what) {
    ClauseOracle oracle(clauses, inputs);
    test::Evaluator eval(root, inputs);
    int bad = 0;
    for (uint32_t bits = 0; bits < (1u << inputs.size()); ++bits) {
        const bool expected = eval(bits);
        if (oracle.sat_with_inputs(inputs.size(), bits) != expected && bad++ == 0)
            ADD_FAILURE() << what << ": formula " << root << " is " << expected << " under inputs "
                          << bits << " but the clauses say otherwise: " << test::show(clauses);
    }
    return bad;
}

TEST(CnfOracle, RandomFormulasAreEquisatisfiable) {
    Rng rng{20240611};
    int failures = 0;
    const int rounds = test::scaled(3000);
    for (int round = 0; round < rounds && failures == 0; ++round) {
        if (!test::begin_case(round)) continue;
        rng = Rng{20240611u + uint64_t(round) * 7919u};
        const unsigned k = 1 + rng.below(12);
        Formula f;
        f.set_expand_connectives(rng.below(5) == 0);
        test::RandomFormulaGen gen(f, rng, k);
        Term* root = gen.make();
        f.set_root_term(root);
        const std::string tag = "round " + std::to_string(round);

        // The conversion of the assert road.
        CNFizer(&f).cnfize();
        failures += compare(root, gen.inputs, f.get_clauses(), tag + " cnfize");

        // Every conjunct defined.
        CNFizer(&f, nullptr, true).cnfize();
        failures += compare(root, gen.inputs, f.get_clauses(), tag + " always_define");

        // With the formula's polarities, the clauses flagged as needed suffice.
        PolarityMap polarities;
        PolarityChecker(&f).check_polarity(&polarities);
        CNFizer(&f, &polarities).cnfize();
        CNFizer::ClauseList needed;
        for (size_t i = 0; i < f.get_clauses().size(); ++i)
            if (f.get_clause_flags()[i]) needed.push_back(f.get_clauses()[i]);
        failures += compare(root, gen.inputs, needed, tag + " flagged clauses");

        // The single-term entry, after converting some sub-formula first so
        // that definitions are shared between calls.
        CNFizer single(&f);
        CNFizer::ClauseList clauses;
        if (root->get_arity() > 0) single.make_cnf_term(root->get_child(root->get_arity() - 1), clauses);
        Term* lit = single.make_cnf_term(root, clauses);
        ASSERT_NE(lit, nullptr);
        clauses.push_back({lit});
        failures += compare(root, gen.inputs, clauses, tag + " make_cnf_term");
        // Nothing is defined twice.
        CNFizer::ClauseList again;
        EXPECT_EQ(single.make_cnf_term(root, again), lit);
        EXPECT_TRUE(again.empty());
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
