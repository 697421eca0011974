// Test kit of the simplex tests: linear systems as plain data (rows that
// define slack variables, bound atoms), telling them to a Solver, writing them
// as SMT-LIB 2, and independent checks in mpq_class arithmetic: an assignment
// against the rows and bounds, a conflict set against a fresh Solver, and a
// conflict proof replayed as a sum of bound distances.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "theorysolver/lasolver/solver.h"

namespace qorv::lasolver::kit {

inline mpq_class to_mpq(const QNumber& q) {
    if (!q.is_big()) return mpq_class(q.small_num(), q.small_den());
    mpq_class r;
    mpz_set(r.get_num_mpz_t(), q.big_num());
    mpz_set(r.get_den_mpz_t(), q.big_den());
    r.canonicalize();
    return r;
}

inline QNumber to_q(const mpq_class& v) { return qnumber_from_number(v); }

// x + k·δ in mpq_class.
struct Delta {
    mpq_class x, k;
    bool operator<(const Delta& o) const { return x != o.x ? x < o.x : k < o.k; }
    bool operator==(const Delta& o) const { return x == o.x && k == o.k; }
    bool operator<=(const Delta& o) const { return !(o < *this); }
};

inline Delta to_delta(const DNumber& d) { return Delta{to_mpq(d.get_x()), to_mpq(d.get_k())}; }

// A row: basic = sum of coeff * var.
struct Row {
    int basic;
    std::vector<std::pair<mpq_class, int>> terms;
};

// A bound atom: var >= c + delta·δ (LOWER), var = c (EQUAL) or var <= c +
// delta·δ (UPPER); delta -1 on an upper bound is a strict <, +1 on a lower
// bound a strict >.
struct Atom {
    int id;
    int var;
    int kind;
    mpq_class c;
    int delta = 0;
};

struct System {
    int num_vars = 0;  // original variables 1..num_vars; rows define others
    std::vector<Row> rows;
    std::vector<Atom> atoms;

    const Atom& atom(int id) const {
        for (const Atom& a : atoms)
            if (a.id == id) return a;
        ADD_FAILURE() << "no atom " << id;
        return atoms.front();
    }
    const Row* row_of(int var) const {
        for (const Row& r : rows)
            if (r.basic == var) return &r;
        return nullptr;
    }
};

inline Equation equation_of(const Row& r) {
    Equation e;
    for (const auto& [c, v] : r.terms) e.add_var(to_q(c), v);
    e.add_var(-1, r.basic);
    e.set_basic_var(r.basic);
    return e;
}

inline DNumber bound_of(const Atom& a) { return DNumber(to_q(a.c), a.delta); }

// Rows get ids -1, -2, ...; atoms keep theirs.
inline void tell(Solver& s, const System& sys) {
    int row_id = -1;
    for (const Row& r : sys.rows) s.tell_equation(row_id--, equation_of(r));
    for (const Atom& a : sys.atoms) {
        if (a.kind == RangeConstraint::LOWER) s.tell_lower_bound(a.id, a.var, bound_of(a));
        if (a.kind == RangeConstraint::UPPER) s.tell_upper_bound(a.id, a.var, bound_of(a));
        if (a.kind == RangeConstraint::EQUAL) s.tell_equal_bound(a.id, a.var, bound_of(a));
    }
}

inline std::string smt_num(const mpq_class& v) {
    std::ostringstream os;
    const mpz_class n = abs(v.get_num());
    const std::string mag = v.get_den() == 1 ? n.get_str() : "(/ " + n.get_str() + " " + v.get_den().get_str() + ")";
    os << (sgn(v) < 0 ? "(- " + mag + ")" : mag);
    return os.str();
}

inline std::string smt_var(int v) { return "x" + std::to_string(v); }

// The rows and the atoms of ids as one script (declarations and asserts).
inline std::string smt2(const System& sys, const std::vector<int>& ids) {
    std::set<int> vars;
    for (int v = 1; v <= sys.num_vars; v++) vars.insert(v);
    for (const Row& r : sys.rows) vars.insert(r.basic);
    std::ostringstream os;
    for (int v : vars) os << "(declare-fun " << smt_var(v) << " () Real)\n";
    for (const Row& r : sys.rows) {
        os << "(assert (= " << smt_var(r.basic) << " (+ 0";
        for (const auto& [c, v] : r.terms) os << " (* " << smt_num(c) << " " << smt_var(v) << ")";
        os << ")))\n";
    }
    for (int id : ids) {
        const Atom& a = sys.atom(id);
        const char* op = a.kind == RangeConstraint::EQUAL ? "="
                         : a.kind == RangeConstraint::LOWER ? (a.delta > 0 ? ">" : ">=")
                                                            : (a.delta < 0 ? "<" : "<=");
        os << "(assert (" << op << " " << smt_var(a.var) << " " << smt_num(a.c) << "))\n";
    }
    return os.str();
}

// The value of var in the solver's assignment (0 when never written).
inline Delta value_of(Solver& s, int var) {
    const DNumber* v = s.values.lookup(var);
    return v ? to_delta(*v) : Delta{0, 0};
}

// The assignment satisfies every row and the asserted atoms ids exactly.
inline ::testing::AssertionResult satisfies(Solver& s, const System& sys, const std::vector<int>& ids) {
    for (const Row& r : sys.rows) {
        Delta sum{0, 0};
        for (const auto& [c, v] : r.terms) {
            const Delta d = value_of(s, v);
            sum.x += c * d.x;
            sum.k += c * d.k;
        }
        if (!(sum == value_of(s, r.basic)))
            return ::testing::AssertionFailure() << "row of x" << r.basic << " is violated";
    }
    for (int id : ids) {
        const Atom& a = sys.atom(id);
        const Delta v = value_of(s, a.var), b{a.c, a.delta};
        const bool ok = a.kind == RangeConstraint::LOWER   ? b <= v
                        : a.kind == RangeConstraint::UPPER ? v <= b
                                                           : v == b;
        if (!ok) return ::testing::AssertionFailure() << "atom " << id << " is violated";
    }
    return ::testing::AssertionSuccess();
}

// The atoms ids alone (with the rows) are infeasible for a fresh Solver.
inline bool infeasible_alone(const System& sys, const std::vector<int>& ids) {
    Solver fresh(false, 0);
    fresh.fully_incremental = true;
    tell(fresh, sys);
    for (int id : ids)
        if (!fresh.push_constraint(id)) return true;
    return !fresh.check();
}

// A linear form sum coeffs[v]·v + constant read as "form >= 0".
struct Form {
    std::map<int, mpq_class> coeffs;
    Delta constant{0, 0};

