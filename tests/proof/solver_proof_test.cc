// Proof logging in the SAT core: what is stored per clause, the refutation and
// assumption proofs, the two modes, and who owns which reference.
#include <gtest/gtest.h>

#include <sstream>

#include "support/cnf_support.h"
#include "engine/solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_manager.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

vec<Lit>& lits(std::initializer_list<Lit> ls) {
    static vec<Lit> v;
    v.clear();
    for (Lit l : ls) v.push(l);
    return v;
}

const Lit a = Lit(0), b = Lit(1), c = Lit(2);

std::string printed(Solver& s) {
    std::ostringstream out;
    s.print_proof(out);
    return out.str();
}

TEST(ProofLogging, OffStoresNothing) {
    Solver s;
    ASSERT_TRUE(test::load(s, test::pigeonhole(4)));
    EXPECT_FALSE(s.solve());
    for (Clause* k : s.clauses) EXPECT_EQ(s.get_proof_of(k), nullptr);
    EXPECT_TRUE(s.clause_proofs.empty());  // a miss inserts nothing
    EXPECT_EQ(printed(s), "ERROR, NO UNSAT PROOF!\n");
}

TEST(ProofLogging, EmptyClauseHasNoProofAndFalseUnitIsRefuted) {
    Solver e;
    e.set_proof_logging(1);
    EXPECT_FALSE(e.addClause(lits({})));
    EXPECT_EQ(e.unsat_proof, nullptr);

    Solver s;
    s.set_proof_logging(1);
    while (s.nVars() < 2) s.newVar();
    ASSERT_TRUE(s.addClause(lits({a})));
    Clause* unit = nullptr;
    EXPECT_FALSE(s.addClause(lits({~a}), unit, true));
    ASSERT_NE(s.unsat_proof, nullptr);
    auto* root = dynamic_cast<proof::ResRule*>(s.unsat_proof);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->first, s.get_proof_of(unit));  // starts at the unit's leaf
    ASSERT_EQ(root->chain.size(), 1u);
    EXPECT_EQ(root->chain[0].first, 0);
    EXPECT_TRUE(s.check_unsat_proof(s.unsat_proof, nullptr));
    EXPECT_EQ(printed(s), "(RES:\n (HYP: ((~0))) 0,\n (HYP: ((0))))\n");
}

TEST(ProofLogging, AssumptionFailureGivesACheckedRefutation) {
    Solver s;
    s.set_proof_logging(2);
    while (s.nVars() < 3) s.newVar();
    ASSERT_TRUE(s.addClause(lits({~a, c})));
    ASSERT_TRUE(s.addClause(lits({~b, ~c})));
    EXPECT_FALSE(s.solve(lits({a, b})));
    ASSERT_EQ(s.conflict.size(), 2);
    // a's unit hypothesis became its stored reason.
    ASSERT_NE(s.reason[0], nullptr);
    EXPECT_EQ(s.reason[0]->size(), 1);
    ASSERT_NE(s.unsat_proof, nullptr);
    EXPECT_TRUE(s.check_unsat_proof(s.unsat_proof, nullptr));
    // A second refutation replaces the first (its nodes are released).
    EXPECT_FALSE(s.solve(lits({b, a})));
    EXPECT_TRUE(s.check_unsat_proof(s.unsat_proof, nullptr));
}

std::unordered_map<proof::InferenceRule*, int> ids_of_proofs(const Solver& s) {
    std::unordered_map<proof::InferenceRule*, int> ids;
    for (size_t id = 0; id < s.clause_proofs.size(); id++)
        if (s.clause_proofs[id] != nullptr) ids[s.clause_proofs[id]] = (int)id;
    return ids;
}

TEST(ProofLogging, ModeTwoMakesOneNodePerStep) {
    // The proof mode does not change the search: both solvers learn the same
    // clauses under the same ids. No reduction in this run.
    Solver one, two;
    one.set_proof_logging(1);
    two.set_proof_logging(2);
    const test::Cnf f = test::pigeonhole(6);
    ASSERT_TRUE(test::load(one, f));
    ASSERT_TRUE(test::load(two, f));
    ASSERT_EQ(one.search(200, -1), l_Undef);
    ASSERT_EQ(two.search(200, -1), l_Undef);
    ASSERT_EQ(one.nLearnts(), two.nLearnts());
    const auto ids1 = ids_of_proofs(one), ids2 = ids_of_proofs(two);
    int chains = 0;
    for (int i = 0; i < one.nLearnts(); i++) {
        Clause* k1 = one.learnt_clauses[i];
        Clause* k2 = two.learnt_clauses[i];
        ASSERT_EQ(k1->id, k2->id);
        auto* r1 = dynamic_cast<proof::ResRule*>(one.get_proof_of(k1));
        if (r1 == nullptr) continue;
        chains++;
        proof::InferenceRule* r2 = two.get_proof_of(k2);
        for (int step = (int)r1->chain.size() - 1; step >= 0; step--) {
            auto* node = dynamic_cast<proof::ResRule*>(r2);
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(node->chain.size(), 1u);
            EXPECT_EQ(node->chain[0].first, r1->chain[step].first);
            r2 = node->first;
        }
        // Below the k nodes: the proof of the same conflict clause.
        EXPECT_EQ(ids2.at(r2), ids1.at(r1->first));
    }
    EXPECT_GT(chains, 100);
}

TEST(ProofLogging, RemovingALearntClauseReleasesItsNode) {
    Solver s;
    s.set_proof_logging(1);
    ASSERT_TRUE(test::load(s, test::pigeonhole(6)));
    ASSERT_EQ(s.search(300, -1), l_Undef);
    ASSERT_GT(s.nLearnts(), 0);
    Clause* k = s.learnt_clauses.last();
    const int id = k->id;
    proof::InferenceRule* r = s.get_proof_of(k)->ref();
    const int held = r->refcount;
    s.removeClause(*k);
    s.learnt_clauses.pop();
    EXPECT_EQ(r->refcount, held - 1);
    r->unref();

    Clause* same_id = Clause_new(id, lits({a}), false, false);
    s.delete_proof(same_id);  // no entry any more: skipped
    clause_unref(same_id);
    Clause* input = s.clauses[0];
    s.store_hyp_proof(input);  // over an existing entry: the old one is released
    EXPECT_EQ(s.get_proof_of(input)->refcount, 1);
}

TEST(ProofLogging, ALeafOutlivesItsSolverWhileReferenced) {
    auto* s = new Solver;
    s->set_proof_logging(1);
    while (s->nVars() < 3) s->newVar();
    Clause* k = nullptr;
    ASSERT_TRUE(s->addClause(lits({a, b, c}), k, true));
    proof::InferenceRule* leaf = s->get_proof_of(k)->ref();
    EXPECT_EQ(k->ref_count, 2);  // the solver's and the leaf's
    delete s;
    auto* hyp = dynamic_cast<proof::ClauseHypRule*>(leaf);
    ASSERT_NE(hyp, nullptr);
    EXPECT_EQ(hyp->clause->ref_count, 1);
    EXPECT_EQ(hyp->clause->size(), 3);
    leaf->unref();
}

TEST(ProofLogging, RefutationSizeAndPrintedRoot) {
    Solver s;
    s.set_proof_logging(1);
    ASSERT_TRUE(test::load(s, test::pigeonhole(4)));
    EXPECT_FALSE(s.solve());
    proof::ProofManager m;
    EXPECT_GT(m.get_proof_size(s.unsat_proof), 10);
    EXPECT_EQ(printed(s).compare(0, 7, "(RES:\n "), 0);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
