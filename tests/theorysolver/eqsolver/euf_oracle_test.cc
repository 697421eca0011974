// Random QF_UF problems solved through the engine with the "euf" solver,
// against z3: the answers agree; every model is checked independently (the
// Boolean values of the atoms and the classes of the terms must form a
// congruent interpretation that satisfies the formula); every refutation
// passes the proof checker, its theory leaves are valid by a naive closure
// and its other leaves are input clauses. The same answers come out across
// the deduction levels, dynamic Ackermann settings and explanation
// thresholds, and across incremental solves of one engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "eq_kit.h"
#include "preprocess/cnfizer.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "support/proof_leaves.h"
#include "support/random_uf.h"
#include "support/smt2_oracle.h"
#include "support/test_scale.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::RandomUf;

struct Config {
    int deduction;
    bool dyn_ack;
    int dyn_ack_threshold;
    int impl_expl_threshold;
    bool proofs;
};

std::string describe(const Config& c) {
    return "deduction " + std::to_string(c.deduction) + ", dyn_ack " + std::to_string(c.dyn_ack) +
           "/" + std::to_string(c.dyn_ack_threshold) + ", impl_expl " +
           std::to_string(c.impl_expl_threshold) + (c.proofs ? ", proofs" : "");
}

// Every combination the options offer to this solver.
std::vector<Config> all_configs() {
    std::vector<Config> out;
    for (int d = 0; d <= 3; d++)
        for (int t : {0, 1}) {
            for (int ack : {0, 1, 3}) out.push_back({d, ack != 0, ack == 0 ? 1 : ack, t, false});
            out.push_back({d, false, 1, t, true});
        }
    return out;
}

// One engine over a problem, fed conjunct by conjunct.
class EufRun {
public:
    EufRun(RandomUf& p, const Config& c) : problem(p), f(p.f) {
        options.tsolver = {"euf"};
        options.print_model = true;
        options.deduction = c.deduction;
        options.dyn_ack = c.dyn_ack;
        options.dyn_ack_threshold = c.dyn_ack_threshold;
        options.impl_expl_threshold = c.impl_expl_threshold;
        options.use_proof_logging = c.proofs ? 1 : 0;
        engine = std::make_unique<SmtSolver>(options, &f);
    }

    // Adds conjuncts [from, to) and solves; checks the model or the proof.
    bool add_and_solve(size_t from, size_t to) {
        std::vector<Term*> part(problem.conjuncts.begin() + long(from), problem.conjuncts.begin() + long(to));
        f.set_root_term(part.size() == 1 ? part[0] : f.make_and(part));
        CNFizer(&f).cnfize();
        for (const auto& c : f.get_clauses()) input.push_back(c);
        engine->add_formula_clauses();
        asserted = to;
        const bool sat = engine->solve();
        if (sat)
            check_model();
        else if (engine->proof_mode != 0 && engine->unsat_proof != nullptr)
            check_refutation();
        return sat;
    }

private:
    // The interpretation: a term the closure knows has its class
    // representative as value; any other term (only in clauses the CNF
    // conversion dropped) gets its function's value at its arguments' values,
    // or a fresh value of its own. Atoms the engine knows have its truth
    // value, the others the one the interpretation gives them.
    void check_model() {
        SmtSolver& e = *engine;
        std::vector<Term*> terms, atoms;
        problem.collect(terms, atoms, asserted);
        std::map<const Term*, Term*> value;
        using Key = std::pair<const Symbol*, std::vector<Term*>>;
        std::map<Key, std::pair<Term*, const Term*>> table;
        auto key = [&](const Term* t) {
            Key k{t->get_symbol(), {}};
            for (unsigned i = 0; i < t->get_arity(); i++) k.second.push_back(value.at(t->get_child(i)));
            return k;
        };
        for (Term* t : terms)
            if (Term* r = e.get_model_value(t)) value[t] = r;
        // Congruence of the known terms: equal arguments, equal results.
        for (Term* t : terms) {
            if (t->get_kind() != Term::TERM_UIF || !value.count(t)) continue;
            bool args_known = true;
            for (unsigned i = 0; i < t->get_arity(); i++) args_known = args_known && value.count(t->get_child(i));
            ASSERT_TRUE(args_known) << "arguments of " << t << " have no class";
            auto [it, fresh] = table.insert({key(t), {value[t], t}});
            EXPECT_TRUE(fresh || it->second.first == value[t]) << "not congruent: " << t << " and "
                                                                << it->second.second;
        }
        // The rest, children first.
        std::function<Term*(Term*)> interpret = [&](Term* t) {
            if (value.count(t)) return value[t];
            for (unsigned i = 0; i < t->get_arity(); i++) interpret(t->get_child(i));
            if (t->get_kind() != Term::TERM_UIF) return value[t] = t;
            return value[t] = table.insert({key(t), {t, t}}).first->second.first;
        };
        for (Term* t : terms) interpret(t);
        std::map<const Term*, bool> truth;
        std::map<Term*, std::pair<bool, const Term*>> p_table;
        for (int pass = 0; pass < 2; pass++) {
            for (Term* a : atoms) {
                Term* v = e.get_model_value(a);
                if ((v != nullptr) != (pass == 0)) continue;
                if (a->get_kind() == Term::TERM_EQUAL) {
                    const bool same = value.at(a->get_child(0)) == value.at(a->get_child(1));
                    truth[a] = v != nullptr ? v->get_kind() == Term::TERM_TRUE : same;
                    EXPECT_EQ(truth[a], same) << a;
                } else {
                    auto [it, fresh] = p_table.insert(
                        {value.at(a->get_child(0)), {v != nullptr && v->get_kind() == Term::TERM_TRUE, a}});
                    truth[a] = v != nullptr ? v->get_kind() == Term::TERM_TRUE : it->second.first;
                    EXPECT_TRUE(fresh || it->second.first == truth[a]) << "predicate not congruent: " << a;
                }
            }
        }
        for (size_t i = 0; i < asserted; i++)
            EXPECT_TRUE(RandomUf::eval(problem.conjuncts[i], [&](const Term* a) { return truth.at(a); }))
                << "model violates " << problem.conjuncts[i];
    }

