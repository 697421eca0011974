// Test helpers that build leaves and applications directly through the
// node setters and the term bank, the way the Formula's constructors do.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

#include "core/formula.h"

namespace qorv::test {

inline const DataType& bool_type() {
    static const DataType t(SimpleDataType::TYPE_BOOLEAN, 0);
    return t;
}
inline const DataType& int_type() {
    static const DataType t(SimpleDataType::TYPE_INTEGER, 0);
    return t;
}
inline DataType word_type(int width) { return DataType(SimpleDataType::TYPE_WORD, width); }

// The leaf of symbol `name` (declared with `type` on first use).
inline Term* leaf(Formula& f, Term::nodetype_t kind, const std::string& name, const DataType& type) {
    SymbolTable& st = f.get_symbol_table();
    Symbol* s = st.find_symbol(name);
    if (!s) s = st.add_symbol(name, type, nullptr);
    Term* t = Term::allocate(kind);
    t->set_symbol_ptr(s);
    return f.get_term_bank().insert(t);
}

inline Term* var(Formula& f, const std::string& name, const DataType& type = bool_type()) {
    return leaf(f, Term::TERM_VARIABLE, name, type);
}

// A number leaf named by `text` with the given value and type.
inline Term* num(Formula& f, const std::string& text, const DataType& type = int_type()) {
    SymbolTable& st = f.get_symbol_table();
    Symbol* s = st.find_symbol(text);
    if (!s) s = st.add_symbol(text, type, nullptr);
    Term* t = Term::allocate(Term::TERM_NUMBER);
    t->set_symbol_ptr(s);
    const std::string digits = text.rfind("0d", 0) == 0 ? text.substr(text.find('_') + 1) : text;
    t->set_num_val(new mpq_class(digits));
    return f.get_term_bank().insert(t);
}

inline Term* unsigned_leaf(Formula& f, unsigned v) {
    SymbolTable& st = f.get_symbol_table();
    const std::string name = std::to_string(v) + "u";
    Symbol* s = st.find_symbol(name);
    if (!s) s = st.add_symbol(name, int_type(), nullptr);
    Term* t = Term::allocate(Term::TERM_UNSIGNED);
    t->set_symbol_ptr(s);
    t->set_unsigned_val(v);
    return f.get_term_bank().insert(t);
}

// An application of the function symbol `name` of type `type`.
inline Term* app(Formula& f, const std::string& name, const DataType& type,
                 const std::vector<Term*>& args) {
    SymbolTable& st = f.get_symbol_table();
    Symbol* s = st.find_symbol(name);
    if (!s) s = st.add_symbol(name, type, nullptr);
    Term* t = Term::allocate(Term::TERM_UIF);
    t->set_symbol_ptr(s);
    t->set_uif_arity(static_cast<unsigned>(args.size()));
    for (unsigned i = 0; i < args.size(); ++i) t->set_child(i, args[i]);
    return f.get_term_bank().insert(t);
}

}  // namespace qorv::test
