/*
 * Looks for an integer point of the active inequalities with ever costlier tests on a simplex. The
 * handler filters trivial inequalities, tells the rest as bounds and checks them. If the rational
 * model is not integral, it tries the cube test and then, above level 1, the bounded search and
 * the elimination. These steps share `relaxation`, `row_map` and the number counters, which the
 * cube test sets aside and puts back. Models found through the simplex are stored by
 * take_rounded_values, after an exact check of each unfiltered inequality.
 */
#include "theorysolver/eulersolver/integer_handler/ih_solver_la.h"

#include <iostream>

#include "core/dnumber.h"
#include "theorysolver/lasolver/solver.h"

using qorv::DNumber;
using qorv::QNumber;
using qorv::lasolver::Equation;

IhSolverLA::IhSolverLA(unsigned verbose_flag) : IhSolver(verbose_flag) {}

IhSolverLA::~IhSolverLA() { delete relaxation; }

// Sizes are compared first so that one index fits both entry lists. Rows with equal entries
// compare false both ways, so `row_map` sees them as one key.
bool IhSolverLA::EquationLess::operator()(const Equation& a, const Equation& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    const auto& ea = a.get_entries();
    const auto& eb = b.get_entries();
    for (size_t i = 0; i < ea.size(); i++) {
        if (ea[i].var != eb[i].var) return ea[i].var < eb[i].var;
        if (ea[i].coeff != eb[i].coeff) return ea[i].coeff < eb[i].coeff;
    }
    return false;
}

// ---- translation ------------------------------------------------------------------------

int IhSolverLA::get_la_var(IhVariable* v) {
    // Numbers start at 1, which leaves 0 to mark an empty slot and lets translate_constraint use a
    // minus sign as a flag.
    std::vector<int>& table = v->type == IH_VAR_AUXILIARY ? aux_la_vars : std_la_vars;
    if (table.size() <= v->id) table.resize((size_t)v->id + 1, 0);
    if (table[v->id] == 0) table[v->id] = next_la_var++;
    return table[v->id];
}

int IhSolverLA::translate_constraint(IhPolynome* p, Equation& row, int& var) {
    if (verbose) std::cout << "EU: Translating: " << *p << std::endl;
    p->for_each_integer([&](const IhMonome& m) {
        if (sgn(m.coeff) != 0) row.add_var(qorv::qnumber_from_number(m.coeff), get_la_var(m.var));
    });
    if (row.is_simple()) {
        const Equation::VarCoeff& e = row.get_entries().front();
        var = e.coeff.sign() > 0 ? e.var : -e.var;
        return 0;
    }
    // The constant is not part of the key: 2x + 3y - 5 <= 0 and 2x + 3y - 8 <= 0 share one row
    // variable and differ only in its bound.
    const auto it = row_map.find(row);
    if (it != row_map.end()) {
        var = it->second.first;
        return it->second.second;
    }
    var = next_la_var++;
    const int code = next_row_code--;
    // The row is stored before tell_inequality adds the row variable to it; otherwise a later
    // equal linear part would not match.
    row_map.emplace(row, std::make_pair(var, code));
    return code;
}

void IhSolverLA::tell_inequality(IhPolynome* p, int id, const QNumber& tighten) {
    Equation row;
    int var = 0;
    const int code = translate_constraint(p, row, var);
    if (code != 0) {
        // With this entry the row reads linear part - var = 0, so a bound on `var` bounds the
        // linear part.
        row.add_var(QNumber(-1), var);
        row.set_basic_var(var);
        relaxation->tell_equation(code, row);
    }
    // x - 5 <= 0 gives var = x, k = 5 negated from -5, hence x <= 5; -x + 3 <= 0 gives a negated
    // var and k = 3, hence x >= 3.
    const QNumber k = qorv::qnumber_from_number(p->constant) + tighten;
    if (var > 0)
        relaxation->tell_upper_bound(id, var, DNumber(-k, 0));
    else
        relaxation->tell_lower_bound(id, -var, DNumber(k, 0));
}

