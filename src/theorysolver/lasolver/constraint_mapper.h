// ConstraintMapper: turns the linear atoms of the linear-arithmetic adapter
// into the variable the simplex bounds. An atom sum a_i x_i op c whose linear
// part is one variable with coefficient 1 or -1 bounds that variable; any
// other linear part becomes the row of a slack variable s = sum a_i x_i, and
// the bound goes on s. Equal linear parts share one slack, and a part equal
// to the negation of a known one shares its slack with the opposite sign.
// Slack ids come from the linear-term mapper's id counter (one id space with
// the term variables); each slack definition gets a constraint id of its own,
// -1, -2, ... Nothing is undone on backtracking: a definition stays valid for
// the life of the solver.
#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include "theorysolver/lasolver/equation.h"

namespace qorv {
class LinearTermMapper;
}

namespace qorv::lasolver {

namespace cm {
// Orders rows by their entries only (the head plays no part): fewer entries
// first, then by variable, then by coefficient at the first difference.
bool equation_less(const Equation& a, const Equation& b);

struct EquationLess {
    bool operator()(const Equation* a, const Equation* b) const { return equation_less(*a, *b); }
};
}  // namespace cm

class ConstraintMapper {
public:
    ConstraintMapper() = default;
    ConstraintMapper(const ConstraintMapper&) = delete;
    ConstraintMapper& operator=(const ConstraintMapper&) = delete;

    // Binds the mapper to m (once per mapper; rebinding to m does nothing)
    // and skips one id of m's counter.
    void initialize(LinearTermMapper& m);
    // The variable to bound for constraint id: 0 = the atom's single
    // variable itself, s > 0 = slack s, -s = slack s with the atom negated.
    int map_constraint(int id);
    // The defining linear part (head 0, without s) and the definition's
    // constraint id of a known slack s.
    Equation* get_equation(int s);
    int get_constraint(int s) const;
    bool is_equation_var(int v) const { return slack_rows.count(v) != 0; }
    // Every variable that occurred in a mapped linear form, sorted.
    const std::vector<int>& get_all_vars() const { return all_vars; }
    std::vector<int> get_all_equation_vars() const;
    static void insert_var(int v, std::vector<int>& vars);
    // Forgets the slacks (ids and definition ids are never handed out again).
    void clear_cache();

    bool proof_logging = false;

private:
    // A row known as the linear part of a slack: its slack, or 0.
    int find_slack(const Equation& row) const;

    LinearTermMapper* mapper = nullptr;
    std::unordered_map<int, int> slack_constraint;
    std::unordered_map<int, int> constraint_slack;
    // Node-based: rows never move, so row_slack may point into it.
    std::unordered_map<int, Equation> slack_rows;
    std::map<const Equation*, int, cm::EquationLess> row_slack;
    int* next_var = nullptr;
    int next_constraint = -1;
    std::vector<int> all_vars;
};

}  // namespace qorv::lasolver
