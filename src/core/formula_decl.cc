// Declarations of variables, functions, object constants and definitions.
#include <string>

#include "core/error_manager.h"
#include "core/formula.h"

namespace qorv {

// The last entry of type is the result, the ones before it are the arguments. Repeating an
// identical declaration does nothing, which lets copy_node call this for every variable it meets.
void Formula::declare_variable(const std::string& name, DataType& type) {
    if (const Symbol* s = symbol_table.find_symbol(name)) {
        if (*s->get_type() == type) return;  // the same declaration again
        post_error(AGENT_FORMULA, "variable '" + name + "' already declared");
    }
    // The bound leaves out the result type, so predicates pass, and a plain variable with one
    // entry skips the loop.
    for (size_t i = 0; i + 1 < type.size(); ++i)
        if (type[i].get_word() & SimpleDataType::TYPE_BOOLEAN)
            post_error(AGENT_FORMULA, "function '" + name + "' has a boolean argument");
    symbol_table.add_symbol(name, type, nullptr);
}

void Formula::declare_variables(std::vector<std::string>& names, DataType& type) {
    for (const std::string& n : names) declare_variable(n, type);
}

// Stricter than declare_variable: a repeated name is refused even with the same type. Names
// earlier in the list have been added by then.
void Formula::declare_constants(std::vector<std::string>& names) {
    const DataType object(SimpleDataType::TYPE_OBJECT, 0);
    for (const std::string& n : names) {
        if (symbol_table.find_symbol(n)) post_error(AGENT_FORMULA, "constant '" + n + "' already declared");
        symbol_table.add_symbol(n, object, nullptr);
    }
}

// The symbol is stored under the prefixed name, while messages show the bare one.
void Formula::declare_define(const std::string& name, DataType& type, Term* t) {
    if (type.size() != 1) post_error(AGENT_FORMULA, "define '" + name + "' has compound type");
    const std::string full = name_prefix + name;
    if (const Symbol* s = symbol_table.find_symbol(full)) {
        // Terms are compared by pointer, so a repeat passes only with the very same term and type.
        if (symbol_table.find_defined_term(s) == t && *s->get_type() == type) return;
        post_error(AGENT_FORMULA, "defined symbol '" + name + "' is already declared");
    }
    const SimpleDataType tt = t->get_output_type();
    if (tt != type[0]) {
        // An integer number may stand under a real type: it is the same
        // number term. Any other integer term, and any other mismatch, is
        // refused.
        const bool integer_number = t->is_number() &&
                                    (type[0].get_word() & SimpleDataType::TYPE_REAL) &&
                                    (tt.get_word() & SimpleDataType::TYPE_INTEGER);
        if (!integer_number)
            post_error(AGENT_FORMULA, "type mismatch in definition of define '" + name + "'");
    }
    symbol_table.add_symbol(full, type, t);
}

// Takes the type from the term itself, so the mismatch check finds nothing to refuse.
void Formula::declare_define(const std::string& name, Term* t) {
    DataType type(t->get_output_type());
    declare_define(name, type, t);
}

}  // namespace qorv
