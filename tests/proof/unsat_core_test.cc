// The proof-based unsat core: the input clauses at the hypothesis leaves of
// the refutation, without theory clauses and ignored atoms. Cores of random
// unsatisfiable problems (Boolean, and over a mock theory of nogoods) are
// re-solved in a fresh engine and must be unsatisfiable, made only of input
// clauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/engine_kit.h"
#include "engine/engine_oracle.h"
#include "proof/inference_rule.h"
#include "proof/unsat_core_extractor.h"
#include "support/mock_theory_solver.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// The conjuncts of a core, each as its sorted list of literal terms (a core
// is a conjunction of disjunctions of literal terms).
std::vector<TermClause> clauses_of_core(Term* core) {
    std::vector<TermClause> out;
    if (core->get_kind() == Term::TERM_FALSE) return {TermClause{}};
    std::vector<Term*> conjuncts{core};
    while (!conjuncts.empty()) {
        Term* c = conjuncts.back();
        conjuncts.pop_back();
        if (c->get_kind() == Term::TERM_AND) {
            for (unsigned i = 0; i < c->get_arity(); i++) conjuncts.push_back(c->get_child(i));
            continue;
        }
        TermClause clause;
        std::vector<Term*> disjuncts{c};
        while (!disjuncts.empty()) {
            Term* d = disjuncts.back();
            disjuncts.pop_back();
            if (d->get_kind() == Term::TERM_OR) {
                for (unsigned i = 0; i < d->get_arity(); i++) disjuncts.push_back(d->get_child(i));
            } else {
                clause.push_back(d);
            }
        }
        std::sort(clause.begin(), clause.end());
        out.push_back(clause);
    }
    return out;
}

