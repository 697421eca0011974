// IhSolverCW: the handler's pipeline, the translation into the constraint
// simplex, the access to it, the filters and the model.
#include "theorysolver/eulersolver/integer_handler/ih_solver_cw.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "core/os.h"

// Decides the inequalities left after substitution by loading them into a Cassowary simplex,
// shrinking the set with filters, and then trying elimination and branch and cut for an integer
// point. Entries of cw_constraints and cw_opposites match by position, and filtered_out is indexed
// by inequality id; a constraint is in the simplex while it is listed and not filtered. Positions
// must stay fixed during a run, because recorded pure removals refer to them. The run ends with
// values copied to the solver's variables or with the surviving ids as a conflict, and then
// everything allocated is released.
void ih_cw_fatal(const char* message, int line) {
    std::cerr << message << std::endl
              << "File: theorysolver/eulersolver/integer_handler/IhBranchAndBound" << std::endl
              << "Line: " << line << std::endl;
    qorv::os::exit_process(1);
}

IhSolverCW::IhSolverCW(unsigned verbose_flag) : IhSolver(verbose_flag) {}

// release_run leaves a null solver and empty tables, so running it again after a finished check
// deletes nothing twice.
IhSolverCW::~IhSolverCW() { release_run(); }

// The first number above the index range of both inequality tables: with sizes 8 and 12 it is 12,
// so tags from there up cannot be mistaken for an inequality id.
int32_t IhSolverCW::derived_tag_base() const {
    return (int32_t)std::max(substituted_inequalities.size(), inequalities.size());
}

// ---- translation ------------------------------------------------------------------------

ClVariable* IhSolverCW::_CW_get_var(IhVariable* v) {
    // Auxiliary and other variables have separate tables, so the same id in both kinds gives two
    // distinct simplex variables, such as a3 and x3.
    const bool aux = v->type == IH_VAR_AUXILIARY;
    std::vector<ClVariable*>& table = aux ? cw_aux_vars : cw_std_vars;
    if (table.size() <= v->id) table.resize((size_t)v->id + 1, nullptr);
    // The reference is taken after the resize, which may move the table's storage and would leave
    // an earlier reference dangling.
    ClVariable*& slot = table[v->id];
    if (slot == nullptr) slot = new ClVariable((aux ? "a" : "x") + std::to_string(v->id), 0);
    return slot;
}

// Moves the constant to the right side: 2x + 3y - 7 <= 0 becomes 2x + 3y <= 7. The new constraint
// belongs to the caller.
void IhSolverCW::_Translate_Constraint(IhPolynome* p, ClConstraint** le) {
    ClLinearExpression e;
    p->for_each_integer([&](const IhMonome& m) { e.AddVariable(*_CW_get_var(m.var), m.coeff); });
    *le = new ClLinearInequality(e, CN_LESS_EQUAL, ClLinearExpression(-p->constant));
}

void IhSolverCW::_Translate_Constraint(IhPolynome* p, ClConstraint** le, ClConstraint** ge) {
    ClLinearExpression e;
    p->for_each_integer([&](const IhMonome& m) { e.AddVariable(*_CW_get_var(m.var), m.coeff); });
    // Both directions share the same bound, so the opposite of e <= 7 is e >= 7 and the two still
    // meet at e = 7.
    const ClLinearExpression bound(-p->constant);
    *le = new ClLinearInequality(e, CN_LESS_EQUAL, bound);
    *ge = new ClLinearInequality(e, CN_GREATER_EQUAL, bound);
}

bool IhSolverCW::_Translate_Constraints() {
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const uint32_t id = ineq_stack[i];
        if (is_filtered(id)) continue;
        ClConstraint *le = nullptr, *ge = nullptr;
        _Translate_Constraint(substituted_inequalities[id]->poly, &le, &ge);
        // The id leads from a simplex constraint back to its inequality; filters, explanations and
        // model building all rely on it.
        ge->id = (int)id;
        cw_opposites.push_back(ge);
        le->id = (int)id;
        cw_constraints.push_back(le);
        ExCLRequiredFailureWithExplanation failure;
        if (!_CW_Add_Constraint(le, failure)) continue;
        // The simplex's explanation supplies the candidate inequalities, and
        // _build_minimal_conflict turns them into the final ids with an exact simplex of its own.
        ineq_conflict.clear();
        for (const ClConstraint* c : failure.explanation()) ineq_conflict.push_back(c->id);
        _build_minimal_conflict(true, true);
        // The refused constraint never entered the simplex, so it must leave the list before
        // _CW_Clear, which would otherwise try to remove it there and end the process.
        delete le;
        cw_constraints.pop_back();
        _CW_Clear();
        return false;
    }
    return true;
}

