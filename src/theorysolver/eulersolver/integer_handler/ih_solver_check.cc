// IhSolver: the check over the store (equality stage, values of the
// eliminated variables, substitution stage, inequality handler) and the
// explanation of its conflicts.
#include <algorithm>
#include <iostream>
#include <set>
#include <unordered_set>

#include "core/os.h"
#include "theorysolver/eulersolver/integer_handler/ih_simplex.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver.h"

// Decides a set of integer constraints in stages and, when they clash, works out which ids explain
// it. Equalities are reduced in stack order, eliminated variables get their values, and the
// inequalities are rewritten without them. Only if level is positive does the handler then search
// further. The stages talk through eq_conflict and ineq_conflict, which the explanation code
// expands into ids, and filtered_out marks inequalities the handler may ignore. Results are 0 for
// a conflict, 1 for consistent and 2 for undecided.
int IhSolver::solve(int& level, int, int) {
    if (verbose) {
        std::cout << "EU: EQ Stack ";
        for (uint32_t id : eq_stack) std::cout << 'c' << id << ' ';
        std::cout << std::endl;
    }
    // Both lists must start empty because _build_minimal_conflict tells the kind of conflict by
    // whether ineq_conflict has entries. A leftover id there would make a failing equality be
    // explained as an inequality conflict.
    eq_conflict.clear();
    ineq_conflict.clear();
    integral_model = false;
    for (unsigned pos = 0; pos < eq_stack.size(); pos++) {
        if (do_euler_reduction(pos)) continue;
        if (verbose) std::cout << "EU: Inconsistent at equality level" << std::endl;
        // The failing id has to be the last entry, since the explanation looks up its reduced
        // equality through eq_conflict.back().
        eq_conflict.push_back((int32_t)eq_stack[pos]);
        _build_minimal_conflict(true, true);
        level = 0;
        if (verbose) std::cout << std::endl;
        return 0;
    }
    if (verbose) std::cout << "EU: Consistent at equality level" << std::endl;
    _store_solution();
    if (!substitute_inequalities()) {
        if (verbose) std::cout << "EU: Inconsistent at inequality level" << std::endl;
        _build_minimal_conflict(true, true);
        level = 0;
        return 0;
    }
    if (verbose) std::cout << "EU: Consistent at inequality level" << std::endl;
    if (level <= 0) return 1;
    // The handler must leave its model or conflict in the solver's own variables and lists before
    // returning, because its working data is released right after, whatever the result.
    const int r = _Inequalities_Handler(level);
    _Clear_Inequalities_Handler();
    switch (r) {
        case 1:
            if (verbose) std::cout << "EU: Consistent at BC level" << std::endl;
            return 1;
        case 2:
            if (verbose) std::cout << "EU: Time out at BC level" << std::endl;
            print_formula_and_model();
            dump_counter++;
            return 2;
        case 0:
            if (verbose) std::cout << "EU: Inconsistent at BC level" << std::endl;
            return 0;
        default:
            std::cerr << "Arisolver Error: wrong result " << std::endl
                      << "File: theorysolver/eulersolver/integer_handler/IhSolver" << std::endl
                      << "Line: 1010" << std::endl;
            qorv::os::exit_process(1);
    }
}

void IhSolver::get_conflict(std::vector<int>& eqs, std::vector<int>& ineqs) {
    if (verbose) {
        std::cout << "EU: Equality conflict set size is " << eq_conflict.size() << std::endl;
        std::cout << "EU: Inequality conflict set size is " << ineq_conflict.size() << std::endl;
    }
    eqs.assign(eq_conflict.begin(), eq_conflict.end());
    ineqs.assign(ineq_conflict.begin(), ineq_conflict.end());
}

