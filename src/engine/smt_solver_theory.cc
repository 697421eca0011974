// SmtSolver and its theory solvers: set-up at every solve, the hand-over of
// trail literals, early-pruning and complete passes, theory conflicts and
// lemmas, and theory implications with their (possibly lazy) explanations.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/error_manager.h"
#include "core/formula.h"
#include "core/logger.h"
#include "engine/clause_order.h"
#include "engine/smt_solver.h"
#include "engine/sort.h"
#include "engine/theory_solver_manager.h"
#include "proof/inference_rule.h"

namespace qorv {

namespace {

// The per-solver value of a list option, else the single value when set.
bool option_for(const std::vector<int32_t>& per_solver, int32_t single, size_t i, int* out) {
    // A list entry at position i wins over the single value, even when it is negative; a list too
    // short for i falls back to the single value. A negative single value means unset: the result
    // is false and *out is not written.
    if (per_solver.size() > i) {
        *out = per_solver[i];
        return true;
    }
    if (single >= 0) {
        *out = single;
        return true;
    }
    return false;
}

// Gives up the references held from `from` on, skipping null entries, then empties the whole
// vector, including the entries before `from`.
void release_rules(std::vector<proof::InferenceRule*>& rules, size_t from = 0) {
    for (size_t k = from; k < rules.size(); k++)
        if (rules[k] != nullptr) rules[k]->unref();
    rules.clear();
}

}  // namespace

// ---- set-up -----------------------------------------------------------------

bool SmtSolver::boolean_leaf(const Term* a) {
    return a->is_boolean_constant() ||
           (a->get_kind() == Term::TERM_VARIABLE && a->get_output_type().is_boolean());
}

// Makes the set of theory solvers match tsolver_names at the start of a solve. A fully incremental
// solver of the same name is kept together with its statistics, hand-over state and buffer; the
// other positions get a new one. Then options are set, atoms are told and unused old solvers are
// deleted. theory_solvers, tsolver_stats, give_helpers and tsolver_constraints are parallel arrays
// and must keep the same order.
void SmtSolver::init_theory_solvers() {
    Logger& log = the_logger();
    auto collect = [this, &log](size_t from, std::vector<Term*>& out, bool logged) {
        for (size_t j = from; j < var_to_atom.size(); j++) {
            Term* a = var_to_atom[j];
            if (a == nullptr || boolean_leaf(a)) continue;
            if (logged) log << loglevel(2) << "Telling to theory solvers atom: " << a << EndLog;
            out.push_back(a);
        }
    };
    // Only atoms added since the last solve matter here. If none of them is a theory atom, the
    // function returns early and the existing solvers stay as they are.
    std::vector<Term*> new_atoms;
    collect((size_t)num_told_vars, new_atoms, true);
    if (new_atoms.empty()) {
        log << loglevel(2) << "The problem is purely boolean, no need to create theory sovers"
            << EndLog;
        return;
    }

    // Literals implied lazily keep no reason yet; a replaced solver could no
    // longer give it, and its successor never implied them.
    materialize_lazy_reasons();

    std::vector<TheorySolver*> old_solvers;
    std::vector<TheorySolverStats> old_stats;
    std::vector<TSGiveHelper> old_helpers;
    std::vector<std::vector<Lit>> old_buffers;
    old_solvers.swap(theory_solvers);
    old_stats.swap(tsolver_stats);
    old_helpers.swap(give_helpers);
    old_buffers.swap(tsolver_constraints);
    std::vector<bool> taken(old_solvers.size(), false);
    std::vector<bool> created;

    for (size_t i = 0; i < tsolver_names.size(); i++) {
        const std::string& name = tsolver_names[i];
        size_t reuse = old_solvers.size();
        for (size_t k = 0; k < old_solvers.size() && reuse == old_solvers.size(); k++)
            if (!taken[k] && old_solvers[k]->get_name() == name && old_solvers[k]->is_fully_incremental())
                reuse = k;
        TheorySolver* s;
        if (reuse < old_solvers.size()) {
            // Each old solver stands in at most one position.
            taken[reuse] = true;
            // The helper travels with its solver because it tells how much of the trail that
            // solver has already been given. A new solver starts with a fresh helper and so
            // receives the trail from its beginning.
            s = old_solvers[reuse];
            tsolver_stats.push_back(old_stats[reuse]);
            give_helpers.push_back(old_helpers[reuse]);
            tsolver_constraints.push_back(old_buffers[reuse]);
        } else {
            s = the_theory_solver_manager().create_solver(name, *this);
            tsolver_stats.emplace_back(name);
            give_helpers.emplace_back();
            tsolver_constraints.emplace_back();
        }
        created.push_back(reuse == old_solvers.size());
        int value;
        if (s->supports_deduction()) {
            if (option_for(options.deduction_per_solver, options.deduction, i, &value))
                s->set_deduction_level(value);
            if (option_for(options.impl_expl_threshold_per_solver, options.impl_expl_threshold, i,
                           &value))
                s->set_lazy_explanation_threshold(value);
        }
        if (proof_mode != 0 && s->supports_proof_logging()) s->set_proof_logging(true);
        theory_solvers.push_back(s);
        log << loglevel(2) << "created solver: " << name << EndLog;
    }

    // A new solver may stand at a freed one's address.
    value_order_of.clear();
    if (options.incr_tsolvers)
        for (TheorySolver* s : theory_solvers) s->set_fully_incremental();

    // A new solver (also one replacing an old one) hears of every theory
    // atom before it is handed the trail; a reused one of the new atoms.
    std::vector<Term*> all_atoms;
    for (size_t i = 0; i < theory_solvers.size(); i++) {
        // The full list is built once, when a new solver first needs it. With num_told_vars at 0,
        // new_atoms already holds every theory atom and serves for all solvers.
        if (created[i] && num_told_vars > 0 && all_atoms.empty()) collect(0, all_atoms, false);
        theory_solvers[i]->tell_atoms(created[i] && num_told_vars > 0 ? all_atoms : new_atoms);
    }

    // A solver made now hears of the interface equalities made before; the
    // emulation's engine must not keep the solvers it held.
    if (std::find(created.begin(), created.end(), true) != created.end()) {
        no_emulator.reset();
        if (interface_vars != nullptr && !interface_vars->empty()) {
            std::vector<Term*> ies;
            for (int v : *interface_vars) ies.push_back(var_to_atom[v]);
            for (size_t i = 0; i < theory_solvers.size(); i++)
                if (created[i]) theory_solvers[i]->tell_interface_equalities(ies);
        }
    }
    // Deletion comes last, after the lazy reasons were fetched from these solvers and the
    // emulation's engine was reset.
    for (size_t k = 0; k < old_solvers.size(); k++)
        if (!taken[k]) delete old_solvers[k];

    // Puts the count at the start of this solve beneath the entries that newDecisionLevel() adds.
    // cancelUntil() pops one entry per undone level, so this one is not used up by the levels of
    // the search.
    for (TSGiveHelper& h : give_helpers) h.levels.push_back(h.given);
}

// ---- theory calls ---------------------------------------------------------------

int SmtSolver::give_constraints_to_theorysolver(unsigned index, bool) {
    // Hands solver `index` the trail literals it has not seen yet, minus those that a filter
    // withholds. The result is 0 when nothing was left to pass on; check_theory_solvers() then
    // skips this solver's early check.
    std::vector<Lit>& b = tsolver_constraints[index];
    b.clear();
    TSGiveHelper& h = give_helpers[index];
    Logger& log = the_logger();
    const bool dual = options.dual_rail != 0;
    const bool pure = options.pure_literal_filter && polarity_map != nullptr;
    const bool logged = log.verbosity >= 2;
    for (int k = (int)h.given; k < trail.size(); k++) {
        const Lit l = trail[k];
        // Under dual rail only a rail that is true says something about its atom; a false one
        // merely rules out one of the two values.
        if (dual && sign(l)) continue;
        const int x = var(l);
        if ((size_t)x >= theory_base_var.size())
            theory_base_var.resize(std::max((size_t)x + 1, var_to_atom.size()), -2);
        // theory_base_var caches what a SAT variable stands for: -2 is not looked up yet, -1 is no
        // theory atom, anything else is the variable the solvers know the atom by. Under dual rail
        // both rails lead to the first one.
        int base = theory_base_var[x];
        if (base == -2) {
            Term* a = var_to_atom[x];
            base = a == nullptr || boolean_leaf(a) ? -1 : dual ? atom_table.find(a)->var() : x;
            theory_base_var[x] = base;
        }
        if (base < 0) continue;
        // A retired atom's facts of level 0 are the solvers' like any other.
        if (is_retired(base) && level(x) > 0) {
            if (logged)
                log << loglevel(2) << "Not giving literal " << l << " (atom: " << var_to_atom[x] << ")"
                    << " to theory solvers because its levels were popped" << EndLog;
            continue;
        }
        // An emulation's facts: the solvers hold them below its level 0.
        if (atom_owner != nullptr && atom_owner->value(x) != l_Undef) continue;
        // Under dual rail a true first rail is the atom, a true second rail
        // its negation.
        const bool positive = dual ? x == base : !sign(l);
        // Shortcut for when no filter or log needs the atom. Under dual rail the literal is
        // rewritten to the first rail: with base 6, a true variable 7 is passed on as the negative
        // literal of 6.
        if (!pure && !options.ghost_filter && !logged) {
            b.push_back(dual ? Lit(base, !positive) : l);
            continue;
        }
        Term* atom = var_to_atom[x];
        const bool shown = shown_in_enumeration(atom);
        if (pure) {
            const Polarity p = polarity_of(atom);
            if (filter_withholds(atom, positive, p)) {
                log << loglevel(2) << "Not giving literal " << l << " (atom: " << atom << ")"
                    << " to theory solvers because polarity is " << p << EndLog;
                continue;
            }
        }
        // A ghost is held back only if a learnt clause implied it and the enumeration does not
        // show its atom. The atom is marked in ghost_withheld, and the mark is cleared once one of
        // its literals is passed on.
        if (options.ghost_filter && withholds_ghosts && !shown && reason[var(l)] != nullptr &&
            reason[var(l)]->learnt() && ghost_filter.is_ghost(l)) {
            log << loglevel(2) << "Not giving literal " << l << " (atom: " << atom << ")"
                << " to theory solvers because it is a ghost" << EndLog;
            if ((size_t)base >= ghost_withheld.size()) ghost_withheld.resize((size_t)base + 1, 0);
            ghost_withheld[(size_t)base] = 1;
            continue;
        }
        log << loglevel(2) << "Giving literal " << l << " (atom: " << atom << ")"
            << " to theory solvers" << EndLog;
        if ((size_t)base < ghost_withheld.size()) ghost_withheld[(size_t)base] = 0;
        b.push_back(dual ? Lit(base, !positive) : l);
    }
    // The count covers withheld literals too, so they are not offered again until backtracking
    // lowers it. give_widened_literals() exists for those whose filter no longer applies.
    h.given = (unsigned)trail.size();
    if (b.empty()) return 0;
    return theory_solvers[index]->push_constraints(b);
}

// True for an equality whose two sides are each a variable or a number, such as x = y or x = 3,
// but not for one with a compound side.
bool may_be_interface_equality(const Term* atom) {
    if (atom->get_kind() != Term::TERM_EQUAL) return false;
    for (unsigned i = 0; i < 2; i++) {
        const Term* side = atom->get_child(i);
        if (side->get_kind() != Term::TERM_VARIABLE && !side->is_number()) return false;
    }
    return true;
}

// Withholds a literal whose value is opposite to the one polarity its atom occurs with: true for a
// NEG atom, false for a POS one. Atoms shown in the enumeration are exempt, and so are possible
// interface equalities under theory combination.
bool SmtSolver::filter_withholds(const Term* atom, bool positive, Polarity p) const {
    if (shown_in_enumeration(atom) || (options.dtc && may_be_interface_equality(atom))) return false;
    return (p == NEG && positive) || (p == POS && !positive);
}

// Makes up for literals the polarity filter withheld from atoms whose polarity has widened since.
// True means that the trail or the solvers changed and the caller must let the search run again.
bool SmtSolver::give_widened_literals() {
    if (widened_atoms.empty()) return false;
    std::vector<std::pair<const Term*, Polarity>> atoms;
    // Swapping empties the list, so each widening is handled once, and entries are dropped when
    // the filter is off.
    atoms.swap(widened_atoms);
    if (!options.pure_literal_filter) return false;
    const bool dual = options.dual_rail != 0;
    // A withheld literal above level 0 comes back by undoing its level; one
    // of level 0 goes to each solver whose share of the trail passed it.
    int lowest = decisionLevel() + 1;
    std::vector<std::pair<Lit, Lit>> level_zero;  // on the trail, for the solvers
    for (const auto& [atom, before] : atoms) {
        const AtomRecord* r = atom_table.find(atom);
        if (r == nullptr) continue;
        const int v = r->var();
        bool positive;
        Lit on_trail;
        if (value(v) == l_True) {
            positive = true;
            on_trail = Lit(v);
        } else if (dual ? value(v + 1) == l_True : value(v) == l_False) {
            positive = false;
            on_trail = dual ? Lit(v + 1) : Lit(v, true);
        } else {
            continue;
        }
        const int x = var(on_trail);
        // The test uses the polarity from before the widening, as that decided whether the literal
        // was withheld. Literals the solvers got at the time, or are denied for another reason,
        // need nothing.
        if (!filter_withholds(atom, positive, before) || (is_retired(v) && level(x) > 0)) continue;
        if (atom_owner != nullptr && atom_owner->value(x) != l_Undef) continue;
        if (level(x) > 0)
            lowest = std::min(lowest, level(x));
        else
            level_zero.emplace_back(on_trail, Lit(v, !positive));
    }
    // Facts of level 0 do not come back by undoing levels, so they are pushed by hand.
    // cancelUntil(0) comes first, so that the solvers record them below every decision level. A
    // solver gets a literal only if its count had passed it; otherwise it will still meet it on
    // the trail.
    if (!level_zero.empty()) {
        cancelUntil(0);
        for (size_t i = 0; i < theory_solvers.size(); i++) {
            std::vector<Lit>& b = tsolver_constraints[i];
            b.clear();
            const unsigned given = give_helpers[i].given;
            for (unsigned k = 0; k < given && k < (unsigned)trail.size(); k++)
                for (const auto& [on_trail, lit] : level_zero)
                    if (trail[(int)k] == on_trail) b.push_back(lit);
            if (!b.empty()) theory_solvers[i]->push_constraints(b);
        }
        return true;
    }
    // `lowest` starts one above the current level, so this means nothing was found. With withheld
    // literals at levels 4 and 6, the search goes back to level 3, and they pass the filter if
    // they are assigned again.
    if (lowest > decisionLevel()) return false;
    cancelUntil(lowest - 1);
    return true;
}

int SmtSolver::call_theory_solvers(bool approx, bool check_all) {
    const int r = check_theory_solvers(approx, check_all);
    // A conflict at level 0 holds without any decision or assumption.
    if (r == TCALL_UNSAT) consistent = false;
    return r;
}

// Runs the solvers in order, each one taking its new literals, checking, and then reporting a
// conflict, implications or lemmas. The approximate pass stops at the first solver that has news.
// With check_all, implications do not stop the loop, but a conflict or new clauses do.
int SmtSolver::check_theory_solvers(bool approx, bool check_all) {
    Logger& log = the_logger();
    if (!approx && log.verbosity > 2) {
        log << loglevel(3) << "CURRENT TRAIL FOR COMPLETE CALL:\n";
        for (int k = 0; k < trail.size(); k++) {
            const Lit l = trail[k];
            const bool neg = options.dual_rail != 0 ? second_rail(var(l)) : sign(l);
            log << "\t" << l << " : " << (neg ? "!" : "") << var_to_atom[var(l)] << "\n";
        }
        log << EndLog;
    }
    if (theory_solvers.empty()) return TCALL_CONSISTENT;
    if (give_widened_literals()) return TCALL_NEW_INFO;

    int result = TCALL_CONSISTENT;
    for (unsigned i = 0; i < theory_solvers.size(); i++) {
        TheorySolver* s = theory_solvers[i];
        const int saved = s->get_deduction_level();
        // The complete check runs with deduction level 0. The saved level is put back right after
        // the check, before any return can leave the solver with deduction off.
        if (!approx) s->set_deduction_level(0);
        const int n = give_constraints_to_theorysolver(i, approx);
        // An early check without new constraints would repeat the last one, so it is skipped. The
        // complete check is made even then.
        if (approx && n < 1) continue;
        const bool ok = s->check(approx);
        TheorySolverStats& st = tsolver_stats[i];
        if (approx) {
            st.approx_calls++;
        } else {
            s->set_deduction_level(saved);
            st.complete_calls++;
            if (options.aep) {
                // Compares complete with early calls for this solver. With 500 variables the bound
                // is 50: from 51 more complete calls than early ones, adaptive early pruning is
                // switched off and every decision gets its call. A smaller surplus just resets the
                // interval to 1.
                const int64_t d = st.complete_calls - st.approx_calls;
                const int64_t bound = std::max<int64_t>(nVars() / 10, 10);
                if (d > bound) {
                    options.aep = false;
                    ep_interval = 1;
                } else if (d > 0) {
                    ep_interval = 1;
                }
            }
        }
        if (!ok) {
            log << loglevel(2) << "Theory solver #" << i << " found a conflict" << EndLog;
            return store_theory_conflict(i) ? TCALL_CONFLICT : TCALL_UNSAT;
        }
        // The implications wait in pending_implications until do_propagation() puts them on the
        // trail, so the caller has to go back to propagation.
        if (store_theory_implications(i)) {
            result = TCALL_NEW_INFO;
            if (!check_all) return TCALL_NEW_INFO;
        }
        new_clauses.clear();
        std::vector<proof::InferenceRule*> rules;
        auto flags = TheorySolver::NewClausesFlags(0);
        // learn_new_theory_clauses() takes over the references in `rules`; when there are no
        // clauses they are released here.
        if (s->get_new_clauses(&new_clauses, flags, proof_mode != 0 ? &rules : nullptr))
            return learn_new_theory_clauses(i, new_clauses, rules, flags, true);
        release_rules(rules);
    }
    // The checks may have widened polarities themselves. Reporting consistency before those
    // literals are handed over would accept an assignment that a solver has not seen in full.
    if (result == TCALL_CONSISTENT && give_widened_literals()) return TCALL_NEW_INFO;
    return result;
}

// ---- conflicts ----------------------------------------------------------------------

void SmtSolver::sort_for_watches(vec<Lit>& lits) {
    // Sorts a clause by assignment and level so that its first two places suit the watches, and
    // drops repeated literals: a, a, b becomes a, b. store_theory_conflict() reads the highest
    // level from place 0 and the next one from place 1.
    sort(lits, watch_order_lt{assignment, var_level});
    // The order puts the copies of a literal side by side.
    int j = 0;
    for (int i = 0; i < lits.size(); i++)
        if (j == 0 || lits[i] != lits[j - 1]) lits[j++] = lits[i];
    lits.shrink(lits.size() - j);
}

// Turns the conflict set of solver `index` into a clause, learns it and backtracks. True means
// that the search can go on; false means a contradiction at level 0, which call_theory_solvers()
// records as inconsistency.
bool SmtSolver::store_theory_conflict(unsigned index) {
    TheorySolver* s = theory_solvers[index];
    Logger& log = the_logger();
    const bool dual = options.dual_rail != 0;
    tmp_lits.clear();
    s->get_conflict_set(&tmp_lits);
    if (tmp_lits.empty()) {
        post_error(AGENT_INTERNAL,
                   "internal error: theory solver `" + s->get_name() + "' reported an empty conflict");
    }
    proof::TheoryProofRule* p =
        proof_mode != 0 && s->supports_proof_logging() ? s->get_conflict_proof() : nullptr;
    new_clauses.clear();
    std::vector<proof::InferenceRule*> rules;
    auto flags = TheorySolver::NewClausesFlags(0);
    // Conflict, proof and lemmas are all fetched before the first cancelUntil(), which sends the
    // solver back to an earlier state.
    const bool has_new = s->get_new_clauses(&new_clauses, flags, proof_mode != 0 ? &rules : nullptr);

    vec<Lit>& lits = learnt_lits;
    lits.clear();
    // The literals of the set cannot all hold together, so the clause is the disjunction of their
    // negations: from a, b, c comes ~a, ~b, ~c. Under dual rail not_rail() gives the matching SAT
    // literal.
    for (Lit c : tmp_lits) lits.push(dual ? not_rail(c) : ~c);
    sort_for_watches(lits);
    TheorySolverStats& st = tsolver_stats[index];
    st.conflicts++;
    st.conflict_lits += lits.size();
    st.max_conflict_size = std::max<int64_t>(st.max_conflict_size, lits.size());

    const Lit first = lits[0];
    const int top = level(var(first));
    // A single refuted literal is false for good, whatever was decided. The search returns to
    // level 0 and asserts its negation there, or gives up if the literal was already a level-0
    // fact.
    if (lits.size() == 1) {
        log << loglevel(2) << "CONFLICT OF SIZE 1: " << ~first << ", level: " << top << EndLog;
        Clause* u = Clause_new(next_clause_id++, lits, true, true);
        if (proof_mode != 0) {
            unwatched_clauses.push(u);
            store_theory_proof(u, p, s);
            cancelUntil(0);
            if (top <= 0) {
                release_rules(rules);
                Solver::build_toplevel_conflict_proof(u);
                return false;
            }
            if (!enqueue(first, u)) {
                release_rules(rules);
                return false;
            }
            return learn_lemmas_of_conflict(index, has_new, rules, flags);
        }
        removed_theory_clauses.push(u);
        if (top > 0) {
            cancelUntil(0);
            if (enqueue(first, nullptr)) return learn_lemmas_of_conflict(index, has_new, rules, flags);
        }
        release_rules(rules);
        return false;
    }

    Clause* c = Clause_new(next_clause_id++, lits, true, true);
    // The first literal has the highest level, so at level 0 every literal of the clause is false
    // without any decision, and no backtracking can help.
    if (top <= 0) {
        log << loglevel(2) << "Top-Level conflict, the first literal is: " << first << EndLog;
        release_rules(rules);
        if (proof_mode != 0) {
            store_theory_proof(c, p, s);
            removed_theory_clauses.push(c);
            cancelUntil(0);
            Solver::build_toplevel_conflict_proof(c);
        } else {
            removed_theory_clauses.push(c);
        }
        return false;
    }
    if (proof_mode != 0) store_theory_proof(c, p, s);
    else if (p != nullptr) p->unref();

    // Selects how the conflict is used: either the theory clause itself drives the backjump, or it
    // goes through conflict analysis to yield a learnt clause as well. Inside the levels reserved
    // for assumptions the direct way is taken.
    const bool plain = is_aux_solver || !options.mixed_cs || disable_mixed_cs ||
                       decisionLevel() <= assumptions.size();
    if (plain) {
        claBumpActivity(*c);
        for (int i = 0; i < c->size(); i++) varBumpActivity(var((*c)[i]));
        attachClause(*c);
        theory_clauses.push(c);
        log << loglevel(2) << "Theory conflict clause: " << c << EndLog;
        // h and g are the two highest levels in the clause. With h = 7 and g = 4 the search goes
        // to level 4, where all but the first literal are still false, and asserts that one. With
        // both at 7 it goes to 6 and nothing is forced yet. disable_mixed_cs makes it step back
        // just one level, to 6 in both cases.
        const int h = top, g = level(var((*c)[1]));
        const int b = h == g || disable_mixed_cs ? h - 1 : g;
        log << loglevel(2) << "Backtracking to level " << b << EndLog;
        cancelUntil(b);
        if (h != g) uncheckedEnqueue((*c)[0], c);
        return learn_lemmas_of_conflict(index, has_new, rules, flags);
    }

    // Conflict analysis works from the current level, so if the clause's literals all lie lower,
    // the search first goes down to the highest of them.
    if (top < decisionLevel()) cancelUntil(top);
    sort(c->lits(), c->size(), watch_order_lt{assignment, var_level});
    learn_from_conflict(c);
    theory_clauses.push(c);
    attachClause(*c);
    if (!has_new) {
        release_rules(rules);
        return true;
    }
    // in_search is false here: the literal asserted by learn_from_conflict() has not been
    // propagated yet, so lemmas with two or more literals are attached without being used to imply
    // or to report a conflict.
    const int r = learn_new_theory_clauses(index, new_clauses, rules, flags, false);
    return r >= TCALL_CONFLICT;
}

// ---- new clauses -----------------------------------------------------------------------

bool SmtSolver::learn_lemmas_of_conflict(unsigned index, bool has_new, std::vector<proof::InferenceRule*>& rules,
                                         TheorySolver::NewClausesFlags flags) {
    // Adds the lemmas that came along with a conflict. The conflict stays the outcome unless a
    // lemma proves the problem unsatisfiable, in which case the result is false. The references in
    // `rules` are used up either way.
    if (!has_new) {
        release_rules(rules);
        return true;
    }
    return learn_new_theory_clauses(index, new_clauses, rules, flags, true) != TCALL_UNSAT;
}

Clause* SmtSolver::new_theory_lemma(unsigned index, const std::vector<Term*>& terms,
                                    proof::InferenceRule* rule, bool permanent, bool in_search,
                                    std::vector<Term*>& new_atoms, std::vector<int>& new_vars) {
    // Builds the clause for one lemma, making SAT variables for terms not seen before. Fresh atoms
    // are collected so that the caller can tell them to the solvers, and known ones get an
    // activity bump. The caller attaches the clause and takes nullptr as the empty lemma.
    const bool dual = options.dual_rail != 0;
    vec<Lit>& lits = learnt_lits;
    lits.clear();
    for (Term* t : terms) {
        bool fresh, negative;
        int v;
        const Lit atom_lit = literal_of(t, &fresh, &negative, &v);
        if (fresh) {
            new_atoms.push_back(var_to_atom[v]);
            new_vars.push_back(v);
        } else {
            varBumpActivity(v);
        }
        // Under dual rail a permanent lemma asks for the literal's own rail to be true, while any
        // other lemma only says that the opposite rail is false.
        lits.push(!dual ? atom_lit : permanent ? Lit(v + (negative ? 1 : 0)) : not_rail(~atom_lit));
    }
    // Repeated literals would make two watches of one literal.
    sort(lits);
    int j = 0;
    for (int i = 0; i < lits.size(); i++)
        if (j == 0 || lits[i] != lits[j - 1]) lits[j++] = lits[i];
    lits.shrink(lits.size() - j);
    if (in_search)
        sort(lits, trail_order_lt{assignment, trail_pos});
    else
        sort(lits, watch_order_lt{assignment, var_level});
    if (lits.size() == 0) {
        if (rule != nullptr) rule->unref();
        return nullptr;
    }
    // A permanent lemma is not marked learnt, which keeps reduceDB() from deleting it.
    Clause* c = Clause_new(next_clause_id++, lits, !permanent, true);
    if (proof_mode != 0) {
        // From here the proof store holds the rule. A lemma without a rule is recorded as a
        // hypothesis.
        if (auto* theory_rule = dynamic_cast<proof::TheoryProofRule*>(rule))
            store_theory_proof(c, theory_rule, theory_solvers[index]);
        else if (rule != nullptr)
            store_proof(c, rule);
        else
            store_hyp_proof(c);
    } else if (rule != nullptr) {
        rule->unref();
    }
    num_tlemmas_total++;
    num_tlemmas_since_reduce++;
    if (permanent) num_tlemmas_permanent++;
    return c;
}

// Makes the open atoms of a lemma decidable when nothing else would settle it. No change is needed
// if a literal is true or an open one is already decided on. With fewer than two open literals,
// propagation or a conflict deals with the clause.
void SmtSolver::decide_open_lemma(const Clause& c) {
    int open = 0;
    for (int i = 0; i < c.size(); i++) {
        const Lit l = c[i];
        if (value(l) == l_True) return;
        if (value(l) != l_Undef) continue;
        if (is_decision[var(l)]) return;
        open++;
    }
    if (open < 2) return;
    const bool dual = options.dual_rail != 0;
    for (int i = 0; i < c.size(); i++) {
        const Lit l = c[i];
        if (value(l) != l_Undef) continue;
        // Rails come in pairs that start at an even variable, so clearing the lowest bit finds the
        // first one: 7 gives 6, and both 6 and 7 become decision variables.
        const int v = dual ? var(l) & ~1 : var(l);
        setDecisionVar(v, true);
        if (dual) setDecisionVar(v + 1, true);
    }
}

// Learns a batch of lemmas and leaves the trail ready for propagation. The result is TCALL_UNSAT
// for an empty lemma or one false at level 0, TCALL_CONFLICT if a lemma was found false above
// level 0, and TCALL_NEW_INFO otherwise. It takes over every reference in rules_in, also when it
// stops early.
int SmtSolver::learn_new_theory_clauses(unsigned index, const std::vector<std::vector<Term*>>& clauses_in,
                                        const std::vector<proof::InferenceRule*>& rules_in,
                                        TheorySolver::NewClausesFlags flags, bool in_search) {
    TheorySolver* s = theory_solvers[index];
    const bool permanent = flags & TheorySolver::NEWCL_PERMANENT;
    const bool dual = options.dual_rail != 0;
    int result = TCALL_NEW_INFO;
    std::vector<Term*> new_atoms;
    std::vector<Clause*> conflicts;
    std::vector<int> new_vars;
    size_t k = 0;
    for (; k < clauses_in.size(); k++) {
        proof::InferenceRule* rule = k < rules_in.size() ? rules_in[k] : nullptr;
        Clause* c = new_theory_lemma(index, clauses_in[k], rule, permanent, in_search, new_atoms, new_vars);
        if (c == nullptr) {
            // The empty lemma: unsatisfiable.
            result = TCALL_UNSAT;
            k++;
            break;
        }
        if (c->size() == 1) {
            // A one-literal lemma holds for good: a level-0 fact.
            removed_theory_clauses.push(c);
            // Going to level 0 makes the unit a permanent fact. This can happen in the middle of
            // the batch, so values and levels seen for earlier lemmas may be out of date
            // afterwards.
            cancelUntil(0);
            const Lit l0 = (*c)[0];
            if (value(l0) == l_False) {
                conflicts.push_back(c);
                result = TCALL_UNSAT;
                k++;
                break;
            }
            if (value(l0) == l_Undef) uncheckedEnqueue(l0, c);
            continue;
        }
        theory_clauses.push(c);
        attachClause(*c);
        // Under dual rail the filter hears of no input clause: a lemma alone
        // would make ghosts of every rail it does not hold.
        if (permanent && options.ghost_filter && !dual) ghost_filter.tell_clause(c);
        // A branch over known atoms that are not decided (halves of interface
        // equalities before splitting) would stay open under every total
        // assignment, and the solver would ask for it for ever.
        if (flags & TheorySolver::NEWCL_DECISION_ATOMS) {
            decide_open_lemma(*c);
            if (decision_lemma_log != nullptr) decision_lemma_log->emplace_back(c->lits(), c->lits() + c->size());
        }
        if (!in_search) continue;
        const Lit l0 = (*c)[0], l1 = (*c)[1];
        bool rest_false = true;
        // Place 0 holds the open literal, if there is one, or else the latest assigned. If the
        // rest are false, an open l0 is implied at once with this clause as its reason, and a
        // false l0 makes a conflict.
        for (int i = 1; i < c->size() && rest_false; i++) rest_false = value((*c)[i]) == l_False;
        if (value(l0) == l_Undef && value(l1) != l_Undef && rest_false) {
            uncheckedEnqueue(l0, c);
        } else if (value(l0) == l_False && rest_false) {
            conflicts.push_back(c);
            // The first literal is the one assigned last, so if it is at level 0 the whole clause
            // is false there.
            if (level(var(l0)) == 0) {
                result = TCALL_UNSAT;
                k++;
                break;
            }
            result = TCALL_CONFLICT;
        }
    }
    // Each early exit counts its own lemma first, because new_theory_lemma() has already used up
    // that rule. Only the rules of lemmas not reached are released here.
    for (; k < rules_in.size(); k++)
        if (rules_in[k] != nullptr) rules_in[k]->unref();

    // Fresh atoms are decided on only when the solver asked for it. Otherwise they get a value
    // through propagation alone and do not add branches to the search.
    if (!(flags & TheorySolver::NEWCL_DECISION_ATOMS))
        for (int v : new_vars) {
            is_decision[v] = 0;
            if (dual) is_decision[v + 1] = 0;
        }
    // The solvers must know the new atoms before literals of them appear in a hand-over, so they
    // are told here and not at the next solve.
    if (flags & TheorySolver::NEWCL_TELL_ALL)
        for (TheorySolver* t : theory_solvers) t->tell_atoms(new_atoms);
    else
        s->tell_atoms(new_atoms);

    if (result == TCALL_UNSAT) {
        cancelUntil(0);
        if (proof_mode != 0 && !conflicts.empty()) Solver::build_toplevel_conflict_proof(conflicts.back());
        return result;
    }
    // A unit lemma later in the batch may have undone a conflict.
    auto all_false = [this](const Clause* c) {
        for (int i = 0; i < c->size(); i++)
            if (value((*c)[i]) != l_False) return false;
        return true;
    };
    conflicts.erase(std::remove_if(conflicts.begin(), conflicts.end(),
                                   [&](Clause* c) { return !all_false(c); }),
                    conflicts.end());
    // Of several false lemmas, the one whose second literal has the lowest level is taken, as it
    // allows the longest backjump: with second levels 5 and 3 the latter wins. If its first
    // literal lies higher, the search goes to level 3 and asserts it; if both are at 3, it goes to
    // level 2.
    if (!conflicts.empty()) {
        Clause* best = conflicts[0];
        for (Clause* c : conflicts)
            if (level(var((*c)[1])) < level(var((*best)[1]))) best = c;
        const int g = level(var((*best)[1])), h = level(var((*best)[0]));
        if (g == h) {
            cancelUntil(g - 1);
        } else {
            cancelUntil(g);
            uncheckedEnqueue((*best)[0], best);
        }
    }
    return result;
}

// ---- implications ------------------------------------------------------------------------

bool SmtSolver::store_theory_implications(unsigned index) {
    // Queues the literals solver `index` has deduced, each with its explanation clause or with a
    // note of who can explain it. Nothing goes on the trail yet; do_propagation() does that one by
    // one. True means that at least one was queued.
    TheorySolver* s = theory_solvers[index];
    implied_lits.clear();
    s->get_implied_literals(&implied_lits);
    if (implied_lits.empty()) return false;
    const bool dual = options.dual_rail != 0;
    TheorySolverStats& st = tsolver_stats[index];
    bool stored = false;
    Logger& log = the_logger();
    // Runs backwards because do_propagation() takes frames from the end of the queue, so the
    // literal the solver listed first is used first.
    for (size_t n = implied_lits.size(); n-- > 0;) {
        const Lit l = implied_lits[n];
        const Lit b = dual ? not_rail(~l) : l;
        if (value(b) != l_Undef || is_retired(var(b))) continue;
        // Under dual rail the atom's first variable (l's) is the one listed.
        if (use_no_emulator && is_interface_var(var(dual ? l : b))) {
            // Deduced interface equalities are the emulation's business.
            if (!sign(l)) no_emulator.tell_ie_deduction(l, (int)index);
            continue;
        }
        stored = true;
        st.implications++;
        tmp_lits.clear();
        // With `false` the solver may decline to explain now. Then the frame carries no clause,
        // and lazy_expl_solver records which solver get_reason() has to ask if conflict analysis
        // needs the reason.
        if (!s->get_explanation(l, &tmp_lits, false)) {
            if ((size_t)toInt(b) >= lazy_expl_solver.size())
                lazy_expl_solver.resize(std::max((size_t)toInt(b) + 1, 2 * lazy_expl_solver.size()), -1);
            lazy_expl_solver[toInt(b)] = (int)index;
            lazy_implications_stored = true;
            pending_implications.push_back(TPStackFrame{b, nullptr, nullptr});
            continue;
        }
        proof::TheoryProofRule* p =
            proof_mode != 0 && s->supports_proof_logging() ? s->get_implication_proof(l) : nullptr;
        vec<Lit>& lits = expl_lits;
        lits.clear();
        // The clause reads "the literal holds, or one of its premises does not": a implied by b
        // and c becomes a, ~b, ~c.
        lits.push(dual ? not_rail(~l) : l);
        for (Lit e : tmp_lits) lits.push(dual ? not_rail(e) : ~e);
        sort(lits, watch_order_lt{assignment, var_level});
        Clause* c = Clause_new(next_clause_id++, lits, true, true);
        st.explanations++;
        st.explanation_lits += c->size();
        st.max_explanation_size = std::max<int64_t>(st.max_explanation_size, c->size());
        proof::InferenceRule* rule = nullptr;
        if (proof_mode != 0) {
            if (p != nullptr) {
                // The proof rule refers to the clause as well, so it takes a reference of its own,
                // apart from the one the frame holds.
                clause_ref(c);
                rule = new proof::ContraRule(c, p, s);
            } else {
                rule = new proof::ClauseHypRule(c);
            }
        } else if (p != nullptr) {
            p->unref();
        }
        pending_implications.push_back(TPStackFrame{b, c, rule});
        if (log.verbosity > 1) {
            log << loglevel(2) << "TheorySolver #" << index << ": implication " << c << " => ";
            for (int i = 0; i < c->size(); i++) {
                const Lit x = (*c)[i];
                const bool neg = dual ? second_rail(var(x)) : sign(x);
                log << (neg ? "!" : "") << var_to_atom[var(x)] << " ";
            }
            log << EndLog;
        }
    }
    return stored;
}

// Lets go of a queued implication that will not be used, giving back its clause and proof rule, or
// clearing the lazy entry if it has no clause.
void SmtSolver::release_frame(TPStackFrame& f) {
    if (f.reason != nullptr) clause_unref(f.reason);
    // A lazy frame let go: its entry stays only for a literal that another
    // lazy frame of it put on the trail (true, without a reason).
    else if (value(f.lit) != l_True || reason[var(f.lit)] != nullptr) forget_lazy_implication(f.lit);
    if (f.proof != nullptr) f.proof->unref();
    f.reason = nullptr;
    f.proof = nullptr;
}

void SmtSolver::drop_pending_implications() {
    for (TPStackFrame& f : pending_implications) release_frame(f);
    pending_implications.clear();
}

// Propagates to a fixpoint over the clauses and the queued theory implications. Clauses come
// first; one implication is added only when they yield nothing more, and then they run again.
// Returns the conflicting clause, or nullptr once both are exhausted.
Clause* SmtSolver::do_propagation() {
    for (;;) {
        Clause* confl = propagate();
        if (confl != nullptr) {
            // The queued implications rest on the assignment that the conflict is about to undo,
            // so none may survive it.
            drop_pending_implications();
            return confl;
        }
        // Propagation may have assigned a queued literal meanwhile, to either value. Such frames
        // are dropped, as enqueuing a literal twice would corrupt the trail.
        while (!pending_implications.empty() && value(pending_implications.back().lit) != l_Undef) {
            release_frame(pending_implications.back());
            pending_implications.pop_back();
        }
        if (pending_implications.empty()) return nullptr;
        TPStackFrame f = pending_implications.back();
        pending_implications.pop_back();
        if (f.reason != nullptr) {
            if (proof_mode != 0) store_proof(f.reason, f.proof);
            // The explanation becomes an ordinary theory clause from here on, open to propagation
            // and later reduction. A one-literal explanation cannot be watched and is merely kept
            // alive as a reason.
            if (f.reason->size() >= 2) {
                attachClause(*f.reason);
                claBumpActivity(*f.reason);
                theory_clauses.push(f.reason);
            } else {
                removed_theory_clauses.push(f.reason);
            }
            uncheckedEnqueue(f.lit, f.reason);
        } else {
            // The saved phase is read before the literal is enqueued, since enqueuing may
            // overwrite it. A literal that takes the opposite of its last value counts as a flip
            // and raises agility, which restart_loop() uses to choose its mode.
            const lbool before = saved_phase[var(f.lit)];
            uncheckedEnqueue(f.lit, nullptr);
            if (before != l_Undef && before != assignment[var(f.lit)]) agility += 1 - agility_decay;
        }
    }
}

// Builds the explanation of a literal that was implied without one. Here the solver is told that
// it must answer. The clause is stored but not attached; get_reason() does that.
Clause* SmtSolver::make_theory_implication(Lit lit, int index) {
    const bool dual = options.dual_rail != 0;
    // Under dual rail the implied SAT literal says the other rail is false.
    Lit l = lit;
    if (dual) {
        Term* atom = var_to_atom[var(lit)];
        const int first = atom_table.find(atom)->var();
        // With first rail 6, a literal on variable 7 says that the negation is ruled out, so the
        // solver is asked about the atom itself; one on variable 6 asks about its negation.
        l = var(lit) == first + 1 ? Lit(first) : Lit(first, true);
    }
    TheorySolver* s = theory_solvers[index];
    tmp_lits.clear();
    s->get_explanation(l, &tmp_lits, true);
    vec<Lit>& lits = expl_lits;
    lits.clear();
    lits.push(lit);
    for (Lit e : tmp_lits) lits.push(dual ? not_rail(e) : ~e);
    // The implied literal must stay in place 0 of a reason clause, so only the premises after it
    // are sorted.
    sort(lits.data() + 1, lits.size() - 1, trail_order_lt{assignment, trail_pos});
    Clause* c = Clause_new(next_clause_id++, lits, true, true);
    if (proof_mode != 0)
        store_theory_proof(c, s->supports_proof_logging() ? s->get_implication_proof(l) : nullptr, s);
    if (c->size() >= 2)
        theory_clauses.push(c);
    else
        removed_theory_clauses.push(c);
    return c;
}

// Fetches every explanation still owed for the literals on the trail. Decisions have no reason
// either, but assume() cleared their entries, so they are left alone.
void SmtSolver::materialize_lazy_reasons() {
    for (int k = 0; k < trail.size(); k++) {
        const Lit l = trail[k];
        const size_t code = (size_t)toInt(l);
        if (reason[var(l)] == nullptr && code < lazy_expl_solver.size() && lazy_expl_solver[code] >= 0)
            get_reason(l);
    }
}

// Produces the reason of a lazily implied literal when it is first needed. The literal must have a
// recorded solver and no reason yet; anything else is an internal error and ends the program.
Clause* SmtSolver::get_reason(Lit lit) {
    const size_t code = (size_t)toInt(lit);
    const int i = code < lazy_expl_solver.size() ? lazy_expl_solver[code] : -1;
    if (i < 0 || reason[var(lit)] != nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "quorvex: internal error: no theory implied literal %s%d lazily\n",
                     sign(lit) ? "~" : "", var(lit));
        std::abort();
    }
    Clause* c = make_theory_implication(lit, i);
    TheorySolverStats& st = tsolver_stats[i];
    st.explanation_lits += c->size();
    st.max_explanation_size = std::max<int64_t>(st.max_explanation_size, c->size());
    st.explanations++;
    if (c->size() >= 2) attachClause(*c);
    // With the reason stored and the entry cleared, the literal looks like any other implied one,
    // so the solver is not asked for it again.
    reason[var(lit)] = c;
    lazy_expl_solver[code] = -1;
    return c;
}

}  // namespace qorv
