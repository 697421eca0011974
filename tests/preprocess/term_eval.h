// Test oracle for the preprocessing passes: evaluates a term under an
// assignment of values to variables (Booleans as 0 and 1) and a table of
// function values, plus small helpers to declare variables and to collect
// the variables and applications of a term.
#pragma once

#include <gmpxx.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/formula.h"

namespace qorv::test {

// Values of variables, and a table of function values keyed by the
// function symbol and the argument values.
struct Assignment {
    using Key = std::pair<const Symbol*, std::vector<mpq_class>>;
    std::map<const Term*, mpq_class> vars;
    std::map<Key, mpq_class> table;
    // When set, gives the value of an application missing from the table.
    std::function<mpq_class(const Symbol*, const std::vector<mpq_class>&)> fun;
};

// Thrown by eval for a variable without value (var set) or a missing table
// entry (fn and args set).
struct Missing {
    const Term* var = nullptr;
    Assignment::Key entry;
};

// The value of t. Recursive and without memo: meant for the small,
// tree-shaped formulas of the tests. Throws Missing, and std::runtime_error
// for kinds the oracle does not know.
inline mpq_class eval(const Term* u, const Assignment& a) {
    auto b = [](bool v) { return mpq_class(v ? 1 : 0); };
    auto arg = [&](unsigned i) { return eval(u->get_child(i), a); };
    auto truth = [&](unsigned i) { return eval(u->get_child(i), a) != 0; };
    switch (u->get_kind()) {
        case Term::TERM_FALSE: return 0;
        case Term::TERM_TRUE: return 1;
        case Term::TERM_IFF: return b(truth(0) == truth(1));
        case Term::TERM_IMPLIES: return b(!truth(0) || truth(1));
        case Term::TERM_OR: return b(truth(0) || truth(1));
        case Term::TERM_XOR: return b(truth(0) != truth(1));
        case Term::TERM_AND: return b(truth(0) && truth(1));
        case Term::TERM_NAND: return b(!(truth(0) && truth(1)));
        case Term::TERM_NOT: return b(!truth(0));
        case Term::TERM_EQUAL: return b(arg(0) == arg(1));
        case Term::TERM_NOT_EQUAL: return b(arg(0) != arg(1));
        case Term::TERM_LT: return b(arg(0) < arg(1));
        case Term::TERM_LEQ: return b(arg(0) <= arg(1));
        case Term::TERM_GT: return b(arg(0) > arg(1));
        case Term::TERM_GEQ: return b(arg(0) >= arg(1));
        case Term::TERM_PLUS: return arg(0) + arg(1);
        case Term::TERM_MINUS: return arg(0) - arg(1);
        case Term::TERM_TIMES: return arg(0) * arg(1);
        case Term::TERM_DIVIDE: return arg(0) / arg(1);
        case Term::TERM_NEGATE: return -arg(0);
        case Term::TERM_NUMBER: return *u->to_number();
        case Term::TERM_ITE: return truth(0) ? arg(1) : arg(2);
        case Term::TERM_VARIABLE: {
            auto it = a.vars.find(u);
            if (it == a.vars.end()) throw Missing{u, {}};
            return it->second;
        }
        case Term::TERM_UIF: {
            std::vector<mpq_class> v;
            for (unsigned i = 0; i < u->get_arity(); ++i) v.push_back(arg(i));
            Assignment::Key key(u->get_symbol(), std::move(v));
            auto it = a.table.find(key);
            if (it != a.table.end()) return it->second;
            if (a.fun) return a.fun(key.first, key.second);
            throw Missing{nullptr, std::move(key)};
        }
        default: throw std::runtime_error("cannot evaluate " + u->to_str());
    }
}

// Whether some values from `domain` for the variables and table entries
// that `a` lacks make t true (a search that branches on each missing value
// as evaluation meets it). `a` is unchanged afterwards.
inline bool exists(const Term* t, Assignment& a, const std::vector<mpq_class>& domain) {
    Missing m;
    try {
        return eval(t, a) != 0;
    } catch (Missing& e) {
        m = std::move(e);
    }
    for (const mpq_class& d : domain) {
        bool found;
        if (m.var) {
            a.vars[m.var] = d;
            found = exists(t, a, domain);
            a.vars.erase(m.var);
        } else {
            a.table[m.entry] = d;
            found = exists(t, a, domain);
            a.table.erase(m.entry);
        }
        if (found) return true;
    }
    return false;
}

inline bool holds(const Term* t, const Assignment& a) { return eval(t, a) != 0; }

// Declares `name` of sort `s` (width 0) and returns its variable.
inline Term* declare(Formula& f, const std::string& name, SimpleDataType::type_t s) {
    DataType t(s, 0);
    f.declare_variable(name, t);
    return f.make_variable(name);
}

// Declares the function `name` with the given argument and result sorts.
inline Symbol* declare_fun(Formula& f, const std::string& name, std::vector<SimpleDataType::type_t> sorts) {
    DataType t;
    for (auto s : sorts) t.add_type(s, 0);
    f.declare_variable(name, t);
    return f.get_symbol_table().find_symbol(name);
}

inline Term* apply(Formula& f, Symbol* fn, std::vector<Term*> args) { return f.make_UIF(fn, args); }

// Distinct terms of t, in post-order of first visit.
inline std::vector<Term*> collect_all(Term* t) {
    std::vector<Term*> out;
    std::map<const Term*, bool> seen;
    std::vector<std::pair<Term*, unsigned>> stack{{t, 0}};
    seen[t] = true;
    while (!stack.empty()) {
        auto& [u, i] = stack.back();
        if (i < u->get_arity()) {
            Term* c = u->get_child(i++);
            if (!seen[c]) {
                seen[c] = true;
                stack.push_back({c, 0});
            }
            continue;
        }
        out.push_back(u);
        stack.pop_back();
    }
    return out;
}

// Distinct terms of t of the given kind, in post-order of first visit.
inline std::vector<Term*> collect(Term* t, Term::nodetype_t kind) {
    std::vector<Term*> out;
    for (Term* u : collect_all(t))
        if (u->get_kind() == kind) out.push_back(u);
    return out;
}

// The name of a variable's symbol.
inline std::string name_of(const Term* t) { return t->get_symbol()->get_name(); }

}  // namespace qorv::test
