// Reads a DIMACS CNF file through the library's DIMACS reader and flattens
// the formula it builds (a conjunction of disjunctions of literals) back
// into clauses over variables numbered from 0, for the SAT benchmark drivers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/formula.h"
#include "parser/parser_manager.h"

namespace qorv::bench {

struct Cnf {
    int num_vars = 0;       // distinct variables used
    int num_clauses = 0;
    std::vector<int> lits;  // literals as +-(variable + 1), each clause closed by a 0
    bool has_empty_clause = false;
};

namespace detail {

// Appends the literals of one clause term (an OR tree of literals).
inline void collect_clause(Term* clause, std::vector<int>& var_of_id, Cnf& out,
                           std::vector<Term*>& stack) {
    stack.assign(1, clause);
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        if (t->get_kind() == Term::TERM_OR) {
            for (unsigned i = t->get_arity(); i-- > 0;) stack.push_back(t->get_child(i));
            continue;
        }
        const bool negative = t->get_kind() == Term::TERM_NOT;
        Term* v = negative ? t->get_child(0) : t;
        if (var_of_id.size() <= v->get_id()) var_of_id.resize(v->get_id() + 1, 0);
        int& var = var_of_id[v->get_id()];
        if (var == 0) var = ++out.num_vars;
        out.lits.push_back(negative ? -var : var);
    }
}

}  // namespace detail

// Loads `path` into `out`; on failure answers false with a message in `error`.
// A read or syntax error inside the reader ends the process with its message.
inline bool load_dimacs(const char* path, Cnf& out, std::string& error) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        error = std::string("cannot open ") + path;
        return false;
    }
    Formula formula;
    const bool ok = the_parser_manager().parse_file(&formula, f, path, ParserManager::FORMAT_DIMACS);
    std::fclose(f);
    if (!ok) {
        error = "not a DIMACS file";
        return false;
    }
    Term* root = formula.get_root_term();
    if (root == nullptr) return true;

    std::vector<int> var_of_id;
    std::vector<Term*> conj{root}, scratch;
    while (!conj.empty()) {
        Term* t = conj.back();
        conj.pop_back();
        switch (t->get_kind()) {
            case Term::TERM_AND:
                for (unsigned i = t->get_arity(); i-- > 0;) conj.push_back(t->get_child(i));
                continue;
            case Term::TERM_TRUE: continue;
            case Term::TERM_FALSE: out.has_empty_clause = true; break;
            default: detail::collect_clause(t, var_of_id, out, scratch); break;
        }
        out.lits.push_back(0);
        ++out.num_clauses;
    }
    return true;
}

}  // namespace qorv::bench