// ---- access to the simplex ---------------------------------------------------------------

bool IhSolverCW::_CW_Add_Constraint(ClConstraint* c, ExCLRequiredFailureWithExplanation& failure) {
    // Returns true when the simplex refuses the constraint, with the reason copied into failure,
    // and false when it was added. cw_count grows only in the second case, so it follows the
    // number of constraints inside.
    try {
        cw_solver->AddConstraint(c);
    } catch (const ExCLRequiredFailureWithExplanation& e) {
        failure = e;
        return true;
    } catch (...) {
        ih_cw_fatal("Arisolver Error: unexpected exception from cassowary ", 105);
    }
    cw_count++;
    return false;
}

// The constraint must be in the simplex at this point, since an exception from the removal ends
// the process. That is why callers test filtered_constraint first.
void IhSolverCW::_CW_Remove_Constraint(ClConstraint* c) {
    try {
        cw_solver->RemoveConstraint(c);
    } catch (...) {
        ih_cw_fatal("Arisolver Error: unexpected exception from cassowary ", 77);
    }
    cw_count--;
}

void IhSolverCW::_CW_Clear() {
    while (!cw_constraints.empty()) {
        ClConstraint* c = cw_constraints.back();
        // A filtered constraint was taken out of the simplex when it was marked, so here it only
        // needs deleting.
        if (!filtered_constraint(c)) _CW_Remove_Constraint(c);
        delete c;
        cw_constraints.pop_back();
    }
}

bool IhSolverCW::_CW_Check_all_integers() {
    // The tableau's values have to be published to the variable handles before Value() is read. A
    // point passes when each denominator is 1, so 3/2 fails.
    cw_solver->SetExternalVariables();
    for (const std::vector<ClVariable*>* table : {&cw_std_vars, &cw_aux_vars})
        for (const ClVariable* h : *table)
            if (h != nullptr && mpz_cmp_ui((*h)->Value().get_den_mpz_t(), 1) != 0) return false;
    return true;
}

bool IhSolverCW::_CW_Check_Feasible_Point(bool check) {
    if (!check) return true;
    cw_solver->SetExternalVariables();
    for (size_t i = cw_constraints.size(); i-- > 0;) {
        const ClConstraint* c = cw_constraints[i];
        if (filtered_constraint(c) || c->FIsSatisfied()) continue;
        std::cerr << "\nCASSOWARY ERROR: Constraint ";
        c->PrintOn(std::cerr);
        std::cerr << " violated " << std::endl;
        return false;
    }
    return true;
}

void IhSolverCW::_CW_store_solution() {
    // Both tables use the same ids as the solver's own variables, and slots empty on either side
    // are skipped. The eliminated variables come last because their substitutions are evaluated
    // from the values just copied.
    for (size_t i = 0; i < cw_std_vars.size(); i++)
        if (cw_std_vars[i] != nullptr && i < std_vars.size() && std_vars[i] != nullptr)
            std_vars[i]->value = (*cw_std_vars[i])->Value();
    for (size_t i = 0; i < cw_aux_vars.size(); i++)
        if (cw_aux_vars[i] != nullptr && i < aux_vars.size() && aux_vars[i] != nullptr)
            aux_vars[i]->value = (*cw_aux_vars[i])->Value();
    _store_solution();
}

