// The model of lasolver::Solver (δ-values made rational with the largest δ
// every bound allows), the queries on it and on the live assignment, and the
// statistics.
#include <algorithm>
#include <ostream>

#include "theorysolver/lasolver/solver.h"

namespace qorv::lasolver {

// A bound that the value meets in its rational part strictly but misses in
// its δ part (x > lx and k < lk for a lower bound) holds exactly while
// δ <= (x - lx) / (lk - k); every other bound of a consistent assignment
// holds for every positive δ.
void Solver::build_model() {
    model.clear();
    if (!important_vars.empty()) do_model_mutation();
    QNumber delta;
    bool limited = false;
    auto candidate = [&](const QNumber& num, const QNumber& den) {
        QNumber d = num / den;  // den > 0
        if (!limited || d < delta) delta = std::move(d);
        limited = true;
    };
    const int n = bounds.size();
    for (int v = 0; v < n; v++) {
        const DNumber& value = values[v];
        const VariableBounds& b = bounds[v];
        const DNumber& l = b.lower();
        const DNumber& u = b.upper();
        if (!l.is_infinite() && l.get_x() < value.get_x() && value.get_k() < l.get_k())
            candidate(value.get_x() - l.get_x(), l.get_k() - value.get_k());
        if (!u.is_infinite() && value.get_x() < u.get_x() && u.get_k() < value.get_k())
            candidate(u.get_x() - value.get_x(), value.get_k() - u.get_k());
    }
    if (!limited) delta = 1;
    // Every δ up to the limit keeps the bounds; a pushed disequality whose
    // value has a δ part must not meet its excluded value at the chosen δ
    // (at most one δ per disequality does).
    auto meets_a_disequality = [&]() {
        for (int id : pushed_diseqs) {
            const RangeConstraint& atom = constraints.at(id);
            const DNumber& v = values[atom.var];
            if (!v.get_k().is_zero() && v.get_x() + delta * v.get_k() == atom.bound.get_x()) return true;
        }
        return false;
    };
    while (meets_a_disequality()) delta = delta / 2;
    model.reserve(size_t(n) + tableau.get_eliminated().size());
    for (int v = 0; v < n; v++) {
        const DNumber& value = values[v];
        model[v] = value.get_x() + delta * value.get_k();
    }
    // Last eliminated first: a row may name variables eliminated after it.
    const auto& eliminated = tableau.get_eliminated();
    for (auto it = eliminated.rbegin(); it != eliminated.rend(); ++it) {
        const int e = it->first;
        QNumber sum;
        for (const Equation::VarCoeff& en : it->second->get_entries()) {
            if (en.var == e) continue;
            auto m = model.find(en.var);
            if (m != model.end()) sum += en.coeff * m->second;
        }
        model[e] = std::move(sum);
    }
}

bool Solver::get_value(int var, QNumber& out) const {
    auto it = model.find(var);
    if (it == model.end()) return false;
    out = it->second;
    return true;
}

void Solver::get_value(int var, std::string& out) const {
    auto it = model.find(var);
    out = it == model.end() ? std::string() : qnumber_to_str(it->second);
}

// Just below an integer (k < 0), the floor is one less.
bool Solver::get_floor_value(int var, QNumber& out) const {
    const DNumber* v = values.lookup(var);
    const DNumber zero;
    const DNumber& value = v ? *v : zero;
    const QNumber& x = value.get_x();
    if (!x.is_int())
        out = x.floor();
    else
        out = value.get_k().sign() < 0 ? x - 1 : x;
    return true;
}

bool Solver::model_is_integral() const {
    if (model.empty()) return false;
    return std::all_of(model.begin(), model.end(), [](const auto& m) { return m.second.is_int(); });
}

void Solver::print_stats(std::ostream& os) const {
    const std::vector<int> basics = tableau.get_basic_variables();
    const size_t num_vars = tableau.get_all_variables().size();
    os << "Num of rows in the tableau: " << basics.size() << "\nNum of variables: " << num_vars << std::endl;
    if (basics.empty()) return;
    size_t total = 0;
    int longest = 0;
    for (int b : basics) {
        const int len = tableau.row(b).size();
        total += size_t(len);
        longest = std::max(longest, len);
    }
    const double rows = double(basics.size());
    os << "Avg num of variables in a row: " << double(total) / rows << "\nMax num of variables in a row: " << longest
       << std::endl;
    os << "Problem density: " << (num_vars == 0 ? 0.0 : double(total) / (rows * double(num_vars))) << std::endl;
    os << "Num of pivot operations: " << num_pivots << std::endl;
}

}  // namespace qorv::lasolver