    void add(const Form& o, const mpq_class& m) {
        for (const auto& [v, c] : o.coeffs) coeffs[v] += m * c;
        constant.x += m * o.constant.x;
        constant.k += m * o.constant.k;
    }
};

// The form a hypothesis stands for: its distance from its bound.
inline Form hypothesis_form(const System& sys, int id, int half) {
    const Atom& a = sys.atom(id);
    const bool lower = a.kind == RangeConstraint::LOWER || (a.kind == RangeConstraint::EQUAL && half == 1);
    Form f;
    EXPECT_TRUE(a.kind != RangeConstraint::EQUAL || half != 0) << "equality hypothesis without half";
    const mpq_class sign = lower ? 1 : -1;
    f.coeffs[a.var] = sign;
    f.constant = Delta{-sign * a.c, -sign * a.delta};
    return f;
}

// Replays a conflict proof: the weighted sum of its hypotheses, with every
// row variable expanded by its row, must read 0 >= K for a negative K
// (0 <= negative, or 0 < 0 through δ).
inline ::testing::AssertionResult proof_refutes(const System& sys, proof::InferenceRule* rule) {
    std::string error;
    // Recursion is fine: test proofs are a few dozen steps deep.
    std::function<Form(proof::InferenceRule*)> eval = [&](proof::InferenceRule* r) -> Form {
        if (auto* h = dynamic_cast<LaHypRule*>(r)) return hypothesis_form(sys, h->constraint_id, h->half);
        if (auto* c = dynamic_cast<LaCombRule*>(r)) {
            const mpq_class m1 = c->coeff1 ? to_mpq(*c->coeff1) : mpq_class(1);
            const mpq_class m2 = c->coeff2 ? to_mpq(*c->coeff2) : mpq_class(1);
            if (m1 < 0 || m2 < 0) error = "negative multiplier";
            Form f = eval(c->premise1);
            Form g = eval(c->premise2);
            Form sum;
            sum.add(f, m1);
            sum.add(g, m2);
            return sum;
        }
        error = "unexpected rule in a conflict proof";
        return Form{};
    };
    if (!rule) return ::testing::AssertionFailure() << "no proof";
    Form f = eval(rule);
    if (!error.empty()) return ::testing::AssertionFailure() << error;
    // Expand row variables until only original variables remain.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = f.coeffs.begin(); it != f.coeffs.end(); ++it) {
            const Row* row = sys.row_of(it->first);
            if (!row || it->second == 0) continue;
            const mpq_class c = it->second;
            it->second = 0;
            for (const auto& [a, v] : row->terms) f.coeffs[v] += c * a;
            changed = true;
            break;
        }
    }
    for (const auto& [v, c] : f.coeffs)
        if (c != 0) return ::testing::AssertionFailure() << "x" << v << " does not cancel";
    if (!(f.constant < Delta{0, 0}))
        return ::testing::AssertionFailure() << "the sum " << f.constant.x << " + " << f.constant.k
                                             << "d >= 0 is no contradiction";
    return ::testing::AssertionSuccess();
}

}  // namespace qorv::lasolver::kit
