// SmtSolver and delayed theory combination: interface equalities as atoms,
// splitting on them once the rest of the assignment is total and every
// theory accepts it, and the Nelson-Oppen emulation that replaces splitting
// under proof logging.
#include <algorithm>

#include "core/formula.h"
#include "core/logger.h"
#include "engine/smt_solver.h"
#include "preprocess/equality_splitter.h"
#include "proof/inference_rule.h"

namespace qorv {

void SmtSolver::add_interface_var(int v) {
    if (interface_vars == nullptr) interface_vars = new std::vector<int>();
    auto it = std::lower_bound(interface_vars->begin(), interface_vars->end(), v);
    if (it == interface_vars->end() || *it != v) interface_vars->insert(it, v);
    // The combination decides it: never retired.
    if ((size_t)v < retired_atoms.size()) retired_atoms[(size_t)v] = 0;
}

void SmtSolver::release_interface_var(int v) {
    auto drop = [v](std::vector<int>* vars) {
        if (vars == nullptr) return;
        auto it = std::lower_bound(vars->begin(), vars->end(), v);
        if (it != vars->end() && *it == v) vars->erase(it);
    };
    drop(interface_vars);
    if (SmtSolver* a = no_emulator.aux_solver()) drop(a->interface_vars);
    setDecisionVar(v, true);
    if (options.dual_rail != 0) setDecisionVar(v + 1, true);
}

int SmtSolver::register_interface_atoms(const std::vector<Term*>& ies, std::vector<int>& new_vars) {
    const bool dual = options.dual_rail != 0;
    int unretired = 0;
    for (Term* e : ies) {
        int v;
        if (!add_atom(e, &v)) {
            // An atom of the input (or of a lemma) is decided as before; under
            // dual rail both its rails may end false, and then neither theory
            // hears of the equality and their models may part on it. One that
            // only popped levels held was retired at the start of the search:
            // as an interface equality the theories must hear it again.
            if (unretire_atom(v)) unretired++;
            if (dual && is_decision[v]) hold_one_rail(v);
            continue;
        }
        user_polarity[v] = 1;
        is_decision[v] = 0;
        interface_vars->push_back(v);
        new_vars.push_back(v);
        if (dual) {
            is_decision[v + 1] = 0;
            hold_one_rail(v);
        }
    }
    std::sort(interface_vars->begin(), interface_vars->end());
    return unretired;
}

void SmtSolver::hold_one_rail(int v) {
    if ((size_t)v >= one_rail_held.size()) one_rail_held.resize((size_t)v + 1, 0);
    if (one_rail_held[(size_t)v] != 0) return;
    one_rail_held[(size_t)v] = 1;
    // Both rails false for good (an atom nothing holds any more) stay so.
    if (value(v) == l_False && value(v + 1) == l_False && level(v) == 0 && level(v + 1) == 0) return;
    vec<Lit> both;
    both.push(Lit(v));
    both.push(Lit(v + 1));
    if (value(v) == l_Undef && value(v + 1) == l_Undef) {
        // Open: attached as it is (a new atom's rails always are).
        Clause* c = Clause_new(next_clause_id++, both, false, false);
        attachClause(*c);
        clauses.push(c);
        if (proof_mode != 0) store_hyp_proof(c);
        return;
    }
    // A known atom may have both rails false already: the clause then acts
    // (a conflict, or a rail to assert) as any clause added in search does.
    store_clause(both, false);
}

void SmtSolver::pass_both_polarities(const Term* atom) {
    if (polarity_map == nullptr) return;
    // A value the filter kept from the solvers may stand on the trail: the
    // next theory call gives it (an emulation's owner holds its own).
    const Polarity* before = polarity_map->find(atom);
    if (before != nullptr && (*before == POS || *before == NEG)) {
        widened_atoms.emplace_back(atom, *before);
        if (atom_owner != nullptr) atom_owner->widened_atoms.emplace_back(atom, *before);
    }
    // Also for an atom the input has not met yet: a later assertion's
    // polarity merges into BOTH and leaves it.
    polarity_map->assign(atom, BOTH);
}

void SmtSolver::hold_atoms(const std::vector<Term*>& literals) {
    if (level_atoms.empty()) return;
    for (Term* l : literals) {
        Term* a = l;
        while (a->get_kind() == Term::TERM_NOT) a = a->get_child(0);
        if (a->is_boolean_constant() || held_live(a)) continue;
        set_live(a->get_id(), a);
        level_atoms.back().push_back(a);
        live_changes++;
    }
}

void SmtSolver::close_atom_level() {
    for (Term* a : level_atoms.back()) set_live(a->get_id(), nullptr);
    live_changes += level_atoms.back().size();
    level_atoms.pop_back();
}

void SmtSolver::set_live(uint32_t id, const Term* atom) {
    // resize grows the array geometrically.
    if (id >= live_atoms.size()) live_atoms.resize((size_t)id + 1, nullptr);
    if (model_inputs.recording) model_inputs.live.push_back({id, live_atoms[id], atom});
    live_atoms[id] = atom;
}

void SmtSolver::note_input_atoms(const std::vector<Term*>& literals) {
    // Without any combination the marks serve the model values (an input
    // inequality that is also a split half is a theory atom of its own);
    // Ackermann expansion leaves nothing to combine.
    if (options.ack && !options.dtc) return;
    for (Term* t : literals) {
        while (t->get_kind() == Term::TERM_NOT) t = t->get_child(0);
        const AtomRecord* props = atom_table.find(t);
        if (props == nullptr) continue;
        const size_t v = (size_t)props->var();
        if (v >= input_atom_vars.size()) input_atom_vars.resize(v + 1, 0);
        if (input_atom_vars[v] != 0) continue;
        input_atom_vars[v] = 1;
        num_input_atoms++;
        if (model_inputs.recording) model_inputs.inputs.push_back((int)v);
        if (!options.dtc) continue;
        const bool interface = is_interface_var((int)v);
        if (use_no_emulator && interface) release_interface_var((int)v);
        // Skipped by an earlier classification as a split inequality, or
        // made by the combination (an interface equality or one of its
        // halves), which no classification has told: the input's atom says
        // which theories hold its terms.
        if (((props->splittedeqvar() && t->get_kind() != Term::TERM_EQUAL) || interface) && (int)v < ie_scan_start)
            input_halves_pending.push_back(t);
    }
}

int SmtSolver::init_interface_equalities(std::vector<Term*>* atoms) {
    Logger& log = the_logger();
    std::vector<Term*> scanned;
    if (atoms == nullptr) {
        for (size_t j = (size_t)ie_scan_start; j < var_to_atom.size(); j++) {
            Term* a = var_to_atom[j];
            if (a == nullptr || boolean_leaf(a)) continue;
            // The second rail repeats the first.
            if (j > 0 && var_to_atom[j - 1] == a) continue;
            log << loglevel(2) << "Telling to theory solvers atom: " << a << EndLog;
            scanned.push_back(a);
        }
        scanned.insert(scanned.end(), input_halves_pending.begin(), input_halves_pending.end());
        input_halves_pending.clear();
        atoms = &scanned;
    }
    const bool first = interface_vars == nullptr;
    if (first) interface_vars = new std::vector<int>();
    dtc_manager.tell_atoms(*atoms, this);
    std::vector<Term*> ies;
    dtc_manager.get_interface_equalities(&ies);
    std::vector<std::pair<Term*, bool>> fixed;
    dtc_manager.get_fixed_interface_equalities(&fixed);

    // Nothing new since the last call: nothing to register or tell.
    int known = 0;
    for (Term* e : ies) {
        const int v = find_atom_var(e);
        if (v >= 0 && is_interface_var(v)) known++;
    }
    if (!first && known == (int)ies.size()) {
        ie_scan_start = (int)var_to_atom.size();
        return 0;
    }

    // An equality over an application that the search has a value for
    // already (an input atom over words EUF crowds): the word solver takes
    // it on only now, so the assignment must be checked again.
    bool recheck = false;
    for (size_t i = dtc_manager.first_new_equality(); i < ies.size(); i++) {
        Term* e = ies[i];
        if (e->get_child(0)->get_kind() != Term::TERM_UIF && e->get_child(1)->get_kind() != Term::TERM_UIF) continue;
        const int v = find_atom_var(e);
        recheck = recheck || (v >= 0 && value(v) != l_Undef);
    }

    std::vector<std::vector<Term*>> split_clauses;
    size_t first_half = ies.size();  // the halves of split equalities follow the equalities
    if (options.split_eq) {
        EqualitySplitter splitter(formula);
        std::vector<Term*> halves;
        for (Term* e : ies) {
            if (dtc_manager.is_fixed(e)) {
                log << loglevel(2) << "FIXED: " << e << EndLog;
                continue;
            }
            const AtomRecord* props = atom_table.find(e);
            if (props != nullptr && (props->splittedeqvar() || is_interface_var(props->var()))) continue;
            const SimpleDataType type = e->get_child(0)->get_output_type();
            if (!type.is_integer() && !type.is_real()) continue;
            log << loglevel(2) << "splitting: " << e << EndLog;
            Term* a;
            Term* b;
            splitter.split_equality(e, a, b, &split_clauses, false);
            // The defining clauses hold the three atoms with both signs: the
            // pure-literal filter passes each on either way (an input atom
            // x <= 2, wanted true only, is a half of x = 2 here, and its
            // false value is what tells the arithmetic x != 2).
            for (Term* t : {e, a, b}) pass_both_polarities(t);
            halves.push_back(a);
            halves.push_back(b);
        }
        first_half = ies.size();
        ies.insert(ies.end(), halves.begin(), halves.end());
    }

    std::vector<int> new_vars;
    // An atom back from retirement is open: the assignment is not total.
    recheck = register_interface_atoms(ies, new_vars) > 0 || recheck;
    // Halves are tried true first: a false one is a strict order the
    // arithmetic often refutes (x0 <= x1 <= ... gives a conflict per pair),
    // a true one at worst an equality.
    for (size_t i = first_half; i < ies.size(); i++) {
        const int v = find_atom_var(ies[i]);
        if (v >= 0 && is_interface_var(v)) user_polarity[v] = 0;
    }
    // The definitions of split interface equalities and the values that
    // canonization fixes hold in the theories and belong to no interpolation
    // group: recorded in the current one, their atoms would lend its side
    // the other side's symbols (a purification variable of B made common).
    classifying = false;
    for (std::vector<Term*>& c : split_clauses) {
        if (!use_no_emulator) {
            add_clause(c, false, true);
            continue;
        }
        // Constant halves (x - x <= 0) fold away and the two halves of
        // x = x are one atom: the definition is stored as the intake would
        // store the clause, and not at all when it holds by itself.
        vec<Lit> lits;
        if (normalise_clause(c, lits, false, true) != ClauseForm::literals) continue;
        classify_atoms(lits);
        if (lits.size() < 2) {
            add_clause(c, false, true);
            continue;
        }
        no_emulator.add_definition(lits);
    }
    for (const auto& f : fixed) {
        log << loglevel(2) << "FIXED INTERFACE EQUALITY: " << f.first << " " << (f.second ? 1 : 0) << EndLog;
        std::vector<Term*> unit{f.second ? f.first : formula->make_not(f.first)};
        add_clause(unit, false, true);
    }
    classifying = true;
    for (TheorySolver* s : theory_solvers) s->tell_interface_equalities(ies);
    ie_scan_start = (int)var_to_atom.size();
    if (use_no_emulator) {
        no_emulator.reset();
        if (!theory_solvers.empty()) no_emulator.set_solver(this);
    } else if (ie_split_level >= 0) {
        activate_splitting(new_vars);
    }
    return (int)new_vars.size() + (recheck ? 1 : 0);
}

void SmtSolver::activate_splitting(const std::vector<int>& vars) {
    if (options.dual_rail == 0) {
        DtcManager::activate_interface_equalities(*this, vars);
        return;
    }
    // A decision sets its rail false, so the decided rail fixes the value
    // the atom is tried with first: the one its polarity gives, as without
    // dual rail (an equality false, a split half true). Both rails decided
    // would leave the value to the activity order: an interface equality
    // tried true hands the theories a merge of their terms that nothing
    // asked for (a 64-bit product the word solver must refute, say).
    std::vector<int> rails;
    rails.reserve(vars.size());
    for (int v : vars) rails.push_back(user_polarity[v] != 0 ? v : v + 1);
    DtcManager::activate_interface_equalities(*this, rails);
}

lbool SmtSolver::combine_theories() {
    if (atom_owner == nullptr && (interface_vars == nullptr || ie_scan_start < (int)var_to_atom.size() ||
                                  !input_halves_pending.empty())) {
        const int trail_before = trail.size(), level_before = decisionLevel();
        const int made = init_interface_equalities(nullptr);
        if (!consistent) return l_False;
        // New atoms, clauses or units: the assignment is not total any more;
        // atoms a solver took on only now: it must be checked again.
        if (made > 0 || trail.size() != trail_before || decisionLevel() != level_before) return l_Undef;
    }
    if (use_no_emulator) {
        if (no_emulator.aux_solver() == nullptr && !theory_solvers.empty()) no_emulator.set_solver(this);
        const int r = call_nelson_oppen_emulator();
        if (r < 0) {
            consistent = false;
            return l_False;
        }
        if (r == 0) return l_Undef;
        models_built_by_emulator = true;
        return l_True;
    }
    if (ie_split_level >= 0) return l_True;
    Logger& log = the_logger();
    log << loglevel(2) << "Starting splitting on " << "interface equalities..." << EndLog;
    if (num_ie_activations++ == 0) progress("i");
    ie_split_level = decisionLevel();
    activate_splitting(*interface_vars);
    for (int v : *interface_vars)
        if (value(v) == l_Undef) return l_Undef;
    return l_True;
}

int SmtSolver::call_nelson_oppen_emulator() {
    Logger& log = the_logger();
    log << loglevel(2) << "*** CALLING NO EMULATOR ***" << EndLog;
    vec<Lit> lits;
    proof::InferenceRule* rule = nullptr;
    const bool conflicting = no_emulator.get_conflict(lits, rule);
    no_emulator.update_stats();
    if (!conflicting) return 1;

    // A literal several leaves share is watched once.
    sort_for_watches(lits);
    if (lits.size() == 0) {
        rule->unref();
        cancelUntil(0);
        return -1;
    }
    Clause* c = Clause_new(next_clause_id++, lits, true, true);
    store_proof(c, rule);
    if (c->size() == 1)
        unwatched_clauses.push(c);
    else
        theory_clauses.push(c);
    if (log.verbosity >= 2) {
        log << loglevel(2) << "*** NO EMULATOR: CONFLICT!: " << c;
        if (log.verbosity > 2) {
            log << "THE PROOF IS:\n";
            rule->print(log.stream(), *this, 0);
            log << "\n***";
        }
        log << EndLog;
    }
    const Lit first = (*c)[0];
    if (level(var(first)) <= 0) {
        cancelUntil(0);
        Solver::build_toplevel_conflict_proof(c);
        return -1;
    }
    if (c->size() == 1) {
        cancelUntil(0);
    } else {
        attachClause(*c);
        claBumpActivity(*c);
        const int h = level(var(first)), g = level(var((*c)[1]));
        if (g == h) {
            log << loglevel(2) << "Backtracking to level " << h - 1 << EndLog;
            cancelUntil(h - 1);
            return 0;
        }
        log << loglevel(2) << "Backtracking to level " << std::max(g, 0) << EndLog;
        cancelUntil(std::max(g, 0));
    }
    uncheckedEnqueue(first, c);
    return 0;
}

bool SmtSolver::add_atom_through_owner(Term* atom, int* var) {
    sync_vars_with_owner();
    if (const AtomRecord* known = atom_table.find(atom)) {
        *var = known->var();
        return false;
    }
    // Made for the auxiliary search: the owner never decides on it.
    atom_owner->add_atom(atom, var);
    atom_owner->is_decision[*var] = 0;
    atom_owner->add_interface_var(*var);
    sync_vars_with_owner();
    add_interface_var(*var);
    setDecisionVar(*var, true);
    return true;
}

void SmtSolver::sync_vars_with_owner() {
    if (atom_owner == nullptr) return;
    const SmtSolver& o = *atom_owner;
    while (nVars() < o.nVars()) {
        const int v = newVar(o.user_polarity[nVars()] != 0, false);
        saved_phase[v] = o.saved_phase[v];
        var_activity[v] = 1.0;
    }
    const size_t from = var_to_atom.size();
    var_to_atom.resize(o.var_to_atom.size(), nullptr);
    for (size_t v = from; v < var_to_atom.size(); v++) {
        Term* a = o.var_to_atom[v];
        var_to_atom[v] = a;
        if (a == nullptr || atom_table.find(a) != nullptr) continue;
        if (const AtomRecord* p = o.atom_table.find(a)) atom_table.assign(a, *p);
    }
    if (lazy_expl_solver.size() < (size_t)(2 * nVars())) lazy_expl_solver.resize((size_t)(2 * nVars()), -1);
}

}  // namespace qorv
