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
// violating no nogood, and making every assumption true? Each constraint
// becomes bit masks over the atoms' indices first (a term whose atom is not
// among them is false, its negation true).
inline bool brute_force(const Problem& p, const std::vector<Term*>& assumptions) {
    const size_t n = p.atoms.size();
    EXPECT_LE(n, 20u);
    // The atom's bit and whether the term negates it.
    auto bit_of = [&](Term* t) -> std::pair<uint32_t, bool> {
        const auto [a, neg] = atom_of(t);
        const size_t i = std::find(p.atoms.begin(), p.atoms.end(), a) - p.atoms.begin();
        return {i < n ? 1u << i : 0u, neg};
    };
    // An assignment m makes a literal set with masks (pos, neg) true when
    // (m & pos) | (~m & neg) != 0.
    struct Masks {
        uint32_t pos = 0, neg = 0;
    };
    std::vector<Masks> clauses;
    for (const auto& c : p.clauses) {
        Masks k;
        bool always = false;
        for (Term* t : c) {
            const auto [bit, neg] = bit_of(t);
            always = always || (bit == 0 && neg);
            (neg ? k.neg : k.pos) |= bit;
        }
        if (!always) clauses.push_back(k);
    }
    // Assumptions and nogoods: the bits that must be set (one) and clear (zero).
    uint32_t one = 0, zero = 0;
    for (Term* t : assumptions) {
        const auto [bit, neg] = bit_of(t);
        if (bit == 0 && !neg) return false;
        (neg ? zero : one) |= bit;
    }
    std::vector<std::pair<uint32_t, uint32_t>> nogoods;  // (one, zero): all of it holds
    for (const auto& g : p.nogoods) {
        uint32_t g1 = 0, g0 = 0;
        bool never = false;
        for (const auto& [t, v] : g) {
            const auto [bit, neg] = bit_of(t);
            const bool set = v != neg;
            never = never || (bit == 0 && set);
            (set ? g1 : g0) |= bit;
        }
        if (!never) nogoods.emplace_back(g1, g0);
    }
    auto holds = [&](uint32_t m) {
        if ((m & one) != one || (m & zero) != 0) return false;
        for (const Masks& k : clauses)
            if (((m & k.pos) | (~m & k.neg)) == 0) return false;
        for (const auto& [g1, g0] : nogoods)
            if ((m & g1) == g1 && (m & g0) == 0) return false;
        return true;
    };
    for (uint32_t m = 0; m < (1u << n); m++)
        if (holds(m)) return true;
    return false;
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
