// The disequality test of lasolver::Solver: after a successful search, each
// pushed x != c whose value is exactly c is tried as x <= c - δ and then as
// x >= c + δ; when both branches are infeasible the disequality conflicts
// and the conflict is the union of the two refutations. The trials leave
// nothing behind: values, bound stacks and changed_vars are restored.
#include <algorithm>
#include <cstdio>

#include "theorysolver/lasolver/solver.h"
#include "theorysolver/lasolver/solver_internal.h"

namespace qorv::lasolver {

namespace {

void print_ids(const char* head, const std::vector<int>& ids) {
    std::printf("%s", head);
    for (int id : ids) std::printf("%d ", id);
}

}  // namespace

bool Solver::refute_branch(int id, int x, const DNumber& g, bool upper) {
    const char* push_name = upper ? "push_upper_bound" : "push_lower_bound";
    if (verbosity > 1) std::printf("constr: %d, %s: %s\n", id, push_name, g.to_str().c_str());
    ++stats.diseq_trials;
    const size_t height = bounds[x].height();
    if (upper)
        push_upper_bound(id, &g, true);
    else
        push_lower_bound(id, &g, true);
    const bool grew = bounds[x].height() > height;
    if (do_check(values)) {
        if (grew) bounds[x].pop_top();
        return false;
    }
    // A failed trial restores everything changed since the test began, so
    // that the next trial starts from the assignment the search produced.
    for (int v : changed_vars) values[v] = diseq_backup[v];
    changed_vars.clear();
    if (upper) {
        diseq_first_conflict = conflict_set;
        std::sort(diseq_first_conflict.begin(), diseq_first_conflict.end());
        diseq_first_conflict.erase(std::unique(diseq_first_conflict.begin(), diseq_first_conflict.end()),
                                   diseq_first_conflict.end());
    }
    if (verbosity > 1) {
        print_ids(upper ? "conflict for upper bound: " : "conflict for lower bound: ",
                  upper ? diseq_first_conflict : conflict_set);
        std::printf("\nvar_bounds[%d]: %s, %s\n", x, bounds[x].lower().to_str().c_str(),
                    bounds[x].upper().to_str().c_str());
    }
    if (grew) {
        bounds[x].pop_top();
        if (verbosity > 1)
            std::printf("restored bounds: %s, %s\n", bounds[x].lower().to_str().c_str(),
                        bounds[x].upper().to_str().c_str());
    }
    return true;
}

bool Solver::do_check_disequalities() {
    const DNumber delta(0, 1);
    diseq_changed_on_entry.swap(changed_vars);
    changed_vars.clear();
    if (verbosity > 0) std::printf("LA - do_check_disequalities:\n");
    bool backed_up = false;
    bool ok = true;
    // The newest disequality first.
    for (auto it = pushed_diseqs.rbegin(); ok && it != pushed_diseqs.rend(); ++it) {
        const int id = *it;
        const RangeConstraint& atom = atom_of(id);
        const int x = atom.var;
        const DNumber c = atom.bound;
        if (verbosity > 1) std::printf("disequality is: %d, var: %d, bound: %s\n", id, x, c.to_str().c_str());
        // c + δ does not violate x != c: only the exact value does.
        if (values[x] != c) {
            if (verbosity > 1)
                std::printf("  OK, cur_beta[%d] = %s, bound = %s\n", x, values[x].to_str().c_str(),
                            c.to_str().c_str());
            continue;
        }
        if (!backed_up) {
            diseq_backup = values;
            backed_up = true;
            ++stats.diseq_backups;
        }

        conflict_set.clear();
        // The branch x < c, then (when refuted) the branch x > c.
        if (!refute_branch(id, x, c - delta, true)) continue;
        proof::InferenceRule* lt_proof = nullptr;
        if (proof_logging) std::swap(lt_proof, conflict_proof);
        conflict_set.clear();
        in_conflict = false;
        if (!refute_branch(id, x, c + delta, false)) {
            if (lt_proof) lt_proof->unref();
            continue;
        }
        proof::InferenceRule* gt_proof = nullptr;
        if (proof_logging) std::swap(gt_proof, conflict_proof);
        // Both trial bounds carry id, so id is in the union.
        conflict_set.insert(conflict_set.end(), diseq_first_conflict.begin(), diseq_first_conflict.end());
        std::sort(conflict_set.begin(), conflict_set.end());
        conflict_set.erase(std::unique(conflict_set.begin(), conflict_set.end()), conflict_set.end());
        if (proof_logging) set_conflict_proof(new LaNeqRule(id, lt_proof, gt_proof));
        if (verbosity > 0) {
            std::printf("LA - do_check_disequalities, conflict for disequality %d: ", id);
            print_ids("", conflict_set);
            std::printf("\n");
        }
        ok = false;
    }
    if (backed_up) {
        values = diseq_backup;
        diseq_backup.resize(0);  // drops its shares, so values are written in place again
    }
    changed_vars.swap(diseq_changed_on_entry);
    diseq_changed_on_entry.clear();
    if (ok) {
        in_conflict = false;
        conflict_set.clear();
    }
    return ok;
}

// Each violated disequality gets the strict bound of a feasible branch
// (x <= c - δ, else x >= c + δ) and the search runs again; the bounds stay
// until every disequality is placed (a later search then keeps the earlier
// ones off their value), then they all go. The assignment still meets every
// asserted bound, and it is committed as the last consistent one.
void Solver::satisfy_disequalities() {
    if (pushed_diseqs.empty() || in_conflict) return;
    const DNumber delta(0, 1);
    const int saved_level = deduction_level;
    deduction_level = 0;  // the trial bounds imply nothing
    std::vector<int> trial_vars;
    VarMap<DNumber> backup;
    // A search for a later disequality may move an earlier one's variable
    // onto its value: passes until every violated one has its bound.
    std::vector<char> placed(pushed_diseqs.size(), 0);
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < pushed_diseqs.size(); i++) {
            const int id = pushed_diseqs[i];
            const RangeConstraint& atom = atom_of(id);
            const int x = atom.var;
            const DNumber c = atom.bound;
            if (placed[i] || values[x] != c) continue;
            placed[i] = 1;
            again = true;
            backup = values;
            for (bool upper : {true, false}) {
                const DNumber g = upper ? c - delta : c + delta;
                const size_t height = bounds[x].height();
                const bool pushed = upper ? push_upper_bound(id, &g, true) : push_lower_bound(id, &g, true);
                const bool grew = bounds[x].height() > height;
                if (pushed && do_check(values)) {
                    if (grew) trial_vars.push_back(x);
                    break;
                }
                for (int v : changed_vars) values[v] = backup[v];
                in_conflict = false;
                conflict_set.clear();
                if (grew) bounds[x].pop_top();
            }
            atom_of(id).set_unasserted(false);
        }
    }
    for (auto it = trial_vars.rbegin(); it != trial_vars.rend(); ++it) bounds[*it].pop_top();
    for (int v : changed_vars) saved_values[v] = values[v];
    changed_vars.clear();
    if (proof_logging) set_conflict_proof(nullptr);
    deduction_level = saved_level;
}

}  // namespace qorv::lasolver
