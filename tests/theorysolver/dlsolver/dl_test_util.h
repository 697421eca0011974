// Helpers of the difference-logic graph solver tests: a solver per number
// type with its strictness amount set as the adapter sets it, declaration
// by the constant c of x - y kind c, and reading values back as rationals.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "theorysolver/dlsolver/dl_solver.h"

namespace qorv::test {

using DlNumberTypes = ::testing::Types<long, mpz_class, QNumber, DNumber>;

template <class T>
inline dl_value_t<T> dl_epsilon() {
    return dl_value_t<T>(1);
}
template <>
inline DNumber dl_epsilon<DNumber>() {
    return DNumber(0, 1);
}

template <class T>
constexpr bool dl_is_delta = std::is_same<T, DNumber>::value;

template <class T>
std::unique_ptr<DlSolver<T>> make_dl_solver(bool proofs = false, int verbose = 0) {
    auto s = std::make_unique<DlSolver<T>>(verbose, proofs);
    s->epsilon = dl_epsilon<T>();
    return s;
}

// Declares id as x - y kind c (add_constraint takes k = -c).
template <class T>
void declare(DlSolver<T>& s, int id, int x, int y, int kind, const mpq_class& c, bool integer = false) {
    mpq_class k = -c;
    s.add_constraint(id, integer, x, y, kind, k.get_mpq_t());
}

// A value of T as an exact rational pair (standard part, δ coefficient).
struct DeltaQ {
    mpq_class x;
    mpq_class k;
};
inline DeltaQ as_delta(int64_t v) { return {mpq_class(long(v)), 0}; }
inline DeltaQ as_delta(const mpz_class& v) { return {mpq_class(v), 0}; }
inline DeltaQ as_delta(const QNumber& v) {
    return {mpq_class(qnumber_to_str(v)), 0};
}
inline DeltaQ as_delta(const DNumber& v) {
    return {mpq_class(qnumber_to_str(v.get_x())), mpq_class(qnumber_to_str(v.get_k()))};
}
inline bool operator==(const DeltaQ& a, const DeltaQ& b) { return a.x == b.x && a.k == b.k; }

// The potential of variable var, as text "x" or "x+kδ".
template <class T>
std::string potential_text(DlSolver<T>& s, int var) {
    DeltaQ d = as_delta(*s.variables[var]->node->pi);
    std::string text = d.x.get_str();
    if (d.k != 0) text += "+" + d.k.get_str() + "d";
    return text;
}

template <class T>
std::vector<std::string> potentials(DlSolver<T>& s) {
    std::vector<std::string> out;
    for (auto* v : s.variables)
        if (v != nullptr) out.push_back(potential_text(s, v->index));
    return out;
}

template <class T>
std::vector<int> conflict_of(DlSolver<T>& s) {
    std::vector<int> ids;
    s.get_conflict(&ids);
    return ids;
}

}  // namespace qorv::test
