// The assertion road of an environment over a bare engine, for the oracle
// tests of the bit-vector solvers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/smt_options.h"
#include "engine/smt_solver.h"
#include "preprocess/cnfizer.h"
#include "preprocess/ite_remover.h"
#include "theorysolver/bvsolver/bv_norm_support.h"

namespace qorv::test {

// A Formula, an engine with one theory solver, and the
// assertion road of an environment: level 0 clauses go in as they are, the
// clauses of an open level carry its negated activation variable, and a pop
// adds that variable's negation as a permanent unit.
struct EngineRoad {
    Formula f;
    SmtOptions options;
    std::unique_ptr<SmtSolver> engine;
    std::vector<Term*> activations;                // of the open levels
    std::vector<std::vector<Term*>> level_formulas = std::vector<std::vector<Term*>>(1);  // level 0 first
    int next_activation = 0;
    // Replace term if-then-else by fresh variables first, as the
    // environment does.
    bool remove_term_ites = false;

    explicit EngineRoad(const std::string& tsolver, int dual_rail = 0) {
        options.tsolver = {tsolver};
        options.dual_rail = dual_rail;
        options.print_model = true;
        engine.reset(new SmtSolver(options, &f));
    }

    void add(std::vector<Term*> clause) { engine->add_clause(clause, false, true); }

    void assert_formula(Term* phi) {
        level_formulas.back().push_back(phi);
        if (remove_term_ites) {
            f.set_root_term(phi);
            IteRemover(&f).remove_term_ite();
            phi = f.get_root_term();
        }
        // A converter per assertion, as the environment has: a shared one
        // would hand out variables whose definitions a pop switched off.
        CNFizer cnfizer(&f);
        CNFizer::ClauseList clauses;
        Term* lit = cnfizer.make_cnf_term(phi, clauses);
        ASSERT_NE(lit, nullptr);
        clauses.push_back({lit});
        for (CNFizer::Clause& c : clauses) {
            if (!activations.empty()) c.push_back(f.make_not(activations.back()));
            add(c);
        }
    }
    void push() {
        activations.push_back(test::bv::declare(f, "act" + std::to_string(next_activation++), 0));
        level_formulas.emplace_back();
    }
    void pop() {
        add({f.make_not(activations.back())});
        activations.pop_back();
        level_formulas.pop_back();
    }
    std::vector<Term*> active_formulas() const {
        std::vector<Term*> out;
        for (const auto& level : level_formulas) out.insert(out.end(), level.begin(), level.end());
        return out;
    }
    bool solve() { return engine->solve(activations); }
};

}  // namespace qorv::test