// Filters only ever remove: every variable of a pure removal occurs, with
// its removed inequalities, only in inequalities still in play (which the
// point satisfies) or removed after it (set before it here). The
// inequalities the real-relaxation filter dropped follow from the others.
void IhSolverCW::store_model_with_pure_values() {
    // Going backwards matters: a variable removed later may occur in an inequality of an earlier
    // removal, so its value must be set first. The inequalities are found through cw_constraints,
    // so this has to run before _CW_Clear.
    for (size_t r = pure_removals.size(); r-- > 0;) {
        const PureRemoval& removal = pure_removals[r];
        bool have = false, upper = false;
        mpq_class best;
        for (size_t pos : removal.positions) {
            IhPolynome* p = substituted_inequalities[(uint32_t)cw_constraints[pos]->id]->poly;
            mpq_class rest = p->constant, own;
            p->for_each_integer([&](const IhMonome& m) {
                if (m.var == removal.var)
                    own = m.coeff;
                else
                    rest += m.coeff * (*_CW_get_var(m.var))->Value();
            });
            // own * v + rest <= 0.
            upper = sgn(own) > 0;
            // For 2v + 3 <= 0 the bound is v <= -3/2, and for -2v + 3 <= 0 it is v >= 3/2. All
            // inequalities of one removal have the same sign on v, so the smallest upper or
            // largest lower bound satisfies them all.
            const mpq_class bound = -rest / own;
            if (!have || (upper ? bound < best : bound > best)) best = bound;
            have = true;
        }
        if (!have) continue;
        mpz_class v;
        // Rounding goes to the allowed side: an upper bound of -3/2 gives -2 and a lower bound of
        // 3/2 gives 2.
        if (upper)
            mpz_fdiv_q(v.get_mpz_t(), best.get_num_mpz_t(), best.get_den_mpz_t());
        else
            mpz_cdiv_q(v.get_mpz_t(), best.get_num_mpz_t(), best.get_den_mpz_t());
        (*_CW_get_var(removal.var))->SetValue(mpq_class(v));
    }
    _CW_store_solution();
}

// ---- filters --------------------------------------------------------------------------

int IhSolverCW::_Real_Relaxation_Filtering() {
    int count = 0;
    for (size_t i = 0; i < cw_constraints.size(); i++) {
        ClConstraint* c = cw_constraints[i];
        if (filtered_constraint(c) || substituted_inequalities[(uint32_t)c->id]->poly->integer_count() == 1) continue;
        // The constraint must be out while its opposite is tried, so that only the others are
        // tested. With x <= 1 and y <= 1 in play, x + y >= 5 is refused, which proves x + y <= 5
        // redundant.
        _CW_Remove_Constraint(c);
        ExCLRequiredFailureWithExplanation failure;
        if (_CW_Add_Constraint(cw_opposites[i], failure)) {
            // It stays out of the simplex from here on, so later tests cannot lean on it and two
            // constraints cannot each justify dropping the other.
            filtered_out[(uint32_t)c->id] = true;
            count++;
            continue;
        }
        // The opposite was accepted, so the constraint still matters and is swapped back in. The
        // system held it before, so adding it again should not fail.
        _CW_Remove_Constraint(cw_opposites[i]);
        ExCLRequiredFailureWithExplanation ignored;
        _CW_Add_Constraint(c, ignored);
    }
    return count;
}

// A variable with the same sign in every inequality in play can be moved far enough to satisfy
// them all, so they can go: x in 2x - y <= 0 and x + y <= 4 only needs to be small enough. The
// result counts inequalities, not variables, and each removal is recorded so that a value can be
// chosen later.
int IhSolverCW::_Pure_Variable_Filtering() {
    int count = 0;
    std::vector<size_t> positions;
    for (const std::vector<IhVariable*>* table : {&std_vars, &aux_vars}) {
        for (size_t vi = table->size(); vi-- > 0;) {
            IhVariable* v = (*table)[vi];
            if (v == nullptr) continue;
            int sign = 0;
            bool pure = true;
            positions.clear();
            for (size_t j = cw_constraints.size(); j-- > 0 && pure;) {
                const ClConstraint* c = cw_constraints[j];
                if (filtered_constraint(c)) continue;
                const IhMonome* m = substituted_inequalities[(uint32_t)c->id]->poly->find(v);
                if (m == nullptr) continue;
                const int s = sgn(m->coeff) > 0 ? 1 : -1;
                if (sign == 0)
                    sign = s;
                else if (s != sign)
                    pure = false;
                positions.push_back(j);
            }
            // A sign of 0 means the variable occurs in no inequality in play, so there is nothing
            // to remove.
            if (!pure || sign == 0) continue;
            PureRemoval removal{v, {}};
            for (size_t k = positions.size(); k-- > 0;) {
                ClConstraint* c = cw_constraints[positions[k]];
                _CW_Remove_Constraint(c);
                filtered_out[(uint32_t)c->id] = true;
                removal.positions.push_back(positions[k]);
                count++;
            }
            pure_removals.push_back(std::move(removal));
        }
    }
    return count;
}

