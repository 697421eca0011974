// The plain CDCL loop of the core: search runs with conflict and learnt-clause
// budgets, the geometric restart loop, learnt-clause reduction, level-0
// simplification, the progress estimate and the debugging checks.
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/solver.h"
#include "engine/sort.h"
#include "proof/inference_rule.h"

namespace qorv {

namespace {
// A double budget as an int, clamped to the int range.
int clamp_to_int(double d) {
    // NaN is the one value unequal to itself. It must be caught here, because the comparisons
    // below are false for it and the cast would be undefined.
    if (!(d == d)) return INT_MAX;
    if (d >= (double)INT_MAX) return INT_MAX;
    if (d <= (double)INT_MIN) return INT_MIN;
    return (int)d;
}
int clamp_to_int(uint64_t n) { return n > (uint64_t)INT_MAX ? INT_MAX : (int)n; }
}  // namespace

// Each round propagates, then either learns from a conflict or opens one decision level. l_True
// leaves the full trail in place for solve to copy, l_False means refuted, possibly only under the
// assumptions, and l_Undef means the conflict budget ran out. A negative budget means no limit.
lbool Solver::search(int nof_conflicts, int nof_learnts) {
    num_restarts++;
    int run_conflicts = 0;
    vec<Lit>& learnt = learnt_scratch;

    for (;;) {
        Clause* confl = propagate();
        if (confl != nullptr) {
            num_conflicts++;
            run_conflicts++;
            // A conflict at level 0 rests on no assumption, so the conflict vector stays empty,
            // which solve reads as unsatisfiable for good.
            if (decisionLevel() == 0) {
                if (proof_mode != 0) build_toplevel_conflict_proof(confl);
                return l_False;
            }
            learnt.clear();
            int backtrack_level;
            analyze(confl, learnt, backtrack_level);
            // The backjump must come before the enqueue below: it unassigns learnt[0] while the
            // other literals stay false, so the clause is unit and uncheckedEnqueue may be used.
            cancelUntil(backtrack_level);
            // With proof logging even a unit becomes a clause, because later chains look up the
            // proof of each reason through its clause.
            if (proof_mode != 0) {
                Clause* c = Clause_new(next_clause_id++, learnt, true, false);
                if (learnt.size() == 1) {
                    unwatched_clauses.push(c);
                } else {
                    learnt_clauses.push(c);
                    attachClause(*c);
                    claBumpActivity(*c);
                }
                uncheckedEnqueue(learnt[0], c);
                store_proof(c, last_learnt_proof);
                // store_proof took over the reference, so the pointer is cleared without an unref.
                last_learnt_proof = nullptr;
            } else if (learnt.size() == 1) {
                // A learnt unit backjumps to level 0, where analyze ignores literals when proofs
                // are off, so no reason is needed.
                uncheckedEnqueue(learnt[0], nullptr);
            } else {
                Clause* c = Clause_new(next_clause_id++, learnt, true, false);
                learnt_clauses.push(c);
                attachClause(*c);
                claBumpActivity(*c);
                uncheckedEnqueue(learnt[0], c);
            }
            varDecayActivity();
            claDecayActivity();
            continue;
        }

        // Reached only after propagation without conflict, so a run can exceed its budget when
        // conflicts follow one another directly. The estimate reads the trail and must precede
        // cancelUntil.
        if (nof_conflicts >= 0 && run_conflicts >= nof_conflicts) {
            progress_estimate = progressEstimate();
            cancelUntil(0);
            return l_Undef;
        }
        if (decisionLevel() == 0 && !simplify()) return l_False;
        // Level-0 units are not counted against the learnt budget.
        if (nof_learnts >= 0 && learnt_clauses.size() - nAssigns() >= nof_learnts) reduceDB();

        Lit next = lit_Undef;
        // Assumptions own the first decision levels, one each: assumptions[i] belongs to level i +
        // 1. After a backjump into them, this loop decides the lost ones again.
        while (decisionLevel() < assumptions.size()) {
            const Lit p = assumptions[decisionLevel()];
            if (value(p) == l_True) {
                // An assumption that already holds still gets a level, left empty, to keep that
                // numbering. With assumptions a, b and b implied by a, level 1 holds both, level 2
                // is empty and free decisions start at level 3.
                newDecisionLevel();
            } else if (value(p) == l_False) {
                // Fills conflict with ~p and the negations of the assumptions that forced it. It
                // has to run before the proof is built, since it gives those assumptions their
                // unit reasons.
                analyzeFinal(~p, conflict);
                if (proof_mode != 0) build_toplevel_conflict_proof(p);
                return l_False;
            } else {
                next = p;
                break;
            }
        }
        if (next == lit_Undef) {
            num_decisions++;
            next = pickBranchLit(polarity_mode, random_decision_freq);
            if (next == lit_Undef) return l_True;
        }
        // The level is opened first because uncheckedEnqueue records the current level for the
        // variable.
        newDecisionLevel();
        uncheckedEnqueue(next, nullptr);
    }
}

static void write_stderr_line(const char* text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void Solver::print_progress_line(double nof_learnts) {
    const double per_clause =
        learnt_clauses.size() > 0 ? (double)num_learnt_literals / learnt_clauses.size() : 0.0;
    std::fflush(stdout);
    std::fprintf(stderr, "| %9d | %7d %8d %8d | %8d %8d %6.0f | %6.3f %% |\n",
                 clamp_to_int(num_conflicts), decision_heap.size(), nClauses(),
                 clamp_to_int(num_problem_literals), clamp_to_int(nof_learnts), nLearnts(),
                 per_clause, progress_estimate * 100);
    std::fflush(stderr);
}

bool Solver::solve() {
    vec<Lit> none;
    return solve(none);
}

// Once consistent is false, later calls fail at once with conflict empty. Otherwise search is
// repeated with growing budgets until it decides, and the trail is taken back to level 0 before
// returning.
bool Solver::solve(const vec<Lit>& assumps) {
    model.clear();
    conflict.clear();
    if (!consistent) return false;

    assumps.copyTo(assumptions);
    // The budgets stay doubles so that growth is not lost to rounding: a first budget of 100 and a
    // growth of 1.5 give runs of 100, 150, 225 and 337 (from 337.5) conflicts.
    double nof_conflicts = restart_first_conflicts;
    double nof_learnts = nClauses() * learnt_size_factor;
    lbool status = l_Undef;

    if (verbosity >= 1) {
        write_stderr_line(
            "============================[ Search Statistics ]==============================\n"
            "| Conflicts |          ORIGINAL         |          LEARNT          | Progress |\n"
            "|           |    Vars  Clauses Literals |    Limit  Clauses Lit/Cl |          |\n"
            "===============================================================================\n");
    }
    while (status == l_Undef) {
        if (verbosity >= 1) print_progress_line(nof_learnts);
        status = search(clamp_to_int(nof_conflicts), clamp_to_int(nof_learnts));
        nof_conflicts *= restart_growth;
        nof_learnts *= learnt_size_growth;
    }
    if (verbosity >= 1)
        write_stderr_line(
            "===============================================================================\n");

    if (status == l_True) {
        // The values must be copied before cancelUntil(0) below unassigns them.
        model.growTo(nVars());
        for (int i = 0; i < nVars(); i++) model[i] = assignment[i];
    } else if (conflict.size() == 0) {
        // analyzeFinal always puts at least one literal in conflict, so an empty one means the
        // clauses alone are contradictory.
        consistent = false;
    }
    cancelUntil(0);
    return status == l_True;
}

void Solver::reduceDB() {
    if (learnt_clauses.size() == 0) return;
    // One bump shared among the learnt clauses: with a bump of 1 and 1000 clauses the limit is
    // 0.001.
    const double limit = clause_bump / learnt_clauses.size();
    // Puts long clauses first, least active in front, and binary ones last, so the lower half
    // holds the best candidates for removal.
    sort(learnt_clauses, reduceDB_lt());
    const int half = learnt_clauses.size() / 2;
    int i, j;
    begin_clause_removal();
    for (i = j = 0; i < learnt_clauses.size(); i++) {
        Clause* c = learnt_clauses[i];
        // Binary clauses and current reasons stay; a removed reason would leave a dangling pointer
        // in reason. In the upper half only clauses below the limit go.
        const bool removable = c->size() > 2 && !locked(*c) && (i < half || c->activity() < limit);
        if (removable)
            removeClause(*c);
        else
            learnt_clauses[j++] = c;
    }
    end_clause_removal();
    learnt_clauses.shrink(i - j);
}

void Solver::removeSatisfied(vec<Clause*>& list) {
    int i, j;
    begin_clause_removal();
    for (i = j = 0; i < list.size(); i++) {
        Clause* c = list[i];
        // A reason clause is satisfied by the very literal it implied, so the lock test is what
        // keeps it.
        if (!locked(*c) && satisfied(*c))
            removeClause(*c);
        else
            list[j++] = c;
    }
    end_clause_removal();
    list.shrink(i - j);
}

// Expects decision level 0: only there is a satisfied clause satisfied for good and free to be
// removed. False means the clause set is refuted.
bool Solver::simplify() {
    if (!consistent) return false;
    Clause* confl = propagate();
    if (confl != nullptr) {
        if (proof_mode != 0) build_toplevel_conflict_proof(confl);
        consistent = false;
        return false;
    }
    // A sweep pays only after new level-0 assignments, and simp_props, reset below to the total
    // literal count, holds off the next one while it is positive.
    if (nAssigns() == simp_assigns || simp_props > 0) return true;

    removeSatisfied(learnt_clauses);
    if (simplify_problem_clauses) removeSatisfied(clauses);
    decision_heap.filter([this](int v) { return assignment[v] == l_Undef && is_decision[v]; });

    simp_assigns = nAssigns();
    simp_props = (int64_t)(num_problem_literals + num_learnt_literals);
    return true;
}

// Weights the share of variables assigned at level i by (1 / nVars)^i, so deep levels hardly
// count. With 10 variables, 3 set at level 0 and 4 at level 1, the result is (3 + 0.4) / 10 =
// 0.34.
double Solver::progressEstimate() const {
    if (nVars() == 0) return 0;
    double progress = 0;
    const double F = 1.0 / nVars();
    for (int i = 0; i <= decisionLevel(); i++) {
        const int beg = i == 0 ? 0 : level_start[i - 1];
        const int end = i == decisionLevel() ? trail.size() : level_start[i];
        progress += std::pow(F, i) * (end - beg);
    }
    return progress / nVars();
}

void Solver::verifyModel() {
    std::fflush(stdout);
    for (const Clause* c : clauses) {
        bool sat = false;
        for (int j = 0; j < c->size() && !sat; j++) {
            const Lit l = (*c)[j];
            // A variable beyond the end of model counts as not satisfying the clause.
            sat = var(l) < model.size() && (model[var(l)] ^ sign(l)) == l_True;
        }
        if (sat) continue;
        std::fprintf(stderr, "unsatisfied clause: ");
        for (int j = 0; j < c->size(); j++) {
            const Lit l = (*c)[j];
            const lbool v = value(l);
            std::fprintf(stderr, "%s%d:%c ", sign(l) ? "-" : "", var(l) + 1,
                         v == l_True ? '1' : (v == l_False ? '0' : 'X'));
        }
        std::fprintf(stderr, "\n");
    }
    if (verbosity > 0) std::fprintf(stderr, "Verified %d original clauses.\n", nClauses());
    std::fflush(stderr);
}

// Recounts the literals of unmarked problem clauses and only reports a difference; the counter
// itself, which simplify uses for its budget, is left as it is.
void Solver::checkLiteralCount() {
    int64_t count = 0;
    for (const Clause* c : clauses)
        if (c->mark() == 0) count += c->size();
    if ((int64_t)num_problem_literals != count) {
        std::fflush(stdout);
        std::fprintf(stderr, "literal count: %d, real value = %d\n",
                     clamp_to_int(num_problem_literals), clamp_to_int((uint64_t)count));
        std::fflush(stderr);
    }
}

}  // namespace qorv
