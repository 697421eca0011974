// The search of the embedded solver: passes with conflict budgets and
// learnt limits, the budgeted solve, learnt-clause reduction, level-0
// simplification, assumptions by propagation and the progress output.
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/os.h"
#include "engine/sort.h"
#include "theorysolver/bvsolver/direct/mini_solver.h"

namespace qorv::bv::zsolver::mini {

namespace {

// A pass budget as an int: past the int range it is the most negative int,
// which the pass reads as no budget.
int budget_to_int(double d) {
    // The negated test also sends NaN to INT_MIN, and the cast below then only sees values that
    // fit; converting a larger double to int would be undefined.
    if (!(d < 2147483648.0)) return INT_MIN;
    return (int)d;
}

int clamp_to_int(uint64_t n) { return n > (uint64_t)INT_MAX ? INT_MAX : (int)n; }

// Flushing stdout first keeps the progress text in order with ordinary output when both streams go
// to the same terminal.
void write_stderr(const char* text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// x before y when x is longer than binary and (y is binary or less active).
struct reduceDB_lt {
    bool operator()(const Clause* x, const Clause* y) const {
        // Sorting with this order puts the least active long clauses in front and the binary ones
        // at the end, which reduceDB relies on when it treats the first half differently.
        return x->size() > 2 && (y->size() == 2 || x->activity() < y->activity());
    }
};

}  // namespace

// Runs one pass: propagate, learn from a conflict, or else decide. Negative budgets mean no bound.
// A pass that gives up backtracks to level 0, but l_True leaves the trail standing so that the
// caller can still copy the assignment.
lbool Solver::search(int nof_conflicts, int nof_learnts) {
    starts++;
    int pass_conflicts = 0;
    vec<Lit>& learnt = learnt_scratch;

    for (;;) {
        Clause* confl = propagate();
        if (confl != nullptr) {
            conflicts++;
            // A conflict without decisions refutes the clauses themselves. The conflict vector is
            // left alone, and solve_until takes an empty one as the sign of permanent
            // inconsistency.
            if (decisionLevel() == 0) return l_False;
            learnt.clear();
            int backtrack_level;
            analyze(confl, learnt, backtrack_level);
            cancelUntil(backtrack_level);
            if (learnt.size() == 1) {
                // A unit clause is not stored; its literal goes on the trail without a reason
                // clause.
                uncheckedEnqueue(learnt[0], nullptr);
            } else {
                Clause* c = Clause::make(learnt, true);
                learnt_clauses.push(c);
                attachClause(*c);
                claBumpActivity(*c);
                // After the backtrack learnt[0] is the literal the new clause forces, so the
                // clause is recorded as its reason and counts as locked while that holds.
                uncheckedEnqueue(learnt[0], c);
            }
            pass_conflicts++;
            var_bump *= var_bump_growth;
            clause_bump *= clause_bump_growth;
            // The CPU clock is read only at every DEADLINE_CHECK_CONFLICTS-th conflict, so a pass
            // can run somewhat past its deadline.
            if (pass_conflicts % DEADLINE_CHECK_CONFLICTS == 0 && past_deadline()) {
                progress = progressEstimate();
                cancelUntil(0);
                return l_Undef;
            }
            continue;
        }

        // Tested only once propagation ends without conflict, so a learnt clause has taken effect
        // before the pass stops.
        if (nof_conflicts >= 0 && pass_conflicts >= nof_conflicts) {
            progress = progressEstimate();
            cancelUntil(0);
            return l_Undef;
        }
        if (decisionLevel() == 0 && !simplify()) return l_False;
        // Level-0 facts do not count against the learnt limit.
        if (nof_learnts >= 0 && learnt_clauses.size() - nAssigns() >= nof_learnts) reduceDB();

        Lit next = lit_Undef;
        // Each assumption owns one decision level, and the current level is the index of the next
        // assumption to place. Backtracking below some of them makes this loop place them again.
        while (decisionLevel() < assumptions.size()) {
            const Lit p = assumptions[decisionLevel()];
            if (value(p) == l_True) {
                // An assumption that already holds still gets an empty level; without it level and
                // index would drift apart.
                newDecisionLevel();
            } else if (value(p) == l_False) {
                // The clauses and earlier assumptions force p false, so the answer holds under
                // these assumptions only, and conflict receives the explanation.
                analyzeFinal(~p, conflict);
                return l_False;
            } else {
                next = p;
                break;
            }
        }
        if (next == lit_Undef) {
            decisions++;
            next = pickBranchLit(1, random_decision_freq);
            // No decision variable is left unassigned and propagation found no conflict, so the
            // assignment is a model.
            if (next == lit_Undef) return l_True;
        }
        newDecisionLevel();
        uncheckedEnqueue(next, nullptr);
    }
}

void Solver::printStatsLine(double nof_learnts) const {
    const double per_clause = nLearnts() > 0 ? (double)learnt_literals / nLearnts() : 0.0;
    std::fflush(stdout);
    std::fprintf(stderr, "| %9d | %7d %8d %8d | %8d %8d %6.0f | %6.3f %% |\n", clamp_to_int(conflicts),
                 decision_heap.size(), nClauses(), clamp_to_int(problem_literals),
                 budget_to_int(nof_learnts), nLearnts(), per_clause, progress * 100);
    std::fflush(stderr);
}

// A result of 0 stands for no deadline, which is why past_deadline first tests for a positive
// value.
double Solver::deadline_after(int seconds) { return seconds >= 1 ? get_cpu_time_sec() + seconds : 0.0; }

bool Solver::past_deadline() const { return search_deadline > 0 && get_cpu_time_sec() >= search_deadline; }

lbool Solver::solve(const vec<Lit>& assumps, int time_limit, int conflict_limit) {
    return solve_until(assumps, deadline_after(time_limit), conflict_limit);
}

lbool Solver::solve_until(const vec<Lit>& assumps, double deadline, int conflict_limit) {
    model.clear();
    conflict.clear();
    // Once the clauses are known to be contradictory each later call ends here, with model and
    // conflict both empty.
    if (!consistent) return l_False;
    cancelUntil(0);

    search_deadline = deadline;
    assumps.copyTo(assumptions);
    double nof_conflicts = first_restart_conflicts;
    double nof_learnts = nClauses() * learnt_limit_factor;

    if (verbosity >= 1)
        write_stderr(
            "============================[ Search Statistics ]==============================\n"
            "| Conflicts |          ORIGINAL         |          LEARNT          | Progress |\n"
            "|           |    Vars  Clauses Literals |    Limit  Clauses Lit/Cl |          |\n"
            "===============================================================================\n");

    lbool status = l_Undef;
    const char* budget_line = nullptr;
    for (;;) {
        if (verbosity >= 1) printStatsLine(nof_learnts);
        status = search(budget_to_int(nof_conflicts), budget_to_int(nof_learnts));
        if (status == l_Undef) {
            // Limits are compared between passes, and conflicts is a running total that this
            // method does not reset. With passes of 100 and 150 conflicts, a limit of 120 is
            // noticed only after the second.
            if (past_deadline())
                budget_line = "============================= Time limit reached ==============================\n";
            else if (conflict_limit >= 0 && conflicts >= (uint64_t)conflict_limit)
                budget_line =
                    "============================== Conflict limit reached ==============================\n";
            if (budget_line != nullptr) break;
        }
        random_decision_freq *= 0.8;
        if (status != l_Undef) break;
        // Growing budgets make restarts rarer: with a first budget of 100 and a growth of 1.5 the
        // passes get 100, 150 and 225 conflicts.
        nof_conflicts *= restart_growth;
        nof_learnts *= learnt_limit_growth;
    }
    if (verbosity >= 1) {
        if (budget_line != nullptr) write_stderr(budget_line);
        write_stderr("===============================================================================\n");
    }

    search_deadline = 0;
    // The values must be copied before cancelUntil(0) below undoes the assignment.
    if (status == l_True) {
        values.copyTo(model);
    } else if (status == l_False && conflict.size() == 0) {
        consistent = false;
    }
    cancelUntil(0);
    return status;
}

// Runs a single pass with n as both conflict and learnt limit, under whatever assumptions are
// already set. It copies no model; an n beyond the int range means no limit.
lbool Solver::solve(unsigned n) {
    const int budget = n > (unsigned)INT_MAX ? INT_MIN : (int)n;
    const lbool status = search(budget, budget);
    cancelUntil(0);
    return status;
}

void Solver::reduceDB() {
    if (nLearnts() == 0) return;
    // The activity floor is the average share of one bump: with clause_bump 1 and 1000 learnt
    // clauses, anything below 0.001 goes, even from the more active half.
    const double limit = clause_bump / nLearnts();
    sort(learnt_clauses, reduceDB_lt());
    const int half = nLearnts() / 2;
    bool any = false;
    for (int i = 0; i < nLearnts(); i++) {
        Clause* c = learnt_clauses[i];
        // Binary clauses are kept, and so are locked ones, since the trail still refers to them as
        // reasons.
        if (c->size() > 2 && !locked(*c) && (i < half || c->activity() < limit)) {
            detachClauseLazy(*c);
            any = true;
        }
    }
    // Detaching was lazy, so the marked clauses are released together here instead of one by one
    // in the loop.
    if (any) releaseRemoved(learnt_clauses);
}

bool Solver::simplify() {
    if (!consistent || propagate() != nullptr) {
        consistent = false;
        return false;
    }
    // Another sweep pays off only after new level-0 assignments and once the propagation budget
    // set by the last sweep is used up.
    if (nAssigns() == simplify_assigns || simplify_props_budget > 0) return true;

    removeSatisfied(learnt_clauses);
    if (prune_problem_clauses) removeSatisfied(problem_clauses);
    // Assignments at level 0 are not undone by backtracking, so those variables need no place in
    // the heap.
    decision_heap.filter([this](int v) { return values[v] == l_Undef && is_decision[v]; });

    simplify_assigns = nAssigns();
    simplify_props_budget = (int64_t)(problem_literals + learnt_literals);
    return true;
}

// Weighs the assignments of level i by (1/nVars)^i, so low levels dominate. With 4 variables, 2
// set at level 0 and 1 at level 1, the result is (2 + 0.25) / 4 = 0.5625.
double Solver::progressEstimate() const {
    if (nVars() == 0) return 0.0;
    const double F = 1.0 / nVars();
    double sum = 0.0;
    for (int i = 0; i <= decisionLevel(); i++) {
        const int beg = i == 0 ? 0 : level_starts[i - 1];
        const int end = i == decisionLevel() ? trail.size() : level_starts[i];
        sum += std::pow(F, i) * (end - beg);
    }
    return sum / nVars();
}

// Tests p by propagation alone, so true means only that no conflict showed up. A p that is already
// false returns before a level is opened; a conflict found later leaves the new level for the
// caller to cancel.
bool Solver::assume(Lit p) {
    if (!consistent) return false;
    if (value(p) == l_False) {
        analyzeFinal(~p, conflict);
        return false;
    }
    newDecisionLevel();
    if (value(p) == l_True) return true;
    assumptions.push(p);
    uncheckedEnqueue(p, nullptr);
    Clause* confl = propagate();
    if (confl == nullptr) return true;
    analyzeFinal(confl, conflict);
    return false;
}

}  // namespace qorv::bv::zsolver::mini