// used is indexed by inequality id and marks what a refutation relied on. The marked inequalities
// contradict each other without the rest, so the others can be dropped from the conflict.
int IhSolverCW::remove_unused(const std::vector<bool>& used) {
    int removed = 0;
    for (size_t j = cw_constraints.size(); j-- > 0;) {
        ClConstraint* c = cw_constraints[j];
        if (filtered_constraint(c) || used[(uint32_t)c->id]) continue;
        _CW_Remove_Constraint(c);
        filtered_out[(uint32_t)c->id] = true;
        removed++;
    }
    return removed;
}

int IhSolverCW::_Deletion_Pure_Filtering(int budget) {
    int t = _Pure_Variable_Filtering();
    int count = 0;
    for (size_t j = cw_constraints.size(); j-- > 0;) {
        ClConstraint* c = cw_constraints[j];
        if (filtered_constraint(c)) continue;
        _CW_Remove_Constraint(c);
        std::vector<bool> used(inequalities.size(), false);
        // Any result but 0 means the others were not refuted without this constraint, including a
        // search that gave up, so it goes back in. A result of 0 shows that it was not needed.
        if (_CW_Branch_and_Cut(budget, false, used) != 0) {
            ExCLRequiredFailureWithExplanation ignored;
            _CW_Add_Constraint(c, ignored);
            continue;
        }
        filtered_out[(uint32_t)c->id] = true;
        count++;
        count += remove_unused(used);
        // With fewer inequalities left, more variables may have become pure. Their inequalities
        // can be satisfied whatever the other variables are, so they add nothing to a
        // contradiction.
        t += _Pure_Variable_Filtering();
    }
    return t + count;
}

// ---- the handler --------------------------------------------------------------------------

namespace {

void trace_removed(const char* what, int removed, int of) {
    std::cout << "EU: " << what << ": Removed = " << removed << " of " << of << std::endl;
}

}  // namespace