int IhSolverLA::translate_constraints() {
    max_told_id = 0;
    for (size_t i = ineq_stack.size(); i-- > 0;) {
        const int id = (int)ineq_stack[i];
        if (is_filtered((uint32_t)id)) continue;
        if (relaxation->constraints.count(id) != 0 || relaxation->equation_ids.contains(id)) continue;
        tell_inequality(substituted_inequalities[id]->poly, id);
        if (verbose) std::cout << "EU: corresponding constraint: " << id << std::endl;
        told_ids.push_back(id);
        // _FME numbers its derived inequalities from max_told_id + 1 and tells them from the
        // original ones by that border: after ids 2, 7 and 4 it starts at 8.
        if (id > max_told_id) max_told_id = id;
    }
    for (int id : told_ids) relaxation->push_constraint(id);
    if (relaxation->check()) {
        if (verbose) std::cout << "EU: LA satisfiable" << std::endl;
        return 1;
    }
    ineq_conflict.clear();
    std::vector<int> ids;
    relaxation->get_conflict_set(&ids);
    ineq_conflict.assign(ids.begin(), ids.end());
    if (verbose) std::cout << "EU: LA conflict" << std::endl;
    dedupe_conflict();
    _build_minimal_conflict(true, false);
    stats.relaxation_conflicts++;
    return 0;
}

// The bound is not popped here, so derived inequalities add up and each later check of the
// elimination sees them together. The result is the reverse of check().
bool IhSolverLA::translate_and_add_for_FME(IhPolynome* p, int id) {
    tell_inequality(p, id);
    relaxation->push_constraint(id);
    stats.derived_asserted++;
    return !relaxation->check();
}

bool IhSolverLA::la_check_all_integers() {
    relaxation->build_model();
    return relaxation->model_is_integral();
}

// ---- integral models ---------------------------------------------------------------------

bool IhSolverLA::take_rounded_values(const qorv::lasolver::Solver& s) {
    // Adding one half and taking the floor rounds to the nearest integer, halves upwards: 2.5
    // becomes 3, -2.5 becomes -2, and integers stay as they are.
    const QNumber half = QNumber(1) / QNumber(2);
    QNumber q;
    for (uint32_t id : ineq_stack) {
        if (is_filtered(id)) continue;
        substituted_inequalities[id]->poly->for_each_integer([&](const IhMonome& m) {
            if (s.get_value(get_la_var(m.var), q)) m.var->value = mpq_class(qorv::qnumber_to_str((q + half).floor()));
        });
    }
    // Rounding can break an inequality, so each is evaluated again in exact arithmetic. On failure
    // the variables keep the rounded values, but nothing is stored and `integral_model` is not
    // set.
    for (uint32_t id : ineq_stack) {
        if (is_filtered(id)) continue;
        const IhPolynome* p = substituted_inequalities[id]->poly;
        mpq_class sum = p->constant;
        p->for_each_integer([&](const IhMonome& m) { sum += m.coeff * m.var->value; });
        if (sgn(sum) > 0) return false;
    }
    _store_solution();
    integral_model = true;
    return true;
}

// A false answer proves nothing, since integer points may exist where the tightened system has
// none.
bool IhSolverLA::find_integral_model() {
    qorv::lasolver::Solver* const kept = relaxation;
    auto kept_rows = std::move(row_map);
    // The saved rows belong to the other simplex, so the cube must build its own. Problem
    // variables keep their numbers through the tables, and new rows are numbered after them.
    row_map.clear();
    const int kept_code = next_row_code;
    const int kept_var = next_la_var;
    qorv::lasolver::Solver cube(false, (int)verbose);
    cube.deduction_level = 0;
    relaxation = &cube;
    next_row_code = -1;
    std::vector<int> ids;
    for (uint32_t id : ineq_stack) {
        if (is_filtered(id) || cube.constraints.count((int)id) != 0) continue;
        IhPolynome* p = substituted_inequalities[id]->poly;
        mpq_class width = 0;
        p->for_each_integer([&](const IhMonome& m) { width += abs(m.coeff); });
        // Rounding moves each variable by at most 1/2. For 2x + 3y - 10 <= 0 the width is 5, so
        // the cube demands 2x + 3y <= 7.5, and rounding adds at most 2.5.
        tell_inequality(p, (int)id, qorv::qnumber_from_number(width / 2));
        ids.push_back((int)id);
    }
    for (int id : ids) cube.push_constraint(id);
    bool found = cube.check();
    if (found) {
        cube.build_model();
        found = take_rounded_values(cube);
    }
    // Must happen on every path, because `relaxation` points at a local object that the destructor
    // would otherwise delete.
    relaxation = kept;
    row_map = std::move(kept_rows);
    next_row_code = kept_code;
    next_la_var = kept_var;
    return found;
}

