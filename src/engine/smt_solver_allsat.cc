// SmtSolver all-sat enumeration: the important atoms, the value each of
// them needs before a cube is reported, the report to the hook and the
// blocking clause that sends the search to the next cube.
#include <algorithm>

#include "core/formula.h"
#include "engine/clause_order.h"
#include "engine/smt_solver.h"
#include "proof/inference_rule.h"

namespace qorv {

void SmtSolver::set_all_sat_important_symbols(const std::vector<Term*>& atoms, Term* guard) {
    for (uint32_t id : allsat_important_ids) allsat_important[id] = 0;
    allsat_important_ids.clear();
    allsat_guard = guard;
    live_changes++;  // an enumeration's atoms are live while it runs
    for (Term* a : atoms) {
        const uint32_t id = a->get_id();
        if (id >= allsat_important.size()) allsat_important.resize(size_t(id) + 1 + id / 2, 0);
        if (allsat_important[id]) continue;  // a repetition
        allsat_important[id] = 1;
        allsat_important_ids.push_back(id);
    }
}

void SmtSolver::add_enumeration_atoms(const std::vector<Term*>& atoms) {
    for (Term* a : atoms) {
        if (!a->is_atom() || boolean_leaf(a) || a->get_kind() == Term::TERM_NOT_EQUAL || atom_table.find(a) != nullptr)
            continue;
        int v;
        add_atom(a, &v);
        is_decision[v] = 0;
        if (options.dual_rail != 0) is_decision[v + 1] = 0;
    }
}

bool SmtSolver::all_sat_important(const Term* atom) const {
    if (allsat_important_ids.empty()) return true;
    const uint32_t id = atom->get_id();
    return id < allsat_important.size() && allsat_important[id] != 0;
}

lbool SmtSolver::value_important_atoms() {
    const bool dual = options.dual_rail != 0;
    const int vars = std::min(nVars(), (int)var_to_atom.size());
    bool marked = false;
    for (int v = 0; v < vars; v += dual ? 2 : 1) {
        Term* a = var_to_atom[v];
        if (a == nullptr || !all_sat_important(a)) continue;
        // A Boolean atom left unassigned (a ghost, say) takes either value in
        // the cube, unless the cube would then overlap one blocked before:
        // an open clause of the enumeration watches it.
        if (boolean_leaf(a)) {
            if (dual || value(v) != l_Undef) continue;
            if (!marked) {
                mark_open_enumeration_watches();
                marked = true;
            }
            if (allsat_open_mark[v] != allsat_open_round) continue;
        }
        // The sign the core would pick: the saved phase, else the user
        // polarity (true: the atom false).
        const bool falsify = saved_phase[v] != l_Undef ? saved_phase[v] == l_False : user_polarity[v] != 0;
        Lit decision = lit_Undef;
        if (!dual) {
            if (value(v) != l_Undef) continue;
            decision = Lit(v, falsify);
        } else {
            if (value(v) == l_True || value(v + 1) == l_True) continue;
            if (value(v) == l_Undef && value(v + 1) == l_Undef)
                decision = Lit(falsify ? v + 1 : v);
            else if (value(v) == l_Undef || value(v + 1) == l_Undef)
                decision = Lit(value(v) == l_Undef ? v : v + 1);
        }
        if (decision != lit_Undef) {
            newDecisionLevel();
            assume(decision);
            return l_Undef;
        }
        // Both rails false: the clause that one of them be true (under the
        // guard, which a later search switches off) is false now.
        vec<Lit>& demand = allsat_block;
        demand.clear();
        demand.push(Lit(v));
        demand.push(Lit(v + 1));
        const int g = allsat_guard != nullptr ? find_atom_var(allsat_guard) : -1;
        if (g >= 0 && value(g) == l_True) {
            demand.push(Lit(g + 1));
            std::sort(&demand[0], &demand[0] + demand.size());
        }
        return add_enumeration_clause(demand) ? l_Undef : l_False;
    }
    return l_True;
}

void SmtSolver::mark_open_enumeration_watches() {
    // A clause watches the variables of its literals 0 and 1 (the watch
    // lists hold it there and nowhere else). After propagation an open
    // clause watches two open literals, which here are important atoms left
    // unassigned.
    allsat_clauses.refresh(*this);
    if (++allsat_open_round == 0) {  // the marks wrapped: none may match
        for (uint32_t& m : allsat_open_mark) m = 0;
        allsat_open_round = 1;
    }
    allsat_open_mark.growTo(nVars(), 0);
    for (const Clause* c : allsat_clauses.open())
        for (int k = 0; k < 2; k++) allsat_open_mark[var((*c)[k])] = allsat_open_round;
}

bool SmtSolver::build_all_sat_model_and_backjump() {
    const bool dual = options.dual_rail != 0;
    // A model may leave a Boolean atom out (under dual rail both rails
    // false; without it unassigned, a ghost say): it is a cube. Its blocking
    // clause asks some atom of it for the other value, so later cubes never
    // overlap it.
    vec<Lit>& block = allsat_block;
    block.clear();
    if (allsat_hook != nullptr) {
        allsat_model.clear();
        // At most one entry per important variable: made room for at once.
        const size_t vars = static_cast<size_t>(model.size()) / (dual ? 2 : 1);
        allsat_model.reserve(allsat_important_ids.empty() ? vars : std::min(vars, allsat_important_ids.size()));
    }
    for (int v = 0; v < model.size(); v += dual ? 2 : 1) {
        Term* a = var_to_atom[v];
        if (!all_sat_important(a)) continue;
        if (model[v] == l_True) {
            if (allsat_hook != nullptr) allsat_model.push_back(a);
            block.push(dual ? Lit(v + 1) : Lit(v, true));
        } else if (dual ? v + 1 < model.size() && model[v + 1] == l_True : model[v] == l_False) {
            if (allsat_hook != nullptr) allsat_model.push_back(formula->make_not(a));
            block.push(Lit(v));
        }
    }
    if (allsat_hook != nullptr) (*allsat_hook)(allsat_model);

    // A blocking clause false at level 0 blocks every model left: the
    // clause set is unsatisfiable for good, and stays so for the next search
    // (without a selector nothing switches the blocking clauses off). An
    // empty one (no important atom has a value) is such a clause too.
    if (block.size() == 0) {
        consistent = false;
        return false;
    }
    if (block.size() == 1) {
        const Lit l = block[0];
        if (level(var(l)) == 0) {
            consistent = false;
            return false;
        }
        cancelUntil(0);
        Clause* reason_clause = nullptr;
        if (proof_mode != 0) {
            reason_clause = Clause_new(next_clause_id++, block, false, false);
            unwatched_clauses.push(reason_clause);
            store_hyp_proof(reason_clause);
        }
        uncheckedEnqueue(l, reason_clause);
        return true;
    }
    return add_enumeration_clause(block);
}

bool SmtSolver::add_enumeration_clause(vec<Lit>& lits) {
    // Every literal is false and they come in ascending code: the order of
    // watch_order_lt in linear time.
    order_false_by_level(lits, var_level, allsat_level_start, allsat_scratch);
    Clause* c = Clause_new(next_clause_id++, lits, true, true);
    c->size_and_flags |= CLAUSE_MARK1;
    theory_clauses.push(c);
    attachClause(*c);
    allsat_clauses.add(c);
    // Without a guard the clause stays for good, a constraint of every later
    // search as the input is: the ghost filter holds it, or a variable whose
    // input clauses are all satisfied would be passed over while the clause
    // is open.
    if (allsat_guard == nullptr && options.ghost_filter && options.dual_rail == 0) ghost_filter.tell_clause(c);
    if (proof_mode != 0) store_hyp_proof(c);
    const int g = level(var((*c)[0]));
    if (g == 0) {
        consistent = false;
        return false;
    }
    if (g < decisionLevel()) cancelUntil(g);
    learn_from_conflict(c);
    return true;
}

}  // namespace qorv