int IhSolverCW::_Inequalities_Handler(int& level) {
    // Everything below indexes this table by inequality id, so it is sized and reset before the
    // first filter runs.
    filtered_out.assign(substituted_inequalities.size(), false);
    cw_count = 0;
    pure_removals.clear();
    const int k = _Trivial_Inequalities_Filtering();
    int n = (int)ineq_stack.size();
    if (handler_verbose) {
        std::cout << std::endl;
        trace_removed("Trivial Inequalities Filtering...........", k, n);
    }
    if (k == n) return 1;
    const int a = _Subsumption_Filtering();
    n -= k;
    if (handler_verbose) trace_removed("Subsumption Filtering....................", a, n);
    if (a == n) return 1;
    if (cw_solver == nullptr) {
        cw_solver = new ClSimplexSolver();
        // _Translate_Constraints builds its conflict from the explanation of a refused constraint,
        // so explanations must be on before the first one is added.
        cw_solver->explanations_on = true;
    }
    stats.runs++;
    if (!_Translate_Constraints()) {
        if (handler_verbose) std::cout << "EU: ";
        stats.relaxation_conflicts++;
        // Level 1 tells the caller that the rational relaxation alone was contradictory.
        level = 1;
        return 0;
    }
    // At this level a rational point is enough, and integrality is not checked.
    if (level <= 1) {
        _CW_Clear();
        _CW_store_solution();
        return 1;
    }
    const int b = _Real_Relaxation_Filtering();
    if (handler_verbose) trace_removed("Real Relaxation Filtering................", b, n - a);
    if (b == n - a) {
        cw_solver->SetExternalVariables();
        store_model_with_pure_values();
        return 1;
    }
    int r = n - a - b;
    int s = 0;
    // Removing inequalities can make another variable pure, so the filter repeats until it finds
    // nothing. In x - y <= 0 and y - z <= 0, dropping the first for x leaves y with one sign only.
    for (int removed; (removed = _Pure_Variable_Filtering()) != 0;) s += removed;
    if (handler_verbose) trace_removed("Pure Variable Filtering..................", s, r);
    if (s == r) {
        cw_solver->SetExternalVariables();
        store_model_with_pure_values();
        return 1;
    }
    r -= s;
    // This exit leaves the conflict lists as they are and skips _CW_Clear, so the constraints
    // remain until _Clear_Inequalities_Handler releases the run.
    if (!_FME()) {
        stats.elimination_conflicts++;
        return 0;
    }
    std::vector<bool> used(inequalities.size(), false);
    // The tables reach up to the highest id used, empty slots included: 12 and 3 slots give 1500.
    // After the search the same variable is read as the number of nodes explored.
    int budget = 100 * (int)(cw_std_vars.size() + cw_aux_vars.size());
    const int e = _CW_Branch_and_Cut(budget, true, used);
    if (e == 0) {
        stats.branch_conflicts++;
        stats.branch_nodes += (uint64_t)budget;
        // Dropping what the refutation never used comes first, as it costs no search and leaves
        // fewer constraints for the deletion trials.
        const int m = remove_unused(used);
        if (handler_verbose)
            std::cout << "EU: Branch and Bound.........................: Removed = " << m << " of " << r
                      << " ( nodes explored = " << budget << " )" << std::endl;
        r -= m;
        const int d = _Deletion_Pure_Filtering(50);
        if (handler_verbose) trace_removed("Deletion + Pure Variable Filtering.......", d, r);
    } else if (e == 1) {
        store_model_with_pure_values();
    } else {
        stats.undecided++;
    }
    _CW_Clear();
    if (handler_verbose) std::cout << "EU: ";
    if (e == 0) {
        eq_conflict.clear();
        // What is still unfiltered forms the conflict. All rows entered the simplex without
        // refusal, so the relaxation is feasible and false is passed; the explanation then draws
        // on every row.
        ineq_conflict.clear();
        for (size_t i = ineq_stack.size(); i-- > 0;)
            if (!is_filtered(ineq_stack[i])) ineq_conflict.push_back((int32_t)ineq_stack[i]);
        _build_minimal_conflict(false, true);
    }
    return e;
}

void IhSolverCW::_Clear_Inequalities_Handler() {
    // Without a solver the run ended in the first filters, before any constraint or variable was
    // allocated.
    if (cw_solver != nullptr) release_run();
}

void IhSolverCW::release_run() {
    // The solver first: it still holds rows over the variables and
    // markers of the constraints.
    delete cw_solver;
    cw_solver = nullptr;
    for (ClConstraint* c : cw_constraints) delete c;
    for (ClConstraint* c : cw_opposites) delete c;
    cw_constraints.clear();
    cw_opposites.clear();
    for (std::vector<ClVariable*>* table : {&cw_std_vars, &cw_aux_vars}) {
        for (ClVariable* h : *table) {
            if (h == nullptr) continue;
            // The inner variable is deleted separately, and before its handle, because the handle
            // is needed to reach it.
            delete h->get_pclv();
            delete h;
        }
        table->clear();
    }
}

void IhSolverCW::print_CW_variables() {
    std::cout << (cw_std_vars.size() < 2 ? "EU: No variables to print" : "EU: CW Variable list") << std::endl;
    // Slot 0 of both tables is passed over, which matches the heading's test for fewer than two
    // slots.
    for (const std::vector<ClVariable*>* table : {&cw_std_vars, &cw_aux_vars})
        for (size_t i = 1; i < table->size(); i++)
            if ((*table)[i] != nullptr) std::cout << *(*table)[i] << ' ';
    std::cout << std::endl;
}
