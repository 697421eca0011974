// The simplification step (variable elimination, then a throw-away sink)
// and the cluster step (free atoms dropped, the rest solved cluster by
// cluster on the solver's own sink), and the model both leave behind.
#include <memory>
#include <set>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "theorysolver/bvsolver/atom_clusterizer.h"
#include "theorysolver/bvsolver/bv_freecoder.h"
#include "theorysolver/bvsolver/direct/bv_solver.h"
#include "theorysolver/bvsolver/var_elim.h"

namespace qorv::bv::zsolver {

// Wraps each mapped trail literal in a record that names itself as its reason, lets the
// elimination rewrite the records, and solves the result on a sink of its own. Conflicts are built
// from the reasons of the records involved, so they are trail literals again, not rewritten atoms.
lbool BVSolver::simplification_step() {
    var_elim elim(solver.formula);
    // Owns the records that elim and assumed_on refer to by plain pointer, so it has to last until
    // the conflict has been collected.
    std::vector<std::unique_ptr<literal>> records;
    for (Lit lit : trail) {
        Term* a = solver.var_to_atom[(size_t)var(lit)];
        if (!atoms.is_mapped(a)) continue;
        records.push_back(std::make_unique<literal>());
        literal* r = records.back().get();
        r->negated = sign(lit);
        r->atom = a;
        r->reasons.insert(lit);
        elim.add(r);
    }
    elim.process();
    literal* bad = nullptr;
    if (elim.is_inconsistent(bad)) {
        conflict.assign(bad->reasons.begin(), bad->reasons.end());
        return l_False;
    }
    ++simp_sinks;
    minisat_dsink fresh(verbosity);
    word_clausifier encode(solver.formula);
    // Every record assumed on a fresh variable: literals that became one
    // atom all take part in a conflict on it.
    std::vector<std::vector<literal*>> assumed_on;
    vec<Lit> as;
    for (literal* r : elim.constraints) {
        const Term::nodetype_t k = r->atom->get_kind();
        l_bool v;
        if (k == Term::TERM_TRUE || k == Term::TERM_FALSE) {
            // A constant atom needs no encoding: true negated gives lb_False and so a conflict,
            // while false negated gives lb_True and adds no assumption.
            v = (k == Term::TERM_TRUE) != r->negated ? lb_True : lb_False;
        } else {
            try {
                v = encode(r->atom, &fresh);
            } catch (const UnsupportedTerm&) {
                // Rewriting made a term without an encoding: decide plainly.
                return plain_step();
            }
            fresh.isAtom(v);
            if (v.is_literal()) {
                // Filed by variable before the sign is applied, so an atom and its negation share
                // one entry and a failed literal finds its records whatever its polarity.
                if ((size_t)v.var() >= assumed_on.size()) assumed_on.resize((size_t)v.var() + 1);
                assumed_on[(size_t)v.var()].push_back(r);
            }
            if (r->negated) v = -v;
        }
        // A record that is false by itself is a complete conflict, so its own reasons are enough
        // and no solve is needed.
        if (v == lb_False) {
            conflict.assign(r->reasons.begin(), r->reasons.end());
            return l_False;
        }
        if (v != lb_True) as.push(minisat_dsink::to_lit(v));
    }
    const lbool result = fresh.solve(as, 0, true, -1, false);
    if (result == l_False) {
        // Each literal once: a set, not a search of the conflict per reason.
        std::set<Lit> reasons;
        const vec<Lit>& failed = fresh.conflict();
        for (int i = 0; i < failed.size(); ++i)
            for (literal* r : assumed_on[(size_t)var(failed[i])]) reasons.insert(r->reasons.begin(), r->reasons.end());
        conflict.assign(reasons.begin(), reasons.end());
    }
    // The model found here belongs to the sink about to be destroyed. Marking it stale makes
    // refresh_model find one in the solver's own sink when a value is asked for.
    if (result == l_True) model_stale = true;
    return result;
}

// Atoms that are constantly true add nothing and are left out of both passes. The first pass must
// add every other atom to the coder before process, since the second asks which of them can be
// filtered. An atom is dropped only if may_drop also agrees for its sign.
lbool BVSolver::check_clusters_impl() {
    if (constant_conflict()) return l_False;
    bv_freecoder coder(solver.formula, 0);
    for (Lit lit : trail) {
        Term* a = solver.var_to_atom[(size_t)var(lit)];
        if (atoms.is_mapped(a) && atoms.smtlit_to_satlit(lit) != lb_True) coder.add(a);
    }
    coder.process();
    atom_clusterizer clusterizer(0);
    TermMap<Lit> assumption_of;
    for (Lit lit : trail) {
        Term* a = solver.var_to_atom[(size_t)var(lit)];
        if (!atoms.is_mapped(a) || atoms.smtlit_to_satlit(lit) == lb_True) continue;
        if (coder.filterable(a) && bv_freecoder::may_drop(a, sign(lit))) continue;
        clusterizer.add(a);
        // Clusters hand back bare atoms, so the assumption literal, with its trail sign, is
        // remembered per atom.
        assumption_of.assign(a, embedded(lit, atoms.literal(a)));
    }
    clusterizer.process();
    // Copied once, so every cluster runs under the same limits.
    const restart_options::options in_force = restarts.current.front();
    lbool r = l_True;
    for (const std::vector<Term*>& cluster : clusterizer.clusters()) {
        assumptions.clear();
        for (Term* a : cluster) assumptions.push(*assumption_of.find(a));
        if (verbosity >= 1) the_logger() << loglevel(1) << "Cluster size: " << assumptions.size() << EndLog;
        ++cluster_solves;
        r = sink.solve(assumptions, in_force.timeout, simp_next, -1, in_force.horiz);
        // Only the first cluster solved can run with simplification; the request is used up by it.
        simp_next = false;
        // One undecided cluster leaves the whole check undecided, and the remaining clusters are
        // not tried.
        if (r == l_Undef) return l_Undef;
        if (r == l_False) break;
    }
    // The loop stopped at the failing cluster, so the sink still holds the conflict of that solve.
    if (r == l_False) {
        populate_conflict_set();
        return l_False;
    }
    // Every cluster (or none at all) is satisfiable.
    model_stale = true;
    return l_True;
}

// Solves model_assumptions together, since a run over clusters leaves the sink with the last
// cluster's solve only. Anything but l_True, an undecided answer included, is reported as an
// internal error.
void BVSolver::refresh_model() {
    model_stale = false;
    if (sink.solve(model_assumptions, 0, false, -1, false) != l_True)
        post_error(AGENT_INTERNAL,
                   "internal error: the bit-vector literals a check found consistent have no model in the sink");
}

// Repeated calls cost nothing until another check marks the model stale.
void BVSolver::build_model() {
    if (model_stale) refresh_model();
}

}  // namespace qorv::bv::zsolver
