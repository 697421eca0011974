// Test helpers of the embedded solver: loading a CNF, a checked solve
// (models against every clause, final conflicts re-solved), and Debian's
// minisat as an oracle on files written by the test.
#pragma once

#include <vector>

#include "support/cnf_support.h"
#include "theorysolver/bvsolver/direct/mini_simp_solver.h"

namespace qorv::test::mini {

using Solver = ::qorv::bv::zsolver::mini::Solver;
using SimpSolver = ::qorv::bv::zsolver::mini::SimpSolver;

// Adds the variables and clauses; false when a clause made the set unsatisfiable.
template <class S>
bool load(S& s, const Cnf& cnf) {
    while (s.nVars() < cnf.num_vars) s.newVar();
    vec<Lit> ps;
    for (const auto& c : cnf.clauses) {
        ps.clear();
        for (Lit l : c) ps.push(l);
        if (!s.addClause(ps)) return false;
    }
    return true;
}

// Solves under the assumptions and checks the outcome: a model satisfies
// every clause of cnf and every assumption; a final conflict holds negated
// assumptions that are unsatisfiable with cnf on their own (fresh solver);
// an empty conflict only for an unsatisfiable cnf. Answers the result.
lbool checked_solve(SimpSolver& s, const Cnf& cnf, const std::vector<Lit>& assumps, bool simp,
                    int time_limit = -1, int conflict_limit = -1);

// minisat's answer on cnf: 10 sat, 20 unsat, -1 when minisat is missing, 0
// when it gave none (its watchdog ended it twice).
int minisat_answer(const Cnf& cnf);

}  // namespace qorv::test::mini
