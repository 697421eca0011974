// Helpers of the arithmetic interpolation oracles: SMT-LIB 2 text of a
// Boolean/arithmetic term as a DAG (one define-fun per node), with exact
// rational constants, and the checks of one interpolant by the solver
// itself in a shared environment.
#pragma once

#include <gmpxx.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api_kit.h"
#include "core/term.h"

namespace qorv::test {

inline std::string smt2_number(const mpq_class& v) {
    auto whole = [](const mpz_class& z) {
        return z < 0 ? "(- " + mpz_class(-z).get_str() + ".0)" : z.get_str() + ".0";
    };
    if (v.get_den() == 1) {
        const mpz_class& n = v.get_num();
        return n < 0 ? "(- " + mpz_class(-n).get_str() + ")" : n.get_str();
    }
    return "(/ " + whole(v.get_num()) + " " + whole(v.get_den()) + ")";
}

class ArithSmt2Dag {
public:
    std::string name(Term* root) {
        std::vector<std::pair<Term*, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [t, expanded] = stack.back();
            stack.pop_back();
            if (names.count(t) != 0) continue;
            if (!expanded) {
                stack.push_back({t, true});
                for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back({t->get_child(i), false});
                continue;
            }
            names[t] = define(t);
        }
        return names[root];
    }
    std::string text;

private:
    std::string define(Term* t) {
        const Term::nodetype_t k = t->get_kind();
        if (k == Term::TERM_TRUE) return "true";
        if (k == Term::TERM_FALSE) return "false";
        if (k == Term::TERM_VARIABLE) return t->get_symbol()->get_name();
        if (k == Term::TERM_NUMBER) return smt2_number(*t->to_number());
        static const std::unordered_map<int, const char*> ops = {
            {Term::TERM_NOT, "not"},   {Term::TERM_AND, "and"},     {Term::TERM_OR, "or"},
            {Term::TERM_IMPLIES, "=>"}, {Term::TERM_IFF, "="},      {Term::TERM_EQUAL, "="},
            {Term::TERM_XOR, "xor"},   {Term::TERM_LT, "<"},        {Term::TERM_LEQ, "<="},
            {Term::TERM_GT, ">"},      {Term::TERM_GEQ, ">="},      {Term::TERM_PLUS, "+"},
            {Term::TERM_MINUS, "-"},   {Term::TERM_TIMES, "*"},     {Term::TERM_NEGATE, "-"},
            {Term::TERM_NOT_EQUAL, "distinct"}};
        auto it = ops.find(k);
        std::string body = std::string("(") + (it == ops.end() ? "unsupported" : it->second);
        for (unsigned i = 0; i < t->get_arity(); i++) body += " " + names[t->get_child(i)];
        body += ")";
        const SimpleDataType type = t->get_output_type();
        const char* sort = type.get_class() == SimpleDataType::TYPE_BOOLEAN ? "Bool"
                           : type.is_integer()                               ? "Int"
                                                                              : "Real";
        const std::string n = "_n" + std::to_string(t->get_id());
        text += "(define-fun " + n + " () " + sort + " " + body + ")\n";
        return n;
    }
    std::unordered_map<Term*, std::string> names;
};

// The answer of the solver itself on `formula` (a term of a's Formula) in
// a shared environment with the given theory.
inline int self_solve(ApiEnv& a, qorv_theory theory, Term* formula) {
    ApiEnv s(qorv_create_shared_env(a.e));
    qorv_add_theory(s.e, theory);
    s.assert_(handle_of(formula));
    return s.solve();
}

}  // namespace qorv::test