    void check_refutation() {
        SmtSolver& e = *engine;
        ASSERT_TRUE(proof::check(e.unsat_proof, nullptr, &e));
        std::set<std::vector<int>> inputs;
        for (const auto& c : input) inputs.insert(codes(c));
        test::for_each_proof_leaf(e.unsat_proof, [&](proof::InferenceRule* r) {
            if (auto* hyp = dynamic_cast<proof::ClauseHypRule*>(r)) {
                std::vector<int> v;
                for (int i = 0; i < hyp->clause->size(); i++) v.push_back(toInt((*hyp->clause)[i]));
                std::sort(v.begin(), v.end());
                EXPECT_TRUE(inputs.count(v)) << "invented hypothesis " << hyp->clause;
            } else if (auto* contra = dynamic_cast<proof::ContraRule*>(r)) {
                // A theory leaf: the negation of its clause is EUF-inconsistent.
                std::vector<eqsolver::test::Literal> negated;
                for (int i = 0; i < contra->clause->size(); i++) {
                    const Lit l = (*contra->clause)[i];
                    negated.emplace_back(e.var_to_atom[var(l)], sign(l));
                }
                EXPECT_TRUE(eqsolver::test::naive_inconsistent(f, negated)) << "invalid theory leaf "
                                                                             << contra->clause;
                EXPECT_NE(dynamic_cast<eqsolver::EqConflictProof*>(contra->theory_proof), nullptr);
            } else {
                ADD_FAILURE() << "unknown proof leaf";
            }
        });
    }

    std::vector<int> codes(const std::vector<Term*>& clause) {
        std::vector<int> v;
        for (Term* t : clause) {
            bool neg = false;
            while (t->get_kind() == Term::TERM_NOT) {
                t = t->get_child(0);
                neg = !neg;
            }
            v.push_back(toInt(Lit(engine->atom_to_var(t), neg)));
        }
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }

    RandomUf& problem;
    Formula& f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::vector<std::vector<Term*>> input;
    size_t asserted = 0;
};

const char* answer(bool sat) { return sat ? "sat" : "unsat"; }

// z3 decides all of these scripts today, at the normal and the sanitizer scale.
const test::OracleBounds kBounds = test::OracleBounds::decided(0.95);

// Each problem once with a search configuration and once with proofs (each
// cycling through the grid), the first solve over half the conjuncts and
// the second, in the same engine, over all of them.
TEST(EufOracle, AgreesWithZ3) {
    const std::vector<Config> configs = all_configs();
    std::vector<Config> searching, proving;
    for (const Config& c : configs) (c.proofs ? proving : searching).push_back(c);
    const int cases = test::scaled(500);
    std::vector<std::string> scripts, got, what;
    int unsat = 0;
    for (int i = 0; i < cases; i++) {
        if (!test::begin_case(i)) continue;
        Formula f;
        RandomUf problem(f, uint64_t(i) + 1);
        test::note_case(problem.smt2());
        const size_t half = problem.conjuncts.size() / 2;
        for (const Config& c : {searching[size_t(i) % searching.size()], proving[size_t(i) % proving.size()]}) {
            EufRun run(problem, c);
            if (half > 0) {
                got.push_back(answer(run.add_and_solve(0, half)));
                scripts.push_back(problem.smt2(0, half));
                what.push_back("problem " + std::to_string(i) + " half, " + describe(c));
            }
            const bool sat = run.add_and_solve(half, problem.conjuncts.size());
            got.push_back(answer(sat));
            scripts.push_back(problem.smt2());
            what.push_back("problem " + std::to_string(i) + ", " + describe(c));
            unsat += !sat;
            if (::testing::Test::HasFailure()) FAIL() << what.back();
        }
    }
    const std::vector<std::string> expected = test::z3_check(scripts, kBounds, "QF_UFLIA");
    ASSERT_EQ(expected.size(), got.size());
    int disagreements = 0;
    for (size_t i = 0; i < got.size(); i++) {
        if (test::agrees(got[i], expected[i])) continue;
        disagreements++;
        ADD_FAILURE() << "z3 " << expected[i] << ", " << got[i] << ": " << what[i] << "\n" << scripts[i];
    }
    EXPECT_EQ(disagreements, 0);
    // Both answers occur often enough for the checks to mean something.
    std::printf("%d of %d answers unsat\n", unsat, 2 * cases);
    EXPECT_GT(unsat, cases / 5);
    EXPECT_LT(unsat, 2 * cases - cases / 5);
}

TEST(EufOracle, SameAnswersAcrossOptions) {
    const std::vector<Config> configs = all_configs();
    const int cases = test::scaled(120);
    for (int i = 0; i < cases; i++) {
        if (!test::begin_case(i)) continue;
        Formula f;
        test::UfShape shape;
        shape.term_depth = 3;
        RandomUf problem(f, uint64_t(i) + 100000, shape);
        bool first = false;
        for (size_t k = 0; k < configs.size(); k++) {
            EufRun run(problem, configs[k]);
            const bool sat = run.add_and_solve(0, problem.conjuncts.size());
            if (k == 0) first = sat;
            ASSERT_EQ(sat, first) << "problem " << i << ": " << describe(configs[k]) << " differs from "
                                  << describe(configs[0]);
        }
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
