// OpenClauseIndex against a recount: over random runs of decisions,
// propagated-like assignments and backtracks of every depth, with clauses
// added between them, open() holds exactly the clauses without a true
// literal, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/open_clause_index.h"
#include "engine/solver.h"
#include "support/random_uf.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::Rng;

std::vector<Clause*> recount(const Solver& s, const std::vector<Clause*>& all) {
    std::vector<Clause*> open;
    for (Clause* c : all) {
        bool sat = false;
        for (int i = 0; i < c->size() && !sat; i++) sat = s.value((*c)[i]) == l_True;
        if (!sat) open.push_back(c);
    }
    std::sort(open.begin(), open.end());
    return open;
}

// Assigns an open variable at the current level, as a decision or not.
void assign_some(Solver& s, Rng& rng) {
    const int n = s.nVars();
    for (int tries = 0; tries < 4 * n; tries++) {
        const int v = rng.below(n);
        if (s.value(v) != l_Undef) continue;
        s.uncheckedEnqueue(Lit(v, rng.chance(50)), nullptr);
        return;
    }
}

TEST(OpenClauseIndex, OpenClausesMatchARecountOverRandomTrails) {
    for (int seed = 1; seed <= 60; seed++) {
        Rng rng{uint64_t(seed)};
        Solver s;
        const int n = 4 + rng.below(10);
        while (s.nVars() < n) s.newVar();
        std::vector<Clause*> all;
        {
            OpenClauseIndex index;
            for (int step = 0; step < 300; step++) {
                const int pick = rng.below(10);
                if (pick < 2) {  // a clause over distinct variables
                    vec<Lit> lits;
                    const int size = 1 + rng.below(std::min(n, 4));
                    while (lits.size() < size) {
                        const bool negated = rng.chance(50);
                        const Lit p(rng.below(n), negated);
                        bool seen = false;
                        for (Lit q : lits) seen = seen || var(q) == var(p);
                        if (!seen) lits.push(p);
                    }
                    all.push_back(Clause_new(int(all.size()), lits, true, false));
                    index.add(all.back());
                } else if (pick < 5) {
                    s.newDecisionLevel();
                    assign_some(s, rng);
                } else if (pick < 8) {
                    assign_some(s, rng);  // at the current level, level 0 included
                } else if (s.decisionLevel() > 0) {
                    const int to = rng.below(s.decisionLevel());
                    index.backtracked_to(to);
                    s.cancelUntil(to);
                }
                if (rng.chance(60)) {
                    index.refresh(s);
                    std::vector<Clause*> got(index.open().begin(), index.open().end());
                    std::sort(got.begin(), got.end());
                    ASSERT_EQ(got, recount(s, all)) << "seed " << seed << " step " << step;
                }
            }
        }
        for (Clause* c : all) clause_unref(c);
    }
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
