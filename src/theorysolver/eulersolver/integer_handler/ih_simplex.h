// Simplex: a small tableau over exact rationals for one question about a few
// inequalities of the integer solver: are they feasible over the rationals,
// and if not, which equalities (tracking monomes) does the infeasibility rest
// on? Rows read basic = polynome (constant included); the current point puts
// every non-basic variable at 0, so a basic variable's value is its row's
// constant. Standard and auxiliary variables are free, slacks must not be
// negative, tracking monomes only record the equalities a row is made of.
// Constraints are pushed one by one (polynome <= 0 becomes slack = -polynome)
// and the rows repaired by pivoting; nothing is ever removed.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "theorysolver/eulersolver/integer_handler/ih_constraint.h"

class Simplex {
public:
    Simplex() = default;
    ~Simplex();
    Simplex(const Simplex&) = delete;
    Simplex& operator=(const Simplex&) = delete;

    // Adds c (read as polynome <= 0) and repairs the rows; false when they
    // cannot be made feasible (infeasible_row names the row that failed).
    bool push_constraint(IhConstraint* c);
    void pop_constraint() {}

    // Makes m's variable the basic variable of `row` (m a monome of it).
    void _pivot(int row, IhMonome* m);
    // Substitutes the basic variable of `row` into every other row.
    void _propagate_tableaux_row(int row);
    // Pivots until every slack row has a non-negative constant; false at
    // a row that no pivot can repair.
    bool _adjust_tableaux();

    // After a false push: the tracking ids of the failed row; of every row;
    // the slack ids of the failed row (in iteration order).
    void get_eq_conflict(std::set<int>& ids) const;
    void get_eq_full_conflict(std::set<int>& ids) const;
    void get_ineq_conflict(std::vector<int>& ids) const;

    // Writes text padded to width on standard output: align 0 centred, 1
    // right, -1 left, anything else the text alone; "Too long" when it does
    // not fit.
    static void _print_formatted(int width, int align, const std::string& text);
    void print_tableaux() const;

    std::vector<IhVariable*> slacks;                            // by constraint id; owned
    std::vector<std::pair<IhVariable*, IhPolynome*>> rows;      // polynomes owned
    int32_t infeasible_row = -1;
    // Pivots of one repair after which the choice switches from the first
    // candidates to the smallest ones (by kind, then id), which cannot
    // cycle.
    uint64_t pivot_limit = 1000;
    uint64_t pivots = 0;  // all pivots made

private:
    // The candidate of the repair in row `row`: the first eligible monome,
    // or under the smallest-index rule the smallest one; null when none.
    IhMonome* entering_monome(int row, bool smallest) const;
};
