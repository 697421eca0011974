/*
 * Gives linear forms their slack variables and remembers the definitions. map_constraint builds a
 * row from an atom's form, looks it up by content in row_slack, and stores it under a fresh id
 * when neither it nor, where allowed, its negation is known. The four maps describe the same set
 * of slacks and must be filled and cleared together. initialize has to run first, since it
 * supplies the term mapper and the id counter.
 */
#include "theorysolver/lasolver/constraint_mapper.h"

#include <algorithm>
#include <string>

#include "engine/linear_term_mapper.h"
#include "theorysolver/lasolver/solver_internal.h"

namespace qorv::lasolver {

bool cm::equation_less(const Equation& a, const Equation& b) {
    const auto& x = a.get_entries();
    const auto& y = b.get_entries();
    if (x.size() != y.size()) return x.size() < y.size();
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i].var != y[i].var) return x[i].var < y[i].var;
        if (x[i].coeff != y[i].coeff) return x[i].coeff < y[i].coeff;
    }
    return false;
}

void ConstraintMapper::initialize(LinearTermMapper& m) {
    if (mapper == &m) return;
    mapper = &m;
    next_var = &m.next_var_id;
    ++*next_var;
}

int ConstraintMapper::find_slack(const Equation& row) const {
    auto it = row_slack.find(&row);
    return it == row_slack.end() ? 0 : it->second;
}

int ConstraintMapper::map_constraint(int id) {
    // This map is filled only below, under definition ids, so a hit means id is itself a slack's
    // definition; for other ids the row is rebuilt and looked up.
    auto known = constraint_slack.find(id);
    if (known != constraint_slack.end()) return known->second;

    const LinearTerm& form = mapper->linear_term(id);
    Equation row;
    for (const auto& [x, a] : form.coeffs) {
        if (a != 0) row.add_var(qnumber_from_number(a), x);
        insert_var(x, all_vars);
    }
    // With proof logging, = and != atoms always get a slack of their own
    // sign: their proofs name the slack's definition.
    const bool keep_sign =
        proof_logging && (form.relation == LinearTerm::OP_EQ || form.relation == LinearTerm::OP_NE);
    if (!keep_sign && row.is_simple()) return 0;
    if (const int s = find_slack(row)) return s;
    if (!keep_sign) {
        // If slack 7 stands for x1 - x2, the form -x1 + x2 matches only after negation and yields
        // -7. Without a match the second mult restores the row before it is stored.
        row.mult(QNumber(-1));
        if (const int s = find_slack(row)) return -s;
        row.mult(QNumber(-1));
    }
    const int s = (*next_var)++;
    Equation& stored = slack_rows.emplace(s, std::move(row)).first->second;
    // The key is the address of the stored row, so this must follow the move into slack_rows. The
    // map orders by the entries behind the pointer: they must not change while the row is
    // registered.
    row_slack.emplace(&stored, s);
    slack_constraint[s] = next_constraint;
    constraint_slack[next_constraint] = s;
    --next_constraint;
    return s;
}

Equation* ConstraintMapper::get_equation(int s) {
    auto it = slack_rows.find(s);
    if (it == slack_rows.end()) detail::internal_error("x" + std::to_string(s) + " is no slack variable");
    return &it->second;
}

int ConstraintMapper::get_constraint(int s) const {
    auto it = slack_constraint.find(s);
    if (it == slack_constraint.end()) detail::internal_error("x" + std::to_string(s) + " is no slack variable");
    return it->second;
}

std::vector<int> ConstraintMapper::get_all_equation_vars() const {
    std::vector<int> vars;
    vars.reserve(slack_rows.size());
    for (const auto& entry : slack_rows) vars.push_back(entry.first);
    return vars;
}

void ConstraintMapper::insert_var(int v, std::vector<int>& vars) {
    auto it = std::lower_bound(vars.begin(), vars.end(), v);
    if (it == vars.end() || *it != v) vars.insert(it, v);
}

// all_vars and both id counters are kept.
void ConstraintMapper::clear_cache() {
    row_slack.clear();  // points into slack_rows
    slack_rows.clear();
    constraint_slack.clear();
    slack_constraint.clear();
}

}  // namespace qorv::lasolver
