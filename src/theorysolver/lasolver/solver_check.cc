// The feasibility check of the bounded simplex: lazy initialisation, the
// search that repairs violated basic variables by pivoting (heuristic choices
// that switch to Bland's rule after pivot_threshold iterations, so the search
// ends), the incremental value updates, the conflict of an infeasible row, and
// the commit or roll-back of the assignment.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iostream>

#include "theorysolver/lasolver/solver.h"
#include "theorysolver/lasolver/solver_internal.h"

namespace qorv::lasolver {

namespace {

// Sign of a finite value: by rational part, then δ coefficient.
int sign_of(const DNumber& v) {
    const int s = v.get_x().sign();
    return s != 0 ? s : v.get_k().sign();
}

}  // namespace

bool Solver::initialize() {
    initialized = true;
    tableau.check();

    const std::vector<int> all = tableau.get_all_variables();
    const unsigned n = unsigned(all.size());
    VarSet unconstrained;
    for (int v : all) {
        const std::vector<int>* told = var_constraints.lookup(v);
        if (told && !told->empty()) continue;
        if (verbosity >= 1 && !fully_incremental) std::printf("LA - removing unconstrained var %d\n", v);
        unconstrained.insert(v);
    }
    // The heuristic rules get as many iterations as there are constrained
    // variables before Bland's rule takes over, in both modes: twenty alone
    // hands large checks to Bland's rule, whose long pivot sequences fill
    // the tableau in.
    pivot_threshold = std::max(n - unsigned(unconstrained.size()), 20u);
    if (fully_incremental) return true;

    bounds.resize(n + 1);
    values.resize(n + 1);
    saved_values.resize(n + 1);
    // Ids can exceed n: keep every known variable covered.
    const int known = max_var;
    max_var = 0;
    cover_var(known);
    tableau.eliminate_variables(unconstrained);
    return true;
}

bool Solver::check() {
    // A false check leaves values rolled back: bounds pushed since the last
    // true check would be unmet unless they were popped. A failed push put
    // no bound on its stack: it must go before the conflict state clears.
    assert(in_conflict || (!awaiting_pops && failed_push_height == 0));
    ++stats.checks;
    bool ok = do_check(values);
    if (ok && !pushed_diseqs.empty()) ok = do_check_disequalities();
    if (ok && deduction_level != 0) {
        for (int i : touched_rows) {
            if (!tableau.is_basic(i)) continue;
            if (!try_range_implications(i)) {
                ok = false;
                break;
            }
        }
        if (ok && deduction_level >= 3 && !important_vars.empty()) check_eq_offset_rows();
    }
    if (ok) {
        for (int v : changed_vars) saved_values[v] = values[v];
        sat_trail_height = constraint_stack.size();
        awaiting_pops = false;
    } else {
        for (int v : changed_vars) values[v] = saved_values[v];
        awaiting_pops = constraint_stack.size() > sat_trail_height;
    }
    changed_vars.clear();
    touched_rows.clear();
    return ok;
}

bool Solver::do_check(VarMap<DNumber>& vals) {
    if (verbosity >= 1) std::printf("LA - check\n");
    if (in_conflict) return false;
    if (!initialized) initialize();
    for (unsigned n = 1;; n++) {
        const int b = get_violating_basic(vals, n);
        if (b <= 0) {
            in_conflict = false;
            return true;
        }
        const DNumber value = vals[b];
        const VariableBounds& bb = bounds[b];
        const bool increase = below_lower(value, bb);
        const DNumber target = increase ? bb.lower() : bb.upper();
        const int e = get_nonbasic_for_pivoting(vals, b, increase, n);
        if (e <= 0) {
            build_conflict_set(b, value, vals);
            in_conflict = true;
            return false;
        }
        if (deduction_level >= 1) {
            touched_rows.insert(e);
            if (deduction_level >= 2) touch_rows_of(e);
        }
        pivot_and_update(b, e, target, vals);
        violated_basics.erase(b);
        if (out_of_bounds(e)) violated_basics.insert(e);
    }
}

int Solver::get_violating_basic(VarMap<DNumber>& vals, unsigned iteration) {
    if (iteration >= pivot_threshold) {
        // Bland's rule: the smallest violating id.
        for (int v : violated_basics) {
            const DNumber& x = vals[v];
            const VariableBounds& b = bounds[v];
            if (below_lower(x, b) || above_upper(x, b)) return v;
        }
        return -1;
    }
    // Smallest violation, then shortest row, then smallest id. Satisfied
    // candidates leave the set (erasing behind the walk is safe). The scan
    // runs once per pivot over every candidate, so violations are compared
    // as rational and δ parts in reused numbers, without DNumber temporaries.
    int best = -1;
    int best_len = 0;
    QNumber& vx = violation_x;
    QNumber& vk = violation_k;
    for (int v : violated_basics) {
        const DNumber& x = vals[v];
        const VariableBounds& b = bounds[v];
        if (below_lower(x, b)) {
            vx = b.lower().get_x();
            vx -= x.get_x();
            vk = b.lower().get_k();
            vk -= x.get_k();
        } else if (above_upper(x, b)) {
            vx = x.get_x();
            vx -= b.upper().get_x();
            vk = x.get_k();
            vk -= b.upper().get_k();
        } else {
            violated_basics.erase(v);
            continue;
        }
        const int len = tableau.row(v).size();
        int c = -1;
        if (best >= 0) {
            c = cmp(vx, best_violation_x);
            if (c == 0) c = cmp(vk, best_violation_k);
        }
        if (c < 0 || (c == 0 && len < best_len)) {
            best = v;
            best_len = len;
            std::swap(best_violation_x, vx);
            std::swap(best_violation_k, vk);
        }
    }
    return best;
}

int Solver::get_nonbasic_for_pivoting(VarMap<DNumber>& vals, int basic, bool increase,
                                      unsigned iteration) {
    const bool bland = iteration >= pivot_threshold;
    int chosen = -1;
    int chosen_col = 0;
    for (const Equation::VarCoeff& e : tableau.row(basic).get_entries()) {
        const int x = e.var;
        if (x == basic || e.coeff.is_zero()) continue;
        if (tableau.is_basic(x)) {
            std::cout << "ERROR: x" << x << " IS BASIC!" << std::endl;
            dump_debug_status(stdout);
            std::cout.flush();
        }
        int col = 0;
        if (!bland) {
            col = tableau.column_size(x);
            if (chosen >= 0 && col >= chosen_col) continue;
        }
        // x must grow when it moves basic the right way with a positive
        // coefficient, or the wrong way with a negative one.
        const bool grow = increase == (e.coeff.sign() > 0);
        const VariableBounds& b = bounds[x];
        const bool eligible = grow ? b.upper().is_infinite() || cmp(vals[x], b.upper()) < 0
                                   : b.lower().is_infinite() || cmp(vals[x], b.lower()) > 0;
        if (!eligible) continue;
        if (bland) return x;
        chosen = x;
        chosen_col = col;
    }
    return chosen;
}

void Solver::pivot_and_update(int b, int e, const DNumber& target, VarMap<DNumber>& vals) {
    ++num_pivots;
    if (verbosity >= 2) std::printf("LA - pivot_and_update: %d, %d, %s\n", b, e, target.to_str().c_str());
    pivot_reciprocal = reciprocal(tableau.row(b).get_coefficient(e));
    const DNumber theta = (target - vals[b]) * pivot_reciprocal;
    vals[b] = target;
    changed_vars.push_back(b);
    vals[e] += theta;
    changed_vars.push_back(e);
    for (int r : tableau.column(e)) {
        if (r == b) continue;
        vals[r] += theta * tableau.row(r).get_coefficient(e);
        changed_vars.push_back(r);
        note_candidate(r);
    }
    tableau.pivot(b, e);
    if (deduction_level >= 3 && is_important(e)) check_eq_row(e);
}

void Solver::update(int x, const DNumber& v, VarMap<DNumber>& vals) {
    if (verbosity >= 2) std::printf("LA - update: %d, %s\n", x, v.to_str().c_str());
    ++stats.bound_moves;
    const DNumber delta = v - vals[x];
    for (int r : tableau.column(x)) {
        vals[r] += delta * tableau.row(r).get_coefficient(x);
        changed_vars.push_back(r);
        note_candidate(r);
        ++stats.bound_move_rows;
    }
    vals[x] = v;
    changed_vars.push_back(x);
}

DNumber Solver::eval_equation(const Equation& row, const VarMap<DNumber>& vals, bool skip_basic) {
    ++stats.row_evaluations;
    DNumber sum;
    for (const Equation::VarCoeff& e : row.get_entries()) {
        if (skip_basic && e.var == row.get_basic_var()) continue;
        const DNumber* v = vals.lookup(e.var);
        if (v) sum += *v * e.coeff;
    }
    return sum;
}

void Solver::build_conflict_set(int b, const DNumber& value, VarMap<DNumber>& vals) {
    conflict_set.clear();
    if (proof_logging) set_conflict_proof(nullptr);
    const bool low = value < bounds[b].lower();
    const int own = low ? bounds[b].get_lower_constraint_index() : bounds[b].get_upper_constraint_index();
    conflict_set.push_back(own);
    if (proof_logging) conflict_proof = get_or_create_hyp_proof(own, low);
    const int tag = low ? 1 : 2;
    // Each other entry sits on the bound that keeps b from moving back.
    for (const Equation::VarCoeff& e : tableau.row(b).get_entries()) {
        if (e.var == b || e.coeff.is_zero()) continue;
        const bool use_upper = low == (e.coeff.sign() > 0);
        const VariableBounds& xb = bounds[e.var];
        const int id = use_upper ? xb.get_upper_constraint_index() : xb.get_lower_constraint_index();
        conflict_set.push_back(id);
        if (proof_logging) {
            auto* abs_coeff = new QNumber(e.coeff.sign() < 0 ? -e.coeff : e.coeff);
            conflict_proof = new LaCombRule(nullptr, conflict_proof, abs_coeff,
                                            get_or_create_hyp_proof(id, !use_upper), tag,
                                            e.coeff.sign(), sign_of(vals[e.var]));
        }
    }
}

void Solver::get_conflict_set(std::vector<int>* out) const {
    out->insert(out->end(), conflict_set.begin(), conflict_set.end());
}

void Solver::compact() {
    tableau.compact();
    conflict_set.shrink_to_fit();
    implied_queue.shrink_to_fit();
}

}  // namespace qorv::lasolver
