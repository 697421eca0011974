// A random linear-arithmetic formula kept three ways: C API terms, SMT-LIB 2
// text and a tree the tests evaluate on a model. Num is the coefficient type:
// long or mpz_class for integer problems, mpq_class for rational ones.
#pragma once

#include <gmpxx.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api_kit.h"

namespace qorv::test {

// Holds linear formulas as a vector of nodes and turns a root, given by its index, into API terms,
// SMT-LIB text or a truth value. The three walks must agree on what each relation means, since
// tests hold a solver's answer on the terms against z3's on the text and against the value under
// the model. Variable v is entry v of the caller's vector and is written as x followed by v, so a
// script must declare it under that name.
enum Rel { R_LT, R_LE, R_EQ, R_NE, R_GE, R_GT };
// Indexed by Rel, so the order must follow the enum.
inline const char* const smt_rel[] = {"<", "<=", "=", "distinct", ">=", ">"};

inline std::string number_text(long v) { return std::to_string(v); }
inline std::string number_text(const mpz_class& v) { return v.get_str(); }
inline std::string number_text(const mpq_class& v) { return v.get_str(); }

// SMT-LIB numerals carry no sign, so -3 is written (- 3).
inline std::string smt_number(long v) { return v < 0 ? "(- " + std::to_string(-v) + ")" : std::to_string(v); }
inline std::string smt_number(const mpz_class& v) { return v < 0 ? "(- " + mpz_class(-v).get_str() + ")" : v.get_str(); }
inline std::string smt_number(const mpq_class& v) {
    // Relies on a canonical value, whose denominator is positive: -3/4 gives (- (/ 3.0 4.0)) and 5
    // gives (/ 5.0 1.0).
    const std::string s = "(/ " + mpz_class(abs(v.get_num())).get_str() + ".0 " + v.get_den().get_str() + ".0)";
    return sgn(v) < 0 ? "(- " + s + ")" : s;
}

template <typename Num>
struct LinearNode {
    enum Kind { ATOM, NOT, AND, OR } kind = ATOM;
    // Indexes into the tree's nodes, so growth of that vector does not break them. Every kind but
    // ATOM needs at least one, as term() starts from kids[0].
    std::vector<int> kids;
    std::vector<std::pair<Num, int>> terms;  // an atom's sum: coefficient, variable
    Rel rel = R_LE;
    Num c = 0;
};

template <typename Num>
struct LinearFormulaTree {
    using Node = LinearNode<Num>;
    std::vector<Node> nodes;

    int add(Node n) {
        nodes.push_back(std::move(n));
        return int(nodes.size()) - 1;
    }

    qorv_term term(ApiEnv& a, const std::vector<qorv_term>& vars, int i) const {
        const Node& n = nodes[size_t(i)];
        if (n.kind == Node::ATOM) {
            // Null until the first product is made, so an atom needs at least one entry in terms.
            qorv_term sum{nullptr};
            for (const auto& [k, v] : n.terms) {
                qorv_term t = qorv_make_times(a.e, a.num(number_text(k).c_str()), vars[size_t(v)]);
                sum = sum.repr == nullptr ? t : qorv_make_plus(a.e, sum, t);
            }
            const qorv_term c = a.num(number_text(n.c).c_str());
            switch (n.rel) {
                case R_LT: return qorv_make_lt(a.e, sum, c);
                case R_LE: return qorv_make_leq(a.e, sum, c);
                case R_EQ: return a.eq(sum, c);
                case R_NE: return a.lnot(a.eq(sum, c));
                case R_GE: return qorv_make_geq(a.e, sum, c);
                case R_GT: return qorv_make_gt(a.e, sum, c);
            }
        }
        if (n.kind == Node::NOT) return a.lnot(term(a, vars, n.kids[0]));
        // Kids a, b, c become (a op b) op c, while text() writes them under one operator.
        qorv_term r = term(a, vars, n.kids[0]);
        for (size_t k = 1; k < n.kids.size(); k++)
            r = n.kind == Node::AND ? a.land(r, term(a, vars, n.kids[k])) : a.lor(r, term(a, vars, n.kids[k]));
        return r;
    }

    std::string text(int i) const {
        const Node& n = nodes[size_t(i)];
        if (n.kind == Node::ATOM) {
            // The leading zero gives + a second argument when the atom has a single term: with
            // integers, 2*x0 becomes (+ 0 (* 2 x0)).
            std::string sum = std::is_same_v<Num, mpq_class> ? "(+ 0.0" : "(+ 0";
            for (const auto& [k, v] : n.terms) sum += " (* " + smt_number(k) + " x" + std::to_string(v) + ")";
            return std::string("(") + smt_rel[n.rel] + " " + sum + ") " + smt_number(n.c) + ")";
        }
        std::string s = n.kind == Node::NOT ? "(not" : n.kind == Node::AND ? "(and" : "(or";
        for (int k : n.kids) s += " " + text(k);
        return s + ")";
    }

    // Value: mpz_class or mpq_class.
    template <typename Value>
    bool eval(int i, const std::vector<Value>& values) const {
        const Node& n = nodes[size_t(i)];
        if (n.kind == Node::ATOM) {
            Value sum = 0;
            for (const auto& [k, v] : n.terms) sum += k * values[size_t(v)];
            const int s = cmp(sum, n.c);
            switch (n.rel) {
                case R_LT: return s < 0;
                case R_LE: return s <= 0;
                case R_EQ: return s == 0;
                case R_NE: return s != 0;
                case R_GE: return s >= 0;
                case R_GT: return s > 0;
            }
        }
        if (n.kind == Node::NOT) return !eval(n.kids[0], values);
        // Stops at the first kid that settles the result: a false one makes AND false, a true one
        // makes OR true. If none does, AND holds and OR does not.
        for (int k : n.kids)
            if (eval(k, values) != (n.kind == Node::AND)) return n.kind == Node::OR;
        return n.kind == Node::AND;
    }
};

}  // namespace qorv::test
