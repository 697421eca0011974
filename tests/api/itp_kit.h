// Helpers of the interpolation tests: SMT-LIB 2 text of any Boolean/EUF
// term as a DAG (one define-fun per shared node, so interpolants print in
// linear size), and the uninterpreted symbols a term uses.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/data_type.h"
#include "core/symbol.h"
#include "core/term.h"

namespace qorv::test {

inline std::string smt2_sort(const SimpleDataType& t) {
    return t.get_class() == SimpleDataType::TYPE_BOOLEAN ? "Bool" : "Int";
}

// Collects the variable and function symbols of t (iteratively).
inline void symbols_of(Term* t, std::set<const Symbol*>& out) {
    std::vector<Term*> stack{t};
    std::set<const Term*> seen;
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        if (u->get_kind() == Term::TERM_VARIABLE || u->get_kind() == Term::TERM_UIF) out.insert(u->get_symbol());
        for (unsigned i = 0; i < u->get_arity(); i++) stack.push_back(u->get_child(i));
    }
}

// Writes define-funs for the nodes of t not yet named and answers t's name.
class Smt2Dag {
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
    std::string text;  // the define-funs so far

private:
    std::string define(Term* t) {
        const Term::nodetype_t k = t->get_kind();
        if (k == Term::TERM_TRUE) return "true";
        if (k == Term::TERM_FALSE) return "false";
        if (k == Term::TERM_VARIABLE) return t->get_symbol()->get_name();
        if (k == Term::TERM_NUMBER) return t->to_str();
        std::string body;
        switch (k) {
            case Term::TERM_NOT: body = "(not"; break;
            case Term::TERM_AND: body = "(and"; break;
            case Term::TERM_OR: body = "(or"; break;
            case Term::TERM_IMPLIES: body = "(=>"; break;
            case Term::TERM_IFF:
            case Term::TERM_EQUAL: body = "(="; break;
            case Term::TERM_XOR: body = "(xor"; break;
            case Term::TERM_UIF: body = std::string("(") + t->get_symbol()->get_name(); break;
            default: body = "(unsupported"; break;
        }
        for (unsigned i = 0; i < t->get_arity(); i++) body += " " + names[t->get_child(i)];
        body += ")";
        const std::string n = "_n" + std::to_string(t->get_id());
        text += "(define-fun " + n + " () " + smt2_sort(t->get_output_type()) + " " + body + ")\n";
        return n;
    }
    std::unordered_map<Term*, std::string> names;
};

}  // namespace qorv::test
