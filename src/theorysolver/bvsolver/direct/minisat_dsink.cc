/*
 * Passes the clauses collected in buffer to the embedded solver and runs that solver under
 * assumptions. Variables are created first and filed by bit position, then clauses refer to them,
 * and each clause handed over updates base_level, the level to which later solves and
 * clear_assumptions return. A basic solve resets the restart settings and searches once; a
 * horizontal solve repeats basic solves while it turns on decisions for one bit position after
 * another.
 */
#include "theorysolver/bvsolver/direct/minisat_dsink.h"

#include "core/logger.h"

namespace qorv::bv::zsolver {

minisat_dsink::minisat_dsink(int level) : log_level(level) {
    // A log level of 0 silences the solver whatever the Logger's verbosity is.
    solver.verbosity = log_level * the_logger().verbosity;
}

minisat_dsink::~minisat_dsink() = default;

l_bool minisat_dsink::newAtom(int bit, construct_t) {
    const int v = solver.newVar(true, true);
    // A variable with a negative position joins no level, so clear_levels never takes its decision
    // flag away.
    if (bit >= 0) {
        if ((int)bit_levels.size() <= bit) bit_levels.resize(bit + 1);
        if (!bit_levels[bit]) bit_levels[bit] = std::make_unique<std::vector<int>>();
        bit_levels[bit]->push_back(v);
    }
    if (bit > top_bit) top_bit = bit;
    return l_bool::of_var(v);
}

void minisat_dsink::add_clause() {
    sat_clause.clear();
    for (const l_bool l : buffer) {
        if (l == lb_True) {
            buffer.clear();
            return;
        }
        if (l != lb_False) sat_clause.push(to_lit(l));
    }
    // If each literal was the false constant, the solver receives an empty clause, which makes the
    // set unsatisfiable.
    solver.addClause(sat_clause);
    sat_clause.clear();
    buffer.clear();
    base_level = solver.decisionLevel();
}

void minisat_dsink::reset_activities() {
    // Equal activities keep the decision heap ordered.
    for (int v = 0; v < solver.nVars(); v++) solver.var_activity[v] = 0;
    solver.var_bump = 1.0;
}

void minisat_dsink::isAtom(l_bool l) {
    if (l.is_literal()) solver.freeze(l.var());
}

l_bool minisat_dsink::create_alias(l_bool l) {
    // Position 0 puts the alias in the first level that a horizontal solve switches on.
    const l_bool a = newAtom(0, CONSTRUCT_PLAIN);
    clause(-l, a);
    clause(-a, l);
    return a;
}

bool minisat_dsink::assume(l_bool l) {
    if (l == lb_False) return false;
    if (l == lb_True) return true;
    return solver.assume(to_lit(l));
}

void minisat_dsink::clear_assumptions() {
    solver.cancelUntil(base_level);
    solver.assume_reset();
}

lbool minisat_dsink::model(int v) const {
    return v >= 0 && v < solver.model.size() ? solver.model[v] : l_Undef;
}

lbool minisat_dsink::solve(const vec<Lit>& assumptions, int timeout, bool simp, int conflicts, bool horiz) {
    if (log_level > 0)
        the_logger() << loglevel(1) << "timeout = " << timeout << " simp = " << (int)simp
                     << " conflicts = " << conflicts << " horizontal = " << (int)horiz << EndLog;
    return horiz ? solve_horizontal(assumptions, timeout, simp)
                 : solve_basic(assumptions, timeout, simp, conflicts);
}

lbool minisat_dsink::solve_basic(const vec<Lit>& assumptions, int timeout, bool simp, int conflicts) {
    solver.cancelUntil(base_level);
    if (!first_simplify_done) {
        // Clauses unsatisfiable at level 0 leave the solver inconsistent, and
        // the solve below answers false with an empty conflict.
        first_simplify_done = true;
        solver.simplify();
    }
    solver.restart_growth = 1.5;
    solver.first_restart_conflicts = 100;
    // The solver compares its conflict limit with this running total, so the reset makes the limit
    // count for this solve alone.
    solver.conflicts = 0;
    solver.random_decision_freq = 0.1;
    return solver.solve(assumptions, timeout, conflicts, simp);
}

lbool minisat_dsink::solve_horizontal(const vec<Lit>& assumptions, int timeout, bool simp) {
    solver.cancelUntil(base_level);
    clear_levels();
    if (log_level > 0)
        the_logger() << loglevel(1) << "Horizontal timeout = " << timeout << " simp "
                     << (simp ? "true" : "false") << EndLog;
    lbool status = solve(assumptions, timeout, simp, -1, false);
    // A model found while levels are off may leave their variables open, so only l_True leads to
    // another round; l_False is final because all clauses were present. With positions 0 to 2
    // there are up to four solves: no level, then 0, 0-1 and 0-2.
    while (status == l_True && !add_level()) {
        if (log_level > 0) the_logger() << loglevel(1) << "### LEVEL " << active_levels << EndLog;
        status = solve(assumptions, timeout, simp, -1, false);
    }
    // Gives all filed variables their decision flag back, since a later basic solve does not do so
    // itself.
    activate_all_levels();
    return status;
}

void minisat_dsink::set_level_decisions(const std::vector<int>& level, bool decision) {
    for (const int v : level) solver.setDecisionVar(v, decision);
}

void minisat_dsink::clear_levels() {
    for (const auto& level : bit_levels)
        if (level) set_level_decisions(*level, false);
    active_levels = 0;
}

bool minisat_dsink::add_level() {
    if (active_levels < (int)bit_levels.size()) {
        if (bit_levels[active_levels]) set_level_decisions(*bit_levels[active_levels], true);
        active_levels++;
        return false;
    }
    return active_levels >= top_bit;
}

void minisat_dsink::activate_all_levels() {
    for (const auto& level : bit_levels)
        if (level) set_level_decisions(*level, true);
    active_levels = top_bit;
}

}  // namespace qorv::bv::zsolver
