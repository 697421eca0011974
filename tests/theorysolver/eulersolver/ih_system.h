// Random integer systems of the integer-solver tests: rows
// sum coeffs[i] x_(i+1) + constant = 0 or <= 0 with ids from 1, their
// SMT-LIB 2 text and an exact test of the solvability of their equalities.
#pragma once

#include <gmpxx.h>

#include <sstream>
#include <string>
#include <vector>

#include "ih_kit.h"

namespace ih_test {

// sum coeffs[i] x_(i+1) + constant, = 0 or <= 0.
struct Row {
    std::vector<int> coeffs;
    int constant = 0;
    bool equality = true;
    unsigned id = 0;

    mpq_class value(IhKit& k) const {
        mpq_class v = constant;
        for (size_t i = 0; i < coeffs.size(); i++) v += coeffs[i] * k.x((unsigned)i + 1)->value;
        return v;
    }
    std::string smt() const {
        std::ostringstream out;
        out << (equality ? "(= " : "(<= ") << "(+ " << number(constant);
        for (size_t i = 0; i < coeffs.size(); i++)
            if (coeffs[i] != 0) out << " (* " << number(coeffs[i]) << " x" << i + 1 << ")";
        out << ") 0)";
        return out.str();
    }
    static std::string number(int v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); }
};

struct System {
    int vars;
    std::vector<Row> rows;  // by index; ids are index + 1

    // Whether the equalities among `ids` have an integer solution: the
    // solutions so far are x0 + U t (t free); each equation a.x = b reads
    // (aU) t = b - a.x0, column operations bring aU to (g, 0, ...), and
    // g must divide the right side, which fixes the first parameter.
    bool equalities_solvable(const std::vector<unsigned>& ids) const {
        const size_t n = (size_t)vars;
        std::vector<mpz_class> x0(n, 0);
        std::vector<std::vector<mpz_class>> u(n, std::vector<mpz_class>(n, 0));  // columns of U
        for (size_t i = 0; i < n; i++) u[i][i] = 1;
        for (unsigned id : ids) {
            const Row& row = rows[id - 1];
            if (!row.equality) continue;
            mpz_class rhs = -row.constant;
            for (size_t i = 0; i < n; i++) rhs -= row.coeffs[i] * x0[i];
            std::vector<mpz_class> c(u.size(), 0);
            for (size_t j = 0; j < u.size(); j++)
                for (size_t i = 0; i < n; i++) c[j] += row.coeffs[i] * u[j][i];
            // Column operations until only column 0 has a nonzero c.
            for (size_t j = 1; j < u.size(); j++) {
                while (c[j] != 0) {
                    const mpz_class qt = c[0] / c[j];
                    c[0] -= qt * c[j];
                    for (size_t i = 0; i < n; i++) u[0][i] -= qt * u[j][i];
                    std::swap(c[0], c[j]);
                    std::swap(u[0], u[j]);
                }
            }
            if (u.empty() || c[0] == 0) {
                if (rhs != 0) return false;
                continue;
            }
            if (rhs % c[0] != 0) return false;
            const mpz_class t0 = rhs / c[0];
            for (size_t i = 0; i < n; i++) x0[i] += t0 * u[0][i];
            u.erase(u.begin());
        }
        return true;
    }

    std::string script(const std::vector<unsigned>& ids) const {
        std::ostringstream out;
        for (int i = 1; i <= vars; i++) out << "(declare-fun x" << i << " () Int)\n";
        for (unsigned id : ids) out << "(assert " << rows[id - 1].smt() << ")\n";
        return out.str();
    }
};

// The row's constraint as the front end hands it over: normalised,
// inequalities tightened. The caller owns it.
inline IhConstraint* make_constraint(IhKit& k, const Row& row) {
    Terms terms;
    for (size_t i = 0; i < row.coeffs.size(); i++)
        if (row.coeffs[i] != 0) terms.emplace_back(row.coeffs[i], k.x((unsigned)i + 1));
    IhConstraint* c = IhKit::constraint(terms, row.constant, row.equality ? IH_REL_EQ : IH_REL_LEQ, row.id);
    if (c->poly->integer_count() != 0) {
        c->poly->normalize();
        c->tighten();
    }
    return c;
}

}  // namespace ih_test
