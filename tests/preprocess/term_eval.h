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

// The value of t (iterative, memoised per call). Throws Missing, and
// std::runtime_error for kinds the oracle does not know.
inline mpq_class eval(const Term* t, const Assignment& a) {
    std::map<const Term*, mpq_class> memo;
    std::vector<const Term*> stack{t};
    auto b = [](bool v) { return mpq_class(v ? 1 : 0); };
    while (!stack.empty()) {
        const Term* u = stack.back();
        if (memo.count(u)) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (unsigned i = 0; i < u->get_arity(); ++i)
            if (!memo.count(u->get_child(i))) {
                stack.push_back(u->get_child(i));
                pushed = true;
            }
        if (pushed) continue;
        stack.pop_back();
        std::vector<mpq_class> v;
        for (unsigned i = 0; i < u->get_arity(); ++i) v.push_back(memo.at(u->get_child(i)));
        mpq_class r;
        switch (u->get_kind()) {
            case Term::TERM_FALSE: r = 0; break;
            case Term::TERM_TRUE: r = 1; break;
            case Term::TERM_IFF: r = b((v[0] != 0) == (v[1] != 0)); break;
            case Term::TERM_IMPLIES: r = b(v[0] == 0 || v[1] != 0); break;
            case Term::TERM_OR: r = b(v[0] != 0 || v[1] != 0); break;
            case Term::TERM_XOR: r = b((v[0] != 0) != (v[1] != 0)); break;
            case Term::TERM_AND: r = b(v[0] != 0 && v[1] != 0); break;
            case Term::TERM_NAND: r = b(!(v[0] != 0 && v[1] != 0)); break;
            case Term::TERM_NOT: r = b(v[0] == 0); break;
            case Term::TERM_EQUAL: r = b(v[0] == v[1]); break;
            case Term::TERM_NOT_EQUAL: r = b(v[0] != v[1]); break;
            case Term::TERM_LT: r = b(v[0] < v[1]); break;
            case Term::TERM_LEQ: r = b(v[0] <= v[1]); break;
            case Term::TERM_GT: r = b(v[0] > v[1]); break;
            case Term::TERM_GEQ: r = b(v[0] >= v[1]); break;
            case Term::TERM_PLUS: r = v[0] + v[1]; break;
            case Term::TERM_MINUS: r = v[0] - v[1]; break;
            case Term::TERM_TIMES: r = v[0] * v[1]; break;
            case Term::TERM_DIVIDE: r = v[0] / v[1]; break;
            case Term::TERM_NEGATE: r = -v[0]; break;
            case Term::TERM_NUMBER: r = *u->to_number(); break;
            case Term::TERM_ITE: r = v[0] != 0 ? v[1] : v[2]; break;
            case Term::TERM_VARIABLE: {
                auto it = a.vars.find(u);
                if (it == a.vars.end()) throw Missing{u, {}};
                r = it->second;
                break;
            }
            case Term::TERM_UIF: {
                Assignment::Key key(u->get_symbol(), v);
                auto it = a.table.find(key);
                if (it != a.table.end())
                    r = it->second;
                else if (a.fun)
                    r = a.fun(u->get_symbol(), v);
                else
                    throw Missing{nullptr, std::move(key)};
                break;
            }
            default: throw std::runtime_error("cannot evaluate " + u->to_str());
        }
        memo.emplace(u, std::move(r));
    }
    return memo.at(t);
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

// Distinct terms of t of the given kind, in post-order of first visit.
inline std::vector<Term*> collect(Term* t, Term::nodetype_t kind) {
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
        if (u->get_kind() == kind) out.push_back(u);
        stack.pop_back();
    }
    return out;
}

// The name of a variable's symbol.
inline std::string name_of(const Term* t) { return t->get_symbol()->get_name(); }

}  // namespace qorv::test
