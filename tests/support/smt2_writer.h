// SMT-LIB 2 text of Boolean, EUF and linear arithmetic terms for the oracle
// tests: a term written out in full (conflicts, model values), or as a DAG
// with one define-fun per node (interpolants print in linear size); the
// uninterpreted symbols a term uses; and the checks of an interpolant I of
// A and B: its symbols, and the two scripts an oracle must find
// unsatisfiable.
#pragma once

#include <gtest/gtest.h>
#include <gmpxx.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/data_type.h"
#include "core/symbol.h"
#include "core/term.h"

namespace qorv::test {

// Bool, Real, a bit-vector sort, or Int for the integers and the
// uninterpreted sorts the tests declare as Int.
inline std::string smt2_sort(const SimpleDataType& d) {
    if (d.is_word()) return "(_ BitVec " + std::to_string(d.get_width()) + ")";
    return d.is_boolean() ? "Bool" : d.is_real() ? "Real" : "Int";
}

// A number term: a fraction with "/", a negative one with unary "-", and
// ".0" on the parts of a real one; a word constant as (_ bvN width).
inline std::string smt2_number(const Term* t) {
    const mpq_class& q = *t->to_number();
    if (t->is_word()) return "(_ bv" + q.get_num().get_str() + " " + std::to_string(t->get_width()) + ")";
    const bool real = !t->get_output_type().is_integer();
    std::string n = mpz_class(abs(q.get_num())).get_str() + (real ? ".0" : "");
    if (q.get_den() != 1) n = "(/ " + n + " " + q.get_den().get_str() + (real ? ".0" : "") + ")";
    return q < 0 ? "(- " + n + ")" : n;
}

// Visits every sub-term of t once (iteratively).
template <class Visit>
void for_each_subterm(Term* t, Visit&& visit) {
    std::vector<Term*> stack{t};
    std::set<const Term*> seen;
    while (!stack.empty()) {
        Term* u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        visit(u);
        for (unsigned i = 0; i < u->get_arity(); i++) stack.push_back(u->get_child(i));
    }
}

// Collects the variable and function symbols of t.
inline void symbols_of(Term* t, std::set<const Symbol*>& out) {
    for_each_subterm(t, [&](Term* u) {
        if (u->get_kind() == Term::TERM_VARIABLE || u->get_kind() == Term::TERM_UIF) out.insert(u->get_symbol());
    });
}

// declare-fun lines for the variables and functions of t (names as they
// are; symbols in name order).
inline std::string smt2_declarations(Term* t) {
    std::set<const Symbol*> symbols;
    symbols_of(t, symbols);
    std::map<std::string, std::string> lines;
    for (const Symbol* s : symbols) {
        const DataType& type = *s->get_type();
        std::string args;
        for (size_t i = 0; i + 1 < type.size(); i++) args += (args.empty() ? "" : " ") + smt2_sort(type[i]);
        lines[s->get_name()] = std::string("(declare-fun ") + s->get_name() + " (" + args + ") " +
                               smt2_sort(type.get_output_type()) + ")\n";
    }
    std::string out;
    for (const auto& [name, line] : lines) out += line;
    return out;
}

// Names the nodes of terms bottom-up (iteratively). As a DAG, each
// operator node becomes a define-fun appended to `text` and its name is
// used; written out, a node's name is its whole text.
class Smt2Dag {
public:
    explicit Smt2Dag(bool shared = true) : shared(shared) {}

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
    static std::string op_of(Term* t) {
        switch (t->get_kind()) {
            case Term::TERM_NOT: return "not";
            case Term::TERM_AND: return "and";
            case Term::TERM_OR: return "or";
            case Term::TERM_IMPLIES: return "=>";
            case Term::TERM_IFF:
            case Term::TERM_EQUAL: return "=";
            case Term::TERM_NOT_EQUAL: return "distinct";
            case Term::TERM_XOR: return "xor";
            case Term::TERM_LT: return "<";
            case Term::TERM_LEQ: return "<=";
            case Term::TERM_GT: return ">";
            case Term::TERM_GEQ: return ">=";
            case Term::TERM_PLUS: return "+";
            case Term::TERM_MINUS:
            case Term::TERM_NEGATE: return "-";
            case Term::TERM_TIMES: return "*";
            case Term::TERM_UIF: return t->get_symbol()->get_name();
            case Term::TERM_DIVIDE: return "/";
            case Term::TERM_ITE: return "ite";
            case Term::TERM_WORD_ULT: return "bvult";
            case Term::TERM_WORD_ULE: return "bvule";
            case Term::TERM_WORD_SLT: return "bvslt";
            case Term::TERM_WORD_SLE: return "bvsle";
            case Term::TERM_WORD_NEG: return "bvneg";
            case Term::TERM_WORD_NOT: return "bvnot";
            case Term::TERM_WORD_ADD: return "bvadd";
            case Term::TERM_WORD_SUB: return "bvsub";
            case Term::TERM_WORD_MUL: return "bvmul";
            case Term::TERM_WORD_UDIV: return "bvudiv";
            case Term::TERM_WORD_UREM: return "bvurem";
            case Term::TERM_WORD_SDIV: return "bvsdiv";
            case Term::TERM_WORD_SREM: return "bvsrem";
            case Term::TERM_WORD_SMOD: return "bvsmod";
            case Term::TERM_WORD_LSL: return "bvshl";
            case Term::TERM_WORD_LSR: return "bvlshr";
            case Term::TERM_WORD_ASR: return "bvashr";
            case Term::TERM_WORD_OR: return "bvor";
            case Term::TERM_WORD_AND: return "bvand";
            case Term::TERM_WORD_XOR: return "bvxor";
            case Term::TERM_WORD_CONCAT: return "concat";
            default: ADD_FAILURE() << "no SMT-LIB 2 text for " << t->to_str(); return "unsupported";
        }
    }
    std::string define(Term* t) {
        const Term::nodetype_t k = t->get_kind();
        if (k == Term::TERM_TRUE) return "true";
        if (k == Term::TERM_FALSE) return "false";
        if (k == Term::TERM_VARIABLE) return t->get_symbol()->get_name();
        if (k == Term::TERM_NUMBER) return smt2_number(t);
        if (k == Term::TERM_UNSIGNED) return std::to_string(t->get_unsigned_val());
        std::string body;
        if (k == Term::TERM_WORD_SELECT) {
            body = "((_ extract " + names[t->get_child(1)] + " " + names[t->get_child(2)] + ") " +
                   names[t->get_child(0)] + ")";
        } else if (k == Term::TERM_WORD_ZEXT || k == Term::TERM_WORD_SEXT) {
            body = std::string("((_ ") + (k == Term::TERM_WORD_ZEXT ? "zero" : "sign") + "_extend " +
                   std::to_string(t->get_width() - t->get_child(0)->get_width()) + ") " + names[t->get_child(0)] +
                   ")";
        } else {
            body = "(" + op_of(t);
            for (unsigned i = 0; i < t->get_arity(); i++) body += " " + names[t->get_child(i)];
            body += ")";
        }
        if (!shared) return body;
        const std::string n = "_n" + std::to_string(t->get_id());
        text += "(define-fun " + n + " () " + smt2_sort(t->get_output_type()) + " " + body + ")\n";
        return n;
    }