TermClause sorted(TermClause c) {
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

struct CoreKit : EngineKit {
    explicit CoreKit(int proof_mode) {
        options.use_proof_logging = proof_mode;
        make_engine();
    }
    void add(const TermClause& c) { engine->add_clause(c, false, true); }
};

TEST(UnsatCore, ThreeInputClauses) {
    CoreKit kit(1);
    Term* a = kit.boolv("a");
    Term* b = kit.boolv("b");
    kit.add({a, b});
    kit.add({kit.neg(a)});
    kit.add({kit.neg(b)});
    ASSERT_FALSE(kit.engine->solve({}));
    UnsatCoreExtractor ex(kit.engine.get());
    EXPECT_EQ(ex.get_unsat_core_size(), 3);  // before the core: builds it
    Term* core = ex.get_unsat_core();
    EXPECT_EQ(ex.get_unsat_core_size(), 3);
    EXPECT_EQ(ex.get_unsat_core(), core);
    std::set<TermClause> got;
    for (const auto& c : clauses_of_core(core)) got.insert(c);
    const std::set<TermClause> expected{sorted({a, b}), {kit.neg(a)}, {kit.neg(b)}};
    EXPECT_EQ(got, expected);
}

TEST(UnsatCore, IgnoredActivationAtomsAreLeftOut) {
    struct Case {
        bool all_ignored;
        int size;
    };
    for (const Case& k : {Case{false, 2}, Case{true, 0}}) {
        CoreKit kit(2);
        Term* x = kit.boolv("x");
        Term* act = kit.boolv("act");
        Term* act2 = kit.boolv("act2");
        kit.add({x, kit.neg(act)});
        kit.add(k.all_ignored ? TermClause{kit.neg(act), kit.neg(act2)} : TermClause{kit.neg(x)});
        // The assumptions become unit clauses whose only literal is ignored.
        ASSERT_FALSE(kit.engine->solve({act, act2}));
        std::vector<Term*> ignored{act, act2};
        UnsatCoreExtractor ex(kit.engine.get());
        ex.ignored_terms = &ignored;
        Term* core = ex.get_unsat_core();
        EXPECT_EQ(ex.get_unsat_core_size(), k.size);
        if (k.all_ignored) {
            EXPECT_EQ(core, kit.f.make_false());
        } else {
            std::set<TermClause> got;
            for (const auto& c : clauses_of_core(core)) got.insert(c);
            EXPECT_EQ(got, (std::set<TermClause>{{x}, {kit.neg(x)}}));
        }
    }
}

// Hand-made refutations over the engine's atoms: a clause used twice is
// taken once; theory-flagged hypotheses, theory leaves and null nodes give
// nothing.
TEST(UnsatCore, HandMadeProofs) {
    CoreKit kit(1);
    Term* p = kit.boolv("p");
    Term* q = kit.boolv("q");
    const Lit P = kit.lit(p), Q = kit.lit(q);
    auto clause = [](std::initializer_list<Lit> ls, bool theory) {
        vec<Lit> v;
        for (Lit l : ls) v.push(l);
        return Clause_new(7, v, false, theory);
    };
    Clause* pq = clause({P, Q}, false);
    Clause* not_p = clause({~P}, true);  // theory flag on a hypothesis
    auto* hyp = new proof::ClauseHypRule(pq);
    auto* root = new proof::ResRule(hyp->ref());
    root->add_to_chain(0, hyp);  // the same leaf twice
    root->add_to_chain(0, new proof::ClauseHypRule(not_p));
    root->add_to_chain(1, new proof::ContraRule(clause({~Q}, false), nullptr, nullptr));
    root->add_to_chain(1, nullptr);
    clause_unref(pq);
    clause_unref(not_p);
    kit.engine->unsat_proof = root;
    UnsatCoreExtractor ex(kit.engine.get());
    EXPECT_EQ(ex.get_unsat_core(), kit.f.make_or(p, q));
    EXPECT_EQ(ex.get_unsat_core_size(), 1);
    EXPECT_EQ(ex.clauses.size(), 2u);
    // A second build starts from an empty clause set.
    Clause* q_only = clause({Q}, false);
    auto* other = new proof::ResRule(new proof::ClauseHypRule(q_only));
    clause_unref(q_only);
    kit.engine->unsat_proof = other;
    ex.core = nullptr;
    EXPECT_EQ(ex.get_unsat_core(), q);
    EXPECT_EQ(ex.get_unsat_core_size(), 1);
    EXPECT_EQ(ex.clauses.size(), 1u);
    root->unref();
}

// Random problems: clauses over Boolean atoms and atoms of a mock theory of
// nogoods, solved in proof mode 1 or 2 (some with clauses under an assumed
// activation atom, ignored in the core). The core's clauses are input
// clauses and, with the theory, unsatisfiable again in a fresh engine and by
// brute force.
class CoreOracle : public ::testing::TestWithParam<int> {};

TEST_P(CoreOracle, CoresAreUnsatisfiableInputClauses) {
    const int mode = GetParam();
    std::mt19937 rng(9173 + mode);
    int cores = 0;
    for (int round = 0; round < scaled(1000); round++) {
        if (!begin_case(round)) continue;
        rng.seed(9173u + uint32_t(mode) * 7919u + uint32_t(round));
        EngineKit kit;
        kit.options.tsolver = {"euf"};
        kit.options.use_proof_logging = mode;
        Problem p;
        const int theory = round % 2 == 0 ? 0 : 2 + (int)(rng() % 4);
        const int boolean = 3 + (int)(rng() % 5);
        for (int i = 0; i < theory; i++)
            p.atoms.push_back(kit.f.make_leq(kit.intv("x" + std::to_string(i)), kit.num(std::to_string(i))));
        for (int i = 0; i < boolean; i++) p.atoms.push_back(kit.boolv("b" + std::to_string(i)));
        MockScript script;
        for (int k = theory == 0 ? 0 : 1 + (int)(rng() % 4); k > 0; k--) {
            Nogood g;
            for (int len = 1 + (int)(rng() % 3); len > 0; len--) {
                const bool sign = rng() % 2 == 0;
                g.emplace_back(p.atoms[rng() % theory], sign);
            }
            script.nogoods.push_back(g);
        }
        script.deduces = round % 3 == 0;
        script.proofs = true;
        p.nogoods = script.nogoods;
        ScopedMockFactory mock("euf", script);
        SmtSolver& e = kit.make_engine();
        for (Term* a : p.atoms) kit.var_of(a);
        // Some problems put part of their clauses under an activation atom
        // that is assumed true and ignored in the core.
        Term* act = round % 3 == 0 ? kit.boolv("act") : nullptr;
        const int n_clauses = (int)p.atoms.size() * 2 + (int)(rng() % 8);
        for (int k = 0; k < n_clauses; k++) {
            TermClause c;
            for (int len = rng() % 8 == 0 ? 1 : 2 + (int)(rng() % 2); len > 0; len--) {
                Term* a = p.atoms[rng() % p.atoms.size()];
                Term* l = rng() % 2 ? kit.neg(a) : a;
                if (std::find(c.begin(), c.end(), l) == c.end()) c.push_back(l);
            }
            p.clauses.push_back(c);
            if (act != nullptr && rng() % 2 == 0) c.push_back(kit.neg(act));
            e.add_clause(c, false, true);
        }
        std::vector<Term*> assumptions;
        if (act != nullptr) assumptions.push_back(act);
        if (e.solve(assumptions) || e.unsat_proof == nullptr) continue;
        ASSERT_TRUE(proof::check(e.unsat_proof, nullptr, &e)) << "round " << round;
        cores++;

        UnsatCoreExtractor ex(&e);
        if (act != nullptr) ex.ignored_terms = &assumptions;
        // The false core: the theory alone is unsatisfiable.
        Term* core_term = ex.get_unsat_core();
        const std::vector<TermClause> core =
            core_term == kit.f.make_false() ? std::vector<TermClause>{} : clauses_of_core(core_term);
        std::set<TermClause> inputs;
        for (const auto& c : p.clauses) inputs.insert(sorted(c));
        Problem again;
        again.atoms = p.atoms;
        again.nogoods = p.nogoods;
        for (const TermClause& c : core) {
            EXPECT_TRUE(inputs.count(c) != 0) << "round " << round << ": core clause is no input clause";
            again.clauses.push_back(c);
        }
        // Equal disjunctions are one conjunct of the term.
        EXPECT_LE(core.size(), (size_t)ex.get_unsat_core_size());
        EXPECT_EQ(core.empty(), ex.get_unsat_core_size() == 0);
        EXPECT_FALSE(brute_force(again, {})) << "round " << round;
        SmtOptions fresh_options;
        fresh_options.tsolver = {"euf"};
        SmtSolver e2(fresh_options, &kit.f);
        for (Term* a : p.atoms) {
            int v;
            e2.add_atom(a, &v);
        }
        for (const TermClause& c : again.clauses) e2.add_clause(c, false, true);
        EXPECT_FALSE(e2.solve({})) << "round " << round;
        if (HasFailure()) return;
    }
    EXPECT_GT(cores, scaled(1000) / 10);
    RecordProperty("cores", cores);
}

INSTANTIATE_TEST_SUITE_P(ProofModes, CoreOracle, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "mode" + std::to_string(i.param);
                         });

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
