// Symbol: a declared name of a Formula (variable, object constant,
// uninterpreted function, array variable, number constant or named
// definition) with its interned DataType and an id. Symbols, their names and
// their types belong to the SymbolTable that made them and live as long as it.
#pragma once

#include <cstdint>

#include "core/data_type.h"

namespace qorv {

class Symbol {
public:
    explicit Symbol(unsigned id = 0) : id_and_flag(id << 1) {}
    ~Symbol() = default;

    // Ids are 1, 2, 3 ... in creation order within a table.
    unsigned get_id() const { return id_and_flag >> 1; }
    void set_id(unsigned id) { id_and_flag = (id << 1) | (id_and_flag & 1u); }
    // The define flag: the symbol names a definition (a term).
    bool is_define() const { return (id_and_flag & 1u) != 0; }
    void set_define_flag(bool f) { id_and_flag = (id_and_flag & ~1u) | (f ? 1u : 0u); }

    const char* get_name() const { return name; }
    void set_name(const char* n) { name = n; }
    const DataType* get_type() const { return type; }
    void set_type(const DataType* t) { type = t; }
    // The last element of the type: the sort of a variable, the result of a
    // function, the element of an array.
    const SimpleDataType& get_output_type() const { return type->get_output_type(); }

    // Kind of the symbol by its type; all false for a definition symbol.
    // An uninterpreted function: more than one element, the first not an array.
    bool is_UIF() const {
        return !is_define() && type->size() > 1 && !(*type)[0].is_array();
    }
    // An object constant: one element of the object class.
    bool is_constant() const { return !is_define() && type->size() == 1 && (*type)[0].is_object(); }
    // A variable: one element, Boolean, integer, real or word.
    bool is_variable() const {
        if (is_define() || type->size() != 1) return false;
        const SimpleDataType& t = (*type)[0];
        return t.is_boolean() || t.is_integer() || t.is_real() || t.is_word();
    }
    // An array: the first element is of the array class.
    bool is_array() const { return !is_define() && type->size() > 0 && (*type)[0].is_array(); }

private:
    uint32_t id_and_flag;
    const char* name = nullptr;
    const DataType* type = nullptr;
};

}  // namespace qorv