namespace {
// Six levels of splits make at most 1 + 2 + 4 + 8 + 16 + 32 = 63 splitting nodes, which fits in
// this limit.
constexpr int SEARCH_NODE_LIMIT = 64;
// The tree of that many nodes: on an unbounded relaxation a split's nearer
// side can keep moving the vertex one step further out, and a deeper dive
// would spend every node on one ray (branch and bound in "laz" goes deeper
// anyway, one split per check); this depth leaves nodes for the other
// sides of the first splits.
constexpr int SEARCH_DEPTH_LIMIT = 6;
}  // namespace

bool IhSolverLA::search_integral_model() {
    int budget = SEARCH_NODE_LIMIT;
    return search_node(budget, SEARCH_DEPTH_LIMIT);
}

// Expects a relaxation just checked as feasible, because it builds the model at once. False means
// only that no point was found within the limits.
bool IhSolverLA::search_node(int& budget, int depth) {
    relaxation->build_model();
    if (relaxation->model_is_integral()) return take_rounded_values(*relaxation);
    if (depth <= 0 || budget-- <= 0) return false;
    // The first variable with a fractional value (its value in `value`).
    QNumber value;
    // Only problem variables are in these tables, so the search does not branch on row variables.
    auto fractional = [&](const std::vector<int>& table) {
        for (int v : table)
            if (v != 0 && relaxation->get_value(v, value) && !value.is_int()) return v;
        return 0;
    };
    int var = fractional(std_la_vars);
    if (var == 0) var = fractional(aux_la_vars);
    if (var == 0) return false;
    const QNumber below = value.floor();
    // 2.5 and 2.3 try x <= 2 first, 2.7 tries x >= 3 first; a tie goes down.
    const bool down_first = !(QNumber(1) / QNumber(2) < value - below);
    for (int side = 0; side < 2 && budget > 0; side++) {
        const bool down = (side == 0) == down_first;
        const int id = next_search_id++;
        if (down)
            relaxation->tell_upper_bound(id, var, DNumber(below, 0));
        else
            relaxation->tell_lower_bound(id, var, DNumber(below + QNumber(1), 0));
        const bool found = relaxation->push_constraint(id) && relaxation->check() && search_node(budget, depth - 1);
        // Pops after success as well; the values were already copied to the variables deeper in
        // the recursion.
        relaxation->pop_constraint();
        if (found) return true;
    }
    return false;
}

// ---- the handler ------------------------------------------------------------------------

int IhSolverLA::_Inequalities_Handler(int& level) {
    max_told_id = 0;
    filtered_out.assign(substituted_inequalities.size(), false);
    const int removed = _Trivial_Inequalities_Filtering();
    if (handler_verbose)
        std::cout << std::endl
                  << "EU: Trivial Inequalities Filtering...........: Removed = " << removed << " of "
                  << ineq_stack.size() << std::endl;
    if ((size_t)removed == ineq_stack.size()) {
        // The free variables are integral and nothing constrains them.
        integral_model = true;
        return 1;
    }
    if (relaxation == nullptr) {
        relaxation = new qorv::lasolver::Solver(false, (int)verbose);
        relaxation->deduction_level = 0;
        relaxation->fully_incremental = true;
    }
    stats.runs++;
    if (translate_constraints() == 0) {
        if (handler_verbose) std::cout << "EU: ";
        level = 1;
        return 0;
    }
    if (la_check_all_integers()) {
        stats.integral_models++;
        // The model is integral, so rounding changes no value; the call writes the values to the
        // variables, checks them and stores them.
        take_rounded_values(*relaxation);
        return 1;
    }
    if (find_integral_model()) {
        stats.rounded_models++;
        return 1;
    }
    // At this level 1 says only that the rational relaxation is feasible.
    if (level <= 1) return 1;
    if (search_integral_model()) {
        stats.searched_models++;
        return 1;
    }
    stats.eliminations++;
    // No conflict from the elimination leaves the integer question open, and `integral_model`
    // stays as it was.
    if (_FME()) return 1;
    stats.elimination_conflicts++;
    level = 2;
    return 0;
}

// The tables, rows and counters refer to the simplex deleted here, so they are reset with it; the
// next handler run then makes a new one.
void IhSolverLA::_Clear_Inequalities_Handler() {
    if (relaxation == nullptr) return;
    next_la_var = 1;
    next_row_code = -1;
    next_search_id = 1 << 30;
    told_ids.clear();
    std_la_vars.clear();
    aux_la_vars.clear();
    row_map.clear();
    delete relaxation;
    relaxation = nullptr;
}
