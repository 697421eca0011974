// The incremental road against brute force: random problems over theory
// atoms (decided with a mock theory of nogoods) and Boolean variables;
// sequences of clause additions, solves under assumptions, and clauses added
// while the engine stands above decision level 0. Every UNSAT answer in proof
// mode passes the proof checker and its leaves are checked.
#include <gtest/gtest.h>

#include <random>

#include "engine_kit.h"
#include "engine_oracle.h"
#include "support/mock_theory_solver.h"
#include "support/test_scale.h"

namespace qorv::test {
namespace {
namespace QORV_UNITY_ID {

// Builds a small random problem per round and keeps it twice: as clauses in the engine and as a
// Problem that checked_solve judges the answers by. Atoms and nogoods are fixed before the engine
// is made; then six steps on that one engine each add clauses and solve. The Problem and the
// engine must receive the same clauses in step, since each solve answers for all clauses added so
// far in the round. A Config picks the proof mode, the mock theory's behaviour and the conflict
// path.
struct Config {
    int proof_mode;
    bool deduces;
    bool eager;
    bool mixed_cs;
    bool proofs;
};

class RandomRoad : public ::testing::TestWithParam<Config> {};

// Theory and Boolean atoms are drawn alike. The list must not be empty, as its size is the
// divisor.
Term* random_literal(std::mt19937& rng, EngineKit& kit, const std::vector<Term*>& atoms) {
    Term* a = atoms[rng() % atoms.size()];
    return rng() % 2 ? kit.neg(a) : a;
}

TEST_P(RandomRoad, AgreesWithBruteForce) {
    const Config cfg = GetParam();
    // The weights give each listed mode its own seed; for example proof mode 1, deducing, lazy and
    // mixed is 4242 + 7 + 3 + 0 + 11 = 4263.
    const uint32_t seed = 4242 + cfg.proof_mode * 7 + cfg.deduces * 3 + cfg.eager + cfg.mixed_cs * 11;
    std::mt19937 rng(seed);
    int sat = 0, unsat = 0, conflicts = 0;
    const int rounds = scaled(500);
    for (int round = 0; round < rounds; round++) {
        if (!begin_case(round)) continue;
        // Reseeding by round makes a round's problem independent of the rounds before it, so it
        // comes out the same when others are skipped.
        rng.seed(seed * 7919u + uint32_t(round));
        EngineKit kit;
        kit.options.tsolver = {"euf"};
        kit.options.use_proof_logging = cfg.proof_mode;
        kit.options.mixed_cs = cfg.mixed_cs;
        kit.options.incr_tsolvers = round % 2 == 0;
        // With the parity test above, restarts 0, 1 and 2 meet both settings of incr_tsolvers
        // every six rounds.
        kit.options.restarts = round % 3;
        Problem p;
        // 3 to 10 theory atoms and 0 to 4 Boolean ones: at most 14 atoms, or 16384 assignments.
        const int theory = 3 + (int)(rng() % 8), boolean = (int)(rng() % 5);
        for (int i = 0; i < theory; i++) {
            Term* x = kit.intv("x" + std::to_string(i));
            p.atoms.push_back(kit.f.make_leq(x, kit.num(std::to_string(i))));
        }
        for (int i = 0; i < boolean; i++) p.atoms.push_back(kit.boolv("b" + std::to_string(i)));
        MockScript script;
        for (int k = (int)(rng() % 6); k > 0; k--) {
            Nogood g;
            for (int len = 1 + (int)(rng() % 3); len > 0; len--) {
                const bool sign = rng() % 2 == 0;
                // Theory atoms fill the front of p.atoms, so an index below theory never picks a
                // Boolean variable.
                g.emplace_back(p.atoms[rng() % theory], sign);
            }
            script.nogoods.push_back(g);
        }
        script.deduces = cfg.deduces;
        script.eager = cfg.eager;
        script.proofs = cfg.proofs;
        p.nogoods = script.nogoods;
        // Lemma batches the theory hands over at its first checks: negated
        // nogoods (theory-valid, so dropping one is harmless), with any flags.
        std::vector<MockTheorySolver::ClauseBatch> batches(script.nogoods.empty() ? 0 : rng() % 3);
        for (auto& b : batches) {
            for (int k = 1 + (int)(rng() % 3); k > 0; k--) {
                TermClause c;
                // The range is evaluated once, so the whole clause negates a single nogood: (a0
                // true, a1 false) becomes (~a0 or a1). Without nogoods there are no batches, which
                // keeps the modulus from being zero.
                for (const auto& [a, v] : script.nogoods[rng() % script.nogoods.size()])
                    c.push_back(v ? kit.neg(a) : a);
                b.clauses.push_back(c);
            }
            b.flags = TheorySolver::NewClausesFlags(rng() % 8);
        }
        ScopedMockFactory mock("euf", script);
        // Runs for each solver created, so a rebuilt one is handed the batches again.
        mock->on_create = [&batches](MockTheorySolver& m) {
            for (auto& b : batches) m.pending_clauses.push_back(b);
        };
        SmtSolver& e = kit.make_engine();
        // Every atom is known, so the theory's nogoods are all in play.
        for (Term* a : p.atoms) kit.var_of(a);

        for (int step = 0; step < 6; step++) {
            // New clauses, some of them while a few decisions are open.
            const bool above = step > 0 && rng() % 3 == 0 && e.consistent;
            // Decisions are opened only after a first solve and while the engine is not yet
            // refuted.
            if (above) {
                for (int d = 1 + (int)(rng() % 3); d > 0; d--) {
                    Term* t = random_literal(rng, kit, p.atoms);
                    auto [a, neg] = atom_of(t);
                    const Lit l = Lit(kit.var_of(a), neg);
                    // An assigned literal cannot be decided; it just uses up one of the tries.
                    if (e.value(l) != l_Undef) continue;
                    e.newDecisionLevel();
                    e.assume(l);
                    if (e.do_propagation() != nullptr) {
                        // Only the level that failed is undone; earlier decisions stay open for
                        // the clauses below.
                        e.cancelUntil(e.decisionLevel() - 1);
                        break;
                    }
                }
            }
            for (int k = 1 + (int)(rng() % 5); k > 0; k--) {
                TermClause c;
                for (int len = 1 + (int)(rng() % 3); len > 0; len--)
                    c.push_back(random_literal(rng, kit, p.atoms));
                p.clauses.push_back(c);
                e.add_clause(c, false, true);
                // Tested anew for each clause, since adding one or undoing a conflict may have
                // refuted the engine or brought it to level 0.
                if (above && e.consistent && e.decisionLevel() > 0) {
                    // The clause acted at once: propagation leaves no clause
                    // false, or finds the conflict (then the level goes).
                    if (e.do_propagation() != nullptr) {
                        e.cancelUntil(e.decisionLevel() - 1);
                    } else {
                        for (const Clause* x : e.clauses) {
                            bool all_false = true;
                            for (int i = 0; i < x->size(); i++) all_false = all_false && e.value((*x)[i]) == l_False;
                            EXPECT_FALSE(all_false) << "round " << round;
                        }
                    }
                }
            }
            // The test's own decisions must go before the solve, or they would act as extra
            // assumptions.
            if (above) e.cancelUntil(0);
            std::vector<Term*> assumptions;
            // Up to two assumptions, possibly contradictory. They bind this solve alone and never
            // enter p.clauses, so an UNSAT answer here does not settle later steps.
            for (int k = (int)(rng() % 3); k > 0; k--) assumptions.push_back(random_literal(rng, kit, p.atoms));
            const bool got = checked_solve(e, p, assumptions);
            got ? sat++ : unsat++;
            // Also catches failures noted by the clause check above. Stopping here makes the
            // reported round and step those of the first failure.
            if (HasFailure()) {
                ADD_FAILURE() << "round " << round << " step " << step;
                return;
            }
            for (MockTheorySolver* m : mock->alive) {
                // The message is evaluated only when the expectation fails, so front() is not
                // called on an empty list.
                EXPECT_TRUE(m->violations.empty()) << m->violations.front();
                if (!m->violations.empty()) return;
            }
        }
        conflicts += (int)e.num_conflicts;
    }
    // Both answers must occur, or the agreement would have been tested on one side only.
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    RecordProperty("sat", sat);
    RecordProperty("unsat", unsat);
    RecordProperty("conflicts", conflicts);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RandomRoad,
    ::testing::Values(Config{0, false, true, true, false}, Config{0, true, true, true, false},
                      Config{0, true, false, true, false}, Config{0, true, false, false, false},
                      Config{1, true, false, true, false}, Config{1, true, true, false, true},
                      Config{2, true, false, true, true}, Config{1, false, true, true, false}),
    [](const ::testing::TestParamInfo<Config>& info) {
        const Config& c = info.param;
        // Test names must be unique: Config{1, true, true, false, true} gives
        // proof1_eager_nomixed_tproofs. For a solver that does not deduce, eager is left out, so
        // two rows differing only there would clash.
        return "proof" + std::to_string(c.proof_mode) + (c.deduces ? (c.eager ? "_eager" : "_lazy") : "_plain") +
               (c.mixed_cs ? "_mixed" : "_nomixed") + (c.proofs ? "_tproofs" : "");
    });

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv::test