// An equality conflict is explained by the tracking monomes of the failing
// reduced equality; an inequality conflict by the equalities its copies'
// tightenings and substitutions rested on, and by the tracking monomes of
// the copies (all of them) or, with `use_simplex`, of the row an exact
// simplex over the copies finds infeasible (of every row when the copies
// are feasible over the rationals and only integrality explains the
// conflict). Each id appears once; with `use_simplex` the ids past those of
// the failing equality come in increasing order.
void IhSolver::_build_minimal_conflict(bool expect_infeasible, bool use_simplex) {
    std::vector<int32_t> found;
    if (ineq_conflict.empty()) {
        const IhConstraint* reduced = reduced_equalities[eq_conflict.back()];
        reduced->poly->for_each_tracking([&found](const IhMonome& m) { found.push_back((int32_t)m.var->id); });
        // Sorting makes the dependencies come out in increasing order, however subst_deps is
        // iterated.
        std::vector<int32_t> deps(reduced->subst_deps.begin(), reduced->subst_deps.end());
        std::sort(deps.begin(), deps.end());
        found.insert(found.end(), deps.begin(), deps.end());
    } else if (!use_simplex) {
        std::vector<int32_t> deps;
        for (size_t i = ineq_conflict.size(); i-- > 0;) {
            const IhConstraint* copy = substituted_inequalities[ineq_conflict[i]];
            copy->poly->for_each_tracking([&found](const IhMonome& m) { found.push_back((int32_t)m.var->id); });
            deps.insert(deps.end(), copy->eq_deps.begin(), copy->eq_deps.end());
            deps.insert(deps.end(), copy->subst_deps.begin(), copy->subst_deps.end());
        }
        std::sort(deps.begin(), deps.end());
        found.insert(found.end(), deps.begin(), deps.end());
    } else {
        std::set<int> ids;
        for (size_t i = ineq_conflict.size(); i-- > 0;) {
            const IhConstraint* copy = substituted_inequalities[ineq_conflict[i]];
            ids.insert(copy->eq_deps.begin(), copy->eq_deps.end());
            ids.insert(copy->subst_deps.begin(), copy->subst_deps.end());
        }
        Simplex simplex;
        bool infeasible = false;
        // Rows go in until one is refused, so an infeasible tableau may hold only some of the
        // listed copies, and those suffice for the conflict.
        for (size_t i = ineq_conflict.size(); i-- > 0 && !infeasible;)
            infeasible = !simplex.push_constraint(substituted_inequalities[ineq_conflict[i]]);
        // The caller states what it already knows about the rational relaxation: true when the
        // relaxation itself failed, false when only the integer search did. A mismatch means two
        // solvers disagree, so the process ends rather than return a wrong explanation.
        if (infeasible != expect_infeasible) {
            std::cerr << "Arisolver Error: this tableaux is " << (infeasible ? "infeasible" : "feasible")
                      << " in the reals !" << std::endl;
            simplex.print_tableaux();
            std::cout.flush();
            qorv::os::exit_process(1);
        }
        if (infeasible)
            simplex.get_eq_conflict(ids);
        else
            simplex.get_eq_full_conflict(ids);
        found.assign(ids.begin(), ids.end());
    }
    // Seeding with the ids already listed keeps them in front and stops them being added again:
    // {7} with found {3, 7, 5} becomes {7, 3, 5}.
    std::unordered_set<int32_t> seen(eq_conflict.begin(), eq_conflict.end());
    for (int32_t id : found)
        if (seen.insert(id).second) eq_conflict.push_back(id);
}

// Compacts each list in place and keeps first occurrences in order, so {4, 2, 4, 9, 2} becomes {4,
// 2, 9}. The write position never passes the read position, so no unread id is overwritten.
void IhSolver::dedupe_conflict() {
    for (std::vector<int32_t>* list : {&eq_conflict, &ineq_conflict}) {
        std::unordered_set<int32_t> seen;
        size_t kept = 0;
        for (int32_t id : *list)
            if (seen.insert(id).second) (*list)[kept++] = id;
        list->resize(kept);
    }
}

// Counts the tracking ids that name an inequality with a substituted copy. An id beyond the table
// or with a null slot counts as an equality, the same split that elimination_conflict makes.
int IhSolver::combination_size(const IhPolynome* p) const {
    int n = 0;
    p->for_each_tracking([&](const IhMonome& m) {
        if (m.var->id < substituted_inequalities.size() && substituted_inequalities[m.var->id] != nullptr) n++;
    });
    return n;
}

