// The check loop: approximate checks by propagation, complete checks by
// steps over growing tiers, and the plain step.
#include "theorysolver/bvsolver/direct/bv_solver.h"

#include "core/formula.h"
#include "core/logger.h"
#include "core/os.h"
#include "engine/smt_solver.h"

namespace qorv::bv::zsolver {

bool BVSolver::check(bool approx) {
    const double start = get_cpu_time_sec();
    // An approximate check returns before the resets below, so it neither clears the previous
    // conflict nor adds to check_times.
    if (approx) return check_approx();
    conflict.clear();
    model_stale = false;
    // Tier phase: a step before each tier addition and one after the last,
    // up to the first refutation.
    lbool r = pigeonhole_conflict() ? l_False : step();
    while (r != l_False && add_tier(lazy_tiers)) r = step();
    // Retry phase: each undefined answer retired the step in force.
    while (r == l_Undef && !restarts.current.empty()) r = step();
    last_check_time = get_cpu_time_sec() - start;
    check_times.push_back(last_check_time);
    // Restoring comes before the throw below, so an undecided check also leaves the full list of
    // steps to the next one.
    restarts.restore();
    // Every step ran out of time, or an asserted atom has no encoding.
    if (r != l_True)
        model_stale = false;
    else if (model_stale)
        trail_assumptions(model_assumptions);
    // A refutation stands even with a refused atom asserted, since it rests on other literals; a
    // consistent answer does not, because the sink never saw that atom.
    if (r == l_Undef || (r == l_True && !trail_fully_blasted())) throw ExceptionIncomplete();
    return r == l_True;
}

// Runs the front restart step once. A step that answers true or false stays in force, so the next
// tier is tried with the same one.
lbool BVSolver::step() {
    if (restarts.current.empty()) return l_Undef;
    const restart_options::options& in_force = restarts.current.front();
    // A cluster step waits until no tier is left to add; until then the same entry runs as a
    // simplification or plain step.
    const bool cluster = in_force.cluster && all_tiers_active();
    const step_kind kind = cluster                             ? STEP_CLUSTER
                           : !no_var_elim && in_force.simp ? STEP_SIMPLIFICATION
                                                               : STEP_PLAIN;
    const lbool r = cluster ? check_clusters_impl() : check_impl();
    ++step_answers[kind][r == l_True ? 0 : r == l_False ? 1 : 2];
    // The step ran out of time: retire it.
    if (r == l_Undef) restarts.pop();
    return r;
}

// Has to run before the assumptions are gathered: trail_assumptions leaves out only literals that
// are constantly true, so a constantly false one must be caught here.
bool BVSolver::constant_conflict() {
    for (Lit lit : trail) {
        if (!atoms.is_mapped(solver.var_to_atom[(size_t)var(lit)])) continue;
        if (atoms.smtlit_to_satlit(lit) == lb_False) {
            conflict.assign(1, lit);
            return true;
        }
    }
    return false;
}

// Works on the terms of the filed atoms, so it can refute before their tiers are bit-blasted.
bool BVSolver::pigeonhole_conflict() {
    pigeonhole.clear();
    for (Lit lit : trail) {
        Term* a = solver.var_to_atom[(size_t)var(lit)];
        if (filed.find(a) != nullptr && refused.find(a) == nullptr) pigeonhole.add(a, lit);
    }
    if (!pigeonhole.find(&conflict)) return false;
    ++pigeonhole_conflicts;
    return true;
}

// Looks only for refused atoms. Those still waiting in a tier need no test, since check gets a
// consistent answer past its tier loop only once add_tier finds nothing to add.
bool BVSolver::trail_fully_blasted() const {
    if (refused.empty()) return true;
    for (Lit l : trail)
        if (refused.find(solver.var_to_atom[(size_t)var(l)]) != nullptr) return false;
    return true;
}

bool BVSolver::check_approx() {
    // A call that ends on a constantly false literal returns with its earlier assumptions still in
    // the sink, so each call begins by dropping them.
    sink.clear_assumptions();
    ++approx_calls;
    for (unsigned i = approx_index; i < trail.size();) {
        const Lit lit = trail[i];
        if (atoms.is_mapped(solver.var_to_atom[(size_t)var(lit)])) {
            const l_bool s = atoms.smtlit_to_satlit(lit);
            if (s == lb_False) {
                conflict.assign(1, lit);
                return false;
            }
            // Literals are assumed one at a time, so a failure shows up at the first one that
            // clashes with those before it.
            if (s != lb_True && !sink.assume(s)) {
                ++approx_conflicts;
                populate_conflict_set();
                sink.clear_assumptions();
                return false;
            }
        }
        // The index advances only while another literal follows, so the next call starts again at
        // the last literal handled, or at the one that failed.
        if (++i < trail.size()) approx_index = i;
    }
    sink.clear_assumptions();
    return true;
}

// Reads the front restart step, so the list must not be empty; step checks that first.
lbool BVSolver::check_impl() {
    if (constant_conflict()) return l_False;
    if (!no_var_elim && restarts.current.front().simp) return simplification_step();
    return plain_step();
}

void BVSolver::trail_assumptions(vec<Lit>& out) const {
    out.clear();
    for (Lit lit : trail) {
        Term* a = solver.var_to_atom[(size_t)var(lit)];
        if (!atoms.is_mapped(a)) continue;
        // The sign is applied here to test for a true constant, then again by embedded on the
        // plain s: a negated literal over a negative s becomes a positive assumption.
        const l_bool s = atoms.literal(a);
        if ((sign(lit) ? -s : s) != lb_True) out.push(embedded(lit, s));
    }
}

lbool BVSolver::plain_step() {
    const restart_options::options in_force = restarts.current.front();
    trail_assumptions(assumptions);
    if (verbosity >= 1) {
        unsigned positive = 0, negative = 0;
        for (Lit lit : trail) {
            Term* a = solver.var_to_atom[(size_t)var(lit)];
            if (!atoms.is_mapped(a)) continue;
            // Only the log uses these counts; a negated equality of one-bit words is counted as
            // positive.
            const bool wide_disequality =
                sign(lit) && a->get_kind() == Term::TERM_EQUAL && a->get_child(0)->get_width() > 1;
            ++(wide_disequality ? negative : positive);
        }
        Logger& log = the_logger();
        log << loglevel(1) << "# Positive : " << positive << EndLog;
        log << loglevel(1) << "# Negative : " << negative << EndLog;
    }
    const lbool r = sink.solve(assumptions, in_force.timeout, simp_next, -1, in_force.horiz);
    // A timeout leaves simp_next set, so the next plain step still asks for simplification; after
    // an answer it stays off until add_tier sets it again.
    if (r == l_Undef) return l_Undef;
    simp_next = false;
    // This solve assumed every asserted literal that has a sink literal, so its model needs no
    // refresh.
    model_stale = false;
    if (r == l_False) populate_conflict_set();
    return r;
}

}  // namespace qorv::bv::zsolver
