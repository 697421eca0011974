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

// A bound atom: var >= c + delta·δ (LOWER), var = c (EQUAL), var <= c +
// delta·δ (UPPER) or var != c (DISEQ); delta -1 on an upper bound is a
// strict <, +1 on a lower bound a strict >.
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
        if (a.kind == RangeConstraint::DISEQ) s.tell_diseq_bound(a.id, a.var, bound_of(a));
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
        const char* op = a.kind == RangeConstraint::EQUAL || a.kind == RangeConstraint::DISEQ ? "="
                         : a.kind == RangeConstraint::LOWER ? (a.delta > 0 ? ">" : ">=")
                                                            : (a.delta < 0 ? "<" : "<=");
        const std::string atom = std::string("(") + op + " " + smt_var(a.var) + " " + smt_num(a.c) + ")";
        os << "(assert " << (a.kind == RangeConstraint::DISEQ ? "(not " + atom + ")" : atom) << ")\n";
    }
    return os.str();
}

// One variable x = 1 and the given atoms on it.
inline System on_x(std::vector<Atom> atoms) {
    System s;
    s.num_vars = 1;
    s.atoms = std::move(atoms);
    return s;
}

inline Delta d(mpq_class x, mpq_class k = 0) { return Delta{x, k}; }

// The value of var in the solver's assignment (0 when never written).
inline Delta value_of(Solver& s, int var) {
    const DNumber* v = s.values.lookup(var);
    return v ? to_delta(*v) : Delta{0, 0};
}

// A system told to a solver (fully incremental unless asked otherwise).
struct Fixture {
    System sys;
    Solver s;
    Fixture(System sys, bool proofs = false, bool incremental = true) : sys(std::move(sys)), s(proofs, 0) {
        s.fully_incremental = incremental;
        tell(s, this->sys);
    }
    Delta value(int v) { return value_of(s, v); }
};

// An assignment (δ-values, or rationals with k = 0) satisfies every row and
// the bound atoms among ids exactly; disequalities are not looked at.
inline ::testing::AssertionResult satisfies_with(const std::function<Delta(int)>& value_of_var,
                                                 const System& sys, const std::vector<int>& ids) {
    for (const Row& r : sys.rows) {
        Delta sum{0, 0};
        for (const auto& [c, v] : r.terms) {
            const Delta d = value_of_var(v);
            sum.x += c * d.x;
            sum.k += c * d.k;
        }
        if (!(sum == value_of_var(r.basic)))
            return ::testing::AssertionFailure() << "row of x" << r.basic << " is violated";
    }
    for (int id : ids) {
        const Atom& a = sys.atom(id);
        if (a.kind == RangeConstraint::DISEQ) continue;
        const Delta v = value_of_var(a.var), b{a.c, a.delta};
        const bool ok = a.kind == RangeConstraint::LOWER   ? b <= v
                        : a.kind == RangeConstraint::UPPER ? v <= b
                                                           : v == b;
        if (!ok) return ::testing::AssertionFailure() << "atom " << id << " is violated";
    }
    return ::testing::AssertionSuccess();
}

// The solver's assignment satisfies the rows and the bound atoms ids.
inline ::testing::AssertionResult satisfies(Solver& s, const System& sys, const std::vector<int>& ids) {
    return satisfies_with([&s](int v) { return value_of(s, v); }, sys, ids);
}