// Ids below base are inequalities themselves; from base up they index derived, so with base 10 id
// 12 means derived[2]. In both cases the tracking monomes are sorted into equalities and
// inequalities. The final explanation runs without the simplex, so it names the origins of every
// copy listed.
void IhSolver::elimination_conflict(const std::vector<int>& ids, int base, const std::vector<IhPolynome*>& derived) {
    eq_conflict.clear();
    ineq_conflict.clear();
    auto name_tracking = [this](const IhPolynome* p) {
        p->for_each_tracking([this](const IhMonome& m) {
            const uint32_t t = m.var->id;
            if (t < substituted_inequalities.size() && substituted_inequalities[t] != nullptr)
                ineq_conflict.push_back((int32_t)t);
            else
                eq_conflict.push_back((int32_t)t);
        });
    };
    for (int id : ids) {
        if (id < base) {
            ineq_conflict.push_back(id);
            name_tracking(substituted_inequalities[id]->poly);
        } else {
            name_tracking(derived[(size_t)(id - base)]);
        }
    }
    dedupe_conflict();
    _build_minimal_conflict(true, false);
}

// Each substitution mentions only variables eliminated after it (or never),
// so one pass from the last substitution to the first settles every value.
void IhSolver::_store_solution() {
    // With x1 := x2 + 3 eliminated before x2 := 2*x3 and x3 = 1, the backward pass sets x2 = 2
    // first and then x1 = 5. Forward, x1 would be computed from an old x2.
    for (size_t i = subst_order.size(); i-- > 0;) {
        const int32_t t = subst_order[i];
        IhVariable* v = subst_var(t);
        const mpq_class& value = subst_poly(t)->evaluate();
        if (v->value != value) v->value = value;
    }
}

// Tests the unfiltered copies over the rationals in a fresh simplex, stopping at the first refused
// row. With nothing left to push the answer is true.
bool IhSolver::_check_feasible_relaxation() {
    Simplex simplex;
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const uint32_t id = ineq_stack[i];
        if (!is_filtered(id) && !simplex.push_constraint(substituted_inequalities[id])) return false;
    }
    return true;
}

// ---- filters --------------------------------------------------------------------------

int IhSolver::_Trivial_Inequalities_Filtering() {
    int marked = 0;
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const uint32_t id = ineq_stack[i];
        // A copy without integer monomes is down to its constant and no longer restricts any
        // variable, so the later filters and the simplex need not see it.
        if (filtered_out[id] || substituted_inequalities[id]->poly->integer_count() != 0) continue;
        filtered_out[id] = true;
        marked++;
    }
    return marked;
}

// Copies read p <= 0, so for equal variable parts the larger constant is the tighter one: x + 5 <=
// 0 implies x + 3 <= 0. Only earlier stack entries can drop a later one, so one of two identical
// copies stays. If the earlier one is dropped afterwards, its own subsumer is at least as tight
// and still covers the first.
int IhSolver::_Subsumption_Filtering() {
    int marked = 0;
    for (size_t i = ineq_stack.size(); i-- > 1;) {
        const uint32_t id = ineq_stack[i];
        if (filtered_out[id]) continue;
        const IhPolynome* p = substituted_inequalities[id]->poly;
        for (size_t j = i; j-- > 0;) {
            const uint32_t earlier = ineq_stack[j];
            if (filtered_out[earlier]) continue;
            const IhPolynome* q = substituted_inequalities[earlier]->poly;
            if (q->is_quasi_equal(p) && q->constant >= p->constant) {
                filtered_out[id] = true;
                marked++;
                break;
            }
        }
    }
    return marked;
}

void IhSolver::print_CW_variables() {}

// Decides nothing, so with this version solve() reports 2 for any positive level once the earlier
// stages pass.
int IhSolver::_Inequalities_Handler(int&) { return 2; }

void IhSolver::_Clear_Inequalities_Handler() {}
