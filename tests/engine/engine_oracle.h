// Checks of the engine's answers: problems as clauses of literal terms over a
// few atoms, with the nogoods of a mock theory; brute force over the atoms;
// a checked solve that verifies models, assumption conflicts (by brute
// force) and, in proof mode, the refutation with the proof checker and the
// origin of each of its leaves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/formula.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"
#include "proof/proof_check.h"
#include "support/cnf_support.h"
#include "support/mock_theory_solver.h"
#include "support/proof_leaves.h"

namespace qorv::test {

using TermClause = std::vector<Term*>;

struct Problem {
    std::vector<Term*> atoms;          // every atom the problem may use
    std::vector<TermClause> clauses;   // input clauses added so far
    std::vector<Nogood> nogoods;       // the mock theory
};

// The atom under NOTs and whether it is negated.
inline std::pair<Term*, bool> atom_of(Term* t) {
    bool neg = false;
    while (t->get_kind() == Term::TERM_NOT) {
        t = t->get_child(0);
        neg = !neg;
    }
    return {t, neg};
}

// Brute force: is there an assignment of the atoms satisfying the clauses,
// violating no nogood, and making every assumption true? The problem as CNF
// over the atoms' indices (a nogood is the clause of its negated literals);
// a term whose atom is not among them is false, its negation true.
inline bool brute_force(const Problem& p, const std::vector<Term*>& assumptions) {
    EXPECT_LE(p.atoms.size(), 20u);
    Cnf cnf;
    cnf.num_vars = int(p.atoms.size());
    std::vector<Lit> fixed;  // the one variable of the atoms outside the list, false
    auto lit_of = [&](Term* t, bool negate) {
        const auto [a, neg] = atom_of(t);
        int i = int(std::find(p.atoms.begin(), p.atoms.end(), a) - p.atoms.begin());
        if (i == int(p.atoms.size())) {
            if (fixed.empty()) fixed.push_back(Lit(cnf.num_vars++, true));
            i = var(fixed[0]);
        }
        return Lit(i, neg != negate);
    };
    for (const auto& c : p.clauses) {
        cnf.clauses.emplace_back();
        for (Term* t : c) cnf.clauses.back().push_back(lit_of(t, false));
    }
    for (const auto& g : p.nogoods) {
        cnf.clauses.emplace_back();
        for (const auto& [t, v] : g) cnf.clauses.back().push_back(lit_of(t, v));
    }
    std::vector<Lit> assumps;
    for (Term* t : assumptions) assumps.push_back(lit_of(t, false));
    assumps.insert(assumps.end(), fixed.begin(), fixed.end());
    return brute_force_sat(cnf, assumps);
}

// The literal set of a clause of the engine, sorted.
inline std::vector<int> codes_of(const Clause* c) {
    std::vector<int> v;
    for (int i = 0; i < c->size(); i++) v.push_back(toInt((*c)[i]));
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Walks a refutation and checks every leaf: a theory leaf (ContraRule), or
// a hypothesis whose clause is an input clause, an assumption unit, or the
// negation of a nogood (a theory clause of the mock without proof).
inline void check_leaves(SmtSolver& e, proof::InferenceRule* root, const Problem& p,
                         const std::vector<Term*>& assumptions) {
    std::set<std::vector<int>> allowed;
    auto code = [&](Term* t) {
        auto [a, neg] = atom_of(t);
        return toInt(Lit(e.atom_to_var(a), neg));
    };
    auto add = [&](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        allowed.insert(v);
    };
    for (const auto& c : p.clauses) {
        std::vector<int> v;
        bool taut = false;
        for (Term* t : c) v.push_back(code(t));
        for (int x : v) taut = taut || std::count(v.begin(), v.end(), x ^ 1);
        if (!taut) add(v);
    }
    for (Term* a : assumptions) add({code(a)});
    for (const auto& g : p.nogoods) {
        std::vector<int> v;
        bool known = true;
        for (const auto& [a, val] : g) {
            known = known && e.find_atom_var(a) >= 0;
            if (known) v.push_back(toInt(Lit(e.find_atom_var(a), val)));
        }
        if (known) add(v);
    }
    for_each_proof_leaf(root, [&](proof::InferenceRule* r) {
        if (auto* hyp = dynamic_cast<proof::ClauseHypRule*>(r)) {
            EXPECT_TRUE(allowed.count(codes_of(hyp->clause))) << "invented hypothesis " << hyp->clause;
        } else {
            EXPECT_NE(dynamic_cast<proof::ContraRule*>(r), nullptr) << "unknown leaf";
        }
    });
}

// Solves and checks the answer against brute force and by itself.
inline bool checked_solve(SmtSolver& e, const Problem& p, const std::vector<Term*>& assumptions) {
    const bool expected = brute_force(p, assumptions);
    const bool got = e.solve(assumptions);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(e.decisionLevel(), 0);
    if (got) {
        auto val = [&](Term* t) {
            auto [a, neg] = atom_of(t);
            const int v = e.find_atom_var(a);
            if (v < 0 || v >= e.model.size() || e.model[v] == l_Undef) return false;
            return (e.model[v] == l_True) != neg;
        };
        for (const auto& c : p.clauses) {
            bool sat = false;
            for (Term* t : c) sat = sat || val(t);
            EXPECT_TRUE(sat);
        }
        for (Term* a : assumptions) EXPECT_TRUE(val(a));
        for (const auto& g : p.nogoods) {
            bool all = true;
            for (const auto& [a, v] : g) all = all && e.find_atom_var(a) >= 0 && val(a) == v;
            EXPECT_FALSE(all) << "model violates a nogood";
        }
        return true;
    }
    if (e.conflict.size() > 0) {
        // Only negated assumptions, and they suffice.
        std::vector<Term*> used;
        for (int i = 0; i < e.conflict.size(); i++) {
            const Lit l = ~e.conflict[i];
            Term* a = e.var_to_atom[var(l)];
            Term* t = sign(l) ? e.formula->make_not(a) : a;
            bool found = false;
            for (Term* x : assumptions) found = found || atom_of(x) == atom_of(t);
            EXPECT_TRUE(found) << "conflict literal is no assumption";
            used.push_back(t);
        }
        EXPECT_FALSE(brute_force(p, used));
    }
    if (e.proof_mode != 0 && !p.clauses.empty()) {
        bool has_empty = false;
        for (const auto& c : p.clauses) has_empty = has_empty || c.empty();
        if (!has_empty) {
            EXPECT_NE(e.unsat_proof, nullptr);
            if (e.unsat_proof != nullptr) {
                EXPECT_TRUE(proof::check(e.unsat_proof, nullptr, &e));
                check_leaves(e, e.unsat_proof, p, assumptions);
            }
        }
    }
    return false;
}

}  // namespace qorv::test