    const bool shared;
    std::unordered_map<Term*, std::string> names;
};

// A small term (a literal, a model value) written out in full.
inline std::string smt2_term(Term* t) { return Smt2Dag(false).name(t); }

// A script of the formulas of `groups` after `decls` (for note_case).
inline std::string smt2_script(const std::string& decls, const std::vector<std::vector<Term*>>& groups) {
    Smt2Dag dag;
    std::string asserts;
    for (const std::vector<Term*>& g : groups)
        for (Term* r : g) asserts += "(assert " + dag.name(r) + ")\n";
    return decls + dag.text + asserts;
}

// The declarations of the symbols of `roots`, each root's own (their
// conjunction may fold), each once.
inline std::string smt2_roots_declarations(const std::vector<Term*>& roots) {
    std::set<std::string> decls;
    for (Term* r : roots) {
        const std::string text = smt2_declarations(r);
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            decls.insert(text.substr(at, end - at + 1));
        }
    }
    std::string script;
    for (const std::string& d : decls) script += d;
    return script;
}

// A script asserting each of `roots` (their declarations first).
inline std::string smt2_roots_script(const std::vector<Term*>& roots) {
    return smt2_script(smt2_roots_declarations(roots), {roots});
}

// The symbols of I that A and B do not both use.
inline std::vector<const Symbol*> uncommon_symbols(Term* A, Term* B, Term* I) {
    std::set<const Symbol*> sa, sb, si;
    symbols_of(A, sa);
    symbols_of(B, sb);
    symbols_of(I, si);
    std::vector<const Symbol*> out;
    for (const Symbol* s : si)
        if (sa.count(s) == 0 || sb.count(s) == 0) out.push_back(s);
    return out;
}

// The scripts "A and not I" and "I and B" after `decls`: both unsatisfiable
// when I is an interpolant.
inline std::pair<std::string, std::string> interpolant_scripts(const std::string& decls, Term* A, Term* B, Term* I) {
    Smt2Dag dag;
    const std::string ia = dag.name(A), ii = dag.name(I), ib = dag.name(B);
    return {decls + dag.text + "(assert " + ia + ")(assert (not " + ii + "))\n",
            decls + dag.text + "(assert " + ii + ")(assert " + ib + ")\n"};
}

}  // namespace qorv::test