// The model of build_model satisfies the rows and the bound atoms ids with
// rational values (a variable without a model value fails).
inline ::testing::AssertionResult model_satisfies(Solver& s, const System& sys, const std::vector<int>& ids) {
    bool missing = false;
    auto model_of = [&](int v) {
        QNumber q;
        if (!s.get_value(v, q)) missing = true;
        return Delta{to_mpq(q), 0};
    };
    ::testing::AssertionResult r = satisfies_with(model_of, sys, ids);
    if (missing) return ::testing::AssertionFailure() << "a variable has no model value";
    return r;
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

// The form a hypothesis stands for: its distance from its bound. The halves
// of a disequality x != c are the branches x <= c - δ (-1) and x >= c + δ
// (1).
inline Form hypothesis_form(const System& sys, int id, int half) {
    const Atom& a = sys.atom(id);
    const bool two_sided = a.kind == RangeConstraint::EQUAL || a.kind == RangeConstraint::DISEQ;
    const bool lower = a.kind == RangeConstraint::LOWER || (two_sided && half == 1);
    Form f;
    EXPECT_TRUE(!two_sided || half != 0) << "equality or disequality hypothesis without half";
    const mpq_class sign = lower ? 1 : -1;
    const int shift = a.kind == RangeConstraint::DISEQ ? half : 0;
    f.coeffs[a.var] = sign;
    f.constant = Delta{-sign * a.c, -sign * (a.delta + shift)};
    return f;
}

// The form of the negation of a bound atom (x >= b becomes b - δ - x >= 0,
// x <= b becomes x - b - δ >= 0).
inline Form negation_form(const System& sys, int id) {
    const Atom& a = sys.atom(id);
    EXPECT_TRUE(a.kind == RangeConstraint::LOWER || a.kind == RangeConstraint::UPPER) << "atom " << id;
    const mpq_class sign = a.kind == RangeConstraint::LOWER ? -1 : 1;
    Form f;
    f.coeffs[a.var] = sign;
    f.constant = Delta{-sign * a.c, -sign * a.delta - 1};
    return f;
}

// Whether a form, with every row variable expanded by its row, reads
// 0 >= K for a negative K (0 <= negative, or 0 < 0 through δ).
inline ::testing::AssertionResult form_is_contradiction(const System& sys, Form f) {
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

// Replays a proof: hypotheses are their forms, combinations weighted sums;
// a disequality split stands for a contradiction when both its premises
// are contradictions. The result is the form the proof derives (>= 0).
inline Form proof_form(const System& sys, proof::InferenceRule* rule, std::string& error) {
    // Recursion is fine: test proofs are a few dozen steps deep.
    std::function<Form(proof::InferenceRule*)> eval = [&](proof::InferenceRule* r) -> Form {
        if (!r) {
            error = "missing premise";
            return Form{};
        }
        if (auto* h = dynamic_cast<LaHypRule*>(r)) return hypothesis_form(sys, h->constraint_id, h->half);
        if (auto* n = dynamic_cast<LaNeqRule*>(r)) {
            const Atom& a = sys.atom(n->constraint_id);
            if (a.kind != RangeConstraint::DISEQ) error = "split of an atom that is no disequality";
            for (proof::InferenceRule* branch : {n->premise_lt, n->premise_gt}) {
                const ::testing::AssertionResult ok = form_is_contradiction(sys, eval(branch));
                if (!ok) error = std::string("a branch of a disequality split: ") + ok.message();
            }
            Form contradiction;
            contradiction.constant = Delta{-1, 0};
            return contradiction;
        }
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
        error = "unexpected rule in a proof";
        return Form{};
    };
    return eval(rule);
}

// Replays a conflict proof: it must derive a contradiction.
inline ::testing::AssertionResult proof_refutes(const System& sys, proof::InferenceRule* rule) {
    if (!rule) return ::testing::AssertionFailure() << "no proof";
    std::string error;
    Form f = proof_form(sys, rule, error);
    if (!error.empty()) return ::testing::AssertionFailure() << error;
    return form_is_contradiction(sys, f);
}

// Replays the proof of an implied bound atom id: an implication of id whose
// premise, added to the atom's negation, is a contradiction.
inline ::testing::AssertionResult implication_proof_holds(const System& sys, int id, proof::InferenceRule* rule) {
    auto* imp = dynamic_cast<LaCombImpRule*>(rule);
    if (!imp) return ::testing::AssertionFailure() << "no implication proof for " << id;
    if (imp->constraint_id != id) return ::testing::AssertionFailure() << "the proof implies " << imp->constraint_id;
    std::string error;
    Form f = proof_form(sys, imp->premise_rule, error);
    if (!error.empty()) return ::testing::AssertionFailure() << error;
    f.add(negation_form(sys, id), 1);
    return form_is_contradiction(sys, f);
}

// The negation of atom id, as atoms of a copy of sys: x >= b becomes
// x <= b - δ, x <= b becomes x >= b + δ, x = b becomes x != b, x != b
// becomes x = b. The new atom gets id new_id.
inline Atom negated_atom(const System& sys, int id, int new_id) {
    Atom a = sys.atom(id);
    a.id = new_id;
    switch (a.kind) {
        case RangeConstraint::LOWER:
            a.kind = RangeConstraint::UPPER;
            a.delta -= 1;
            break;
        case RangeConstraint::UPPER:
            a.kind = RangeConstraint::LOWER;
            a.delta += 1;
            break;
        case RangeConstraint::EQUAL:
            a.kind = RangeConstraint::DISEQ;
            break;
        default:
            a.kind = RangeConstraint::EQUAL;
            break;
    }
    return a;
}

}  // namespace qorv::lasolver::kit
