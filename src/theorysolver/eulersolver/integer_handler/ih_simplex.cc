/*
 * Keeps inequalities as rows, each defining one basic variable, and pivots until no slack row has
 * a negative constant. A pushed constraint is first rewritten through the existing rows, then
 * joins as a new row and is repaired. Repair pairs _pivot, which solves a row for another
 * variable, with _propagate_tableaux_row, which removes that variable from the other rows; the
 * tableau is consistent only after both. A row beyond repair leaves its index in infeasible_row,
 * which must be set before a conflict is read from it.
 */
#include "theorysolver/eulersolver/integer_handler/ih_simplex.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

// Total order of the smallest-index rule: kind slot, then id.
bool precedes(const IhVariable* a, const IhVariable* b) {
    const int ka = IhPolynome::kind_of(a->type), kb = IhPolynome::kind_of(b->type);
    return ka != kb ? ka < kb : a->id < b->id;
}

// A monome the repair of a row may pivot in: an integer variable of either
// sign, or a slack that may grow (positive coefficient). Zero coefficients
// never qualify.
bool eligible(const IhMonome& m) {
    // Scaling can leave zero monomes in a row, and _pivot divides by the coefficient.
    if (sgn(m.coeff) == 0) return false;
    if (m.var->type == IH_VAR_TRACKING) return false;
    // A non-basic slack sits at 0 and can only increase, so only a positive coefficient lifts a
    // negative constant.
    if (m.var->type == IH_VAR_SLACK) return sgn(m.coeff) > 0;
    return true;
}

}  // namespace

Simplex::~Simplex() {
    for (size_t i = rows.size(); i-- > 0;) delete rows[i].second;
    for (size_t i = slacks.size(); i-- > 0;) delete slacks[i];
}

bool Simplex::push_constraint(IhConstraint* c) {
    IhPolynome* p = c->poly->dup();
    // One pass is enough: the rows' polynomes hold no basic variables, so a substitution cannot
    // bring back one already removed.
    for (size_t i = rows.size(); i-- > 0;)
        if (p->contains(rows[i].first)) p->substitute_out(rows[i].first, rows[i].second);
    if (slacks.size() <= c->id) slacks.resize((size_t)c->id + 1, nullptr);
    if (slacks[c->id] == nullptr) slacks[c->id] = new IhVariable(c->id, IH_VAR_SLACK);
    // For example 3 - x <= 0 becomes s = x - 3, whose constant -3 calls for a pivot.
    p->multiply_this(mpq_class(-1));
    rows.emplace_back(slacks[c->id], p);
    return _adjust_tableaux();
}

void Simplex::_pivot(int row, IhMonome* m) {
    IhVariable* b = rows[row].first;
    IhPolynome* p = rows[row].second;
    IhVariable* v = m->var;
    // Copied because the next add_monome cancels v to 0 and removes m, which must not be used
    // afterwards. From b = 2v - 6 the steps give -6, then -b - 6, then v = 1/2 b + 3.
    const mpq_class a = m->coeff;
    p->add_monome(mpq_class(-a), v);
    p->add_monome(mpq_class(-1), b);
    p->multiply_this(mpq_class(1) / mpq_class(-a));
    rows[row].first = v;
    pivots++;
}

void Simplex::_propagate_tableaux_row(int row) {
    IhVariable* b = rows[row].first;
    const IhPolynome* def = rows[row].second;
    for (size_t i = rows.size(); i-- > 0;)
        if ((int)i != row) rows[i].second->substitute_out(b, def);
}

IhMonome* Simplex::entering_monome(int row, bool smallest) const {
    IhMonome* best = nullptr;
    rows[row].second->for_each([&](IhMonome& m) {
        if (!eligible(m)) return;
        if (best == nullptr || (smallest && precedes(m.var, best->var))) best = &m;
    });
    return best;
}

bool Simplex::_adjust_tableaux() {
    uint64_t made = 0;
    for (;;) {
        // The limit counts the pivots of this call, while the member pivots runs over the object's
        // whole life.
        const bool smallest = made >= pivot_limit;
        int unsatisfied = -1;
        for (size_t i = rows.size(); i-- > 0;) {
            const IhVariable* b = rows[i].first;
            // Integer variables are free, so a negative value in their rows needs no repair.
            if (b->is_integer() || sgn(rows[i].second->constant) >= 0) continue;
            if (unsatisfied < 0 || (smallest && precedes(b, rows[unsatisfied].first))) unsatisfied = (int)i;
            if (!smallest) break;
        }
        if (unsatisfied < 0) return true;
        IhMonome* m = entering_monome(unsatisfied, smallest);
        // With no candidate, the row is a negative constant plus slacks with coefficients of at
        // most 0, as in s2 = -1 - s1, so it cannot reach 0.
        if (m == nullptr) {
            infeasible_row = unsatisfied;
            return false;
        }
        _pivot(unsatisfied, m);
        _propagate_tableaux_row(unsatisfied);
        made++;
    }
}

void Simplex::get_eq_conflict(std::set<int>& ids) const {
    rows[infeasible_row].second->for_each_tracking([&ids](const IhMonome& m) { ids.insert((int)m.var->id); });
}

void Simplex::get_eq_full_conflict(std::set<int>& ids) const {
    for (size_t i = rows.size(); i-- > 0;)
        rows[i].second->for_each_tracking([&ids](const IhMonome& m) { ids.insert((int)m.var->id); });
}

void Simplex::get_ineq_conflict(std::vector<int>& ids) const {
    rows[infeasible_row].second->for_each([&ids](const IhMonome& m) {
        if (m.var->type == IH_VAR_SLACK) ids.push_back((int)m.var->id);
    });
}

void Simplex::_print_formatted(int width, int align, const std::string& text) {
    const int length = (int)text.size();
    if (length > width) {
        std::cout << "Too long";
        return;
    }
    const int n = width - length;
    switch (align) {
        // An odd remainder goes to the right: width 8 with 5 characters gives 1 space before and 2
        // after.
        case 0: std::cout << std::string((size_t)(n / 2), ' ') << text << std::string((size_t)(n - n / 2), ' '); break;
        case 1: std::cout << std::string((size_t)n, ' ') << text; break;
        case -1: std::cout << text << std::string((size_t)n, ' '); break;
        default: std::cout << text; break;
    }
}

void Simplex::print_tableaux() const {
    const std::string dashes(80, '-');
    std::cout << std::endl << dashes << std::endl << "  Simplex Tableaux " << std::endl << dashes << std::endl;
    std::cout << "Row # : Base = Constant + Polynome " << std::endl << dashes << std::endl;
    for (size_t i = 0; i < rows.size(); i++) {
        char number[32];
        // Printed row numbers start at 1, whereas infeasible_row counts from 0.
        std::snprintf(number, sizeof number, "%5d : ", (int)i + 1);
        std::cout << number;
        std::ostringstream basic;
        basic << *rows[i].first;
        const std::string b = basic.str();
        if (b.size() < 4) std::cout << std::string(4 - b.size(), ' ');
        std::cout << b << " = ";
        _print_formatted(8, 1, rows[i].second->constant.get_str());
        rows[i].second->for_each([](const IhMonome& m) {
            if (m.var->type != IH_VAR_TRACKING) std::cout << " + " << m;
        });
        std::cout << std::endl;
    }
    std::cout << dashes << std::endl << std::endl;
}
