// SymbolTable: the symbols of one Formula. It creates every symbol (ids 1,
// 2, 3 ... in creation order), maps names to symbols, records named
// definitions in both directions (symbol -> term, term -> its definition
// symbols), interns DataTypes so symbols of equal types share one object,
// and makes fresh names "_" + prefix + number for the variables that passes
// introduce. Symbols, names and interned types live as long as the table.
//
// Constants (numbers, word constants, unsigned index constants) have their
// own name space: a declared name never finds a constant, and a constant
// never finds a declared symbol, whatever the texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data_type.h"
#include "core/hash_table.h"
#include "core/memory_pool.h"
#include "core/symbol.h"
#include "core/term.h"

namespace qorv {

class SymbolTable {
public:
    SymbolTable();
    ~SymbolTable();
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // A new symbol with the next id, a copy of `name` and the interned
    // `type`. With a term it is a definition symbol standing for `defined`.
    // A symbol already registered under the name stays alive but is no longer
    // found by name. Never fails; callers check for redeclarations first.
    Symbol* add_symbol(const std::string& name, const DataType& type, Term* defined);
    // A symbol named "_" + prefix + n for the first n of the table's one
    // fresh counter whose name is not taken; the numbers tried are consumed.
    Symbol* add_new_symbol(const std::string& prefix, const DataType& type, Term* defined);

    // A heap copy of `text` owned by the table.
    const char* add_name(const std::string& text);
    // The interned type equal to `type` (a new copy when first seen).
    const DataType* add_type(const DataType& type);

    // The symbol of a constant's canonical text: the one made before, or a
    // new one of type `type` without definition. Never a declared symbol.
    Symbol* constant_symbol(const std::string& name, const DataType& type);

    // The symbol of an id (made by this table since its last clear); null
    // for any other id.
    Symbol* symbol_of_id(uint32_t id) const {
        const uint32_t i = id - id_base - 1;  // wraps for ids at or below the base
        return i < by_id.size() ? by_id[i] : nullptr;
    }
    // The declared symbol registered under `name`, or null.
    Symbol* find_symbol(const char* name) const;
    Symbol* find_symbol(const std::string& name) const { return find_symbol(name.c_str()); }
    // Scoped lookup: the symbol of prefix + name when there is one, else that of name.
    Symbol* find_symbol(const std::string& prefix, const std::string& name) const;

    // The term a definition symbol stands for, or null.
    Term* find_defined_term(const Symbol* s) const;
    // The first definition symbol added for `t`, or null.
    Symbol* find_define_symbol(const Term* t) const;
    // Forgets the definitions of `t`: its definition symbols leave the name
    // map and the symbol -> term map.
    void erase_define_symbol(Term* t);

    // Releases every symbol, name and type. The table is empty afterwards,
    // its counters aside.
    void clear();

    // Number of symbols made so far (the last id given).
    uint32_t get_symbol_count() const { return symbol_count; }
    // Takes the next symbol id without making a symbol, for numbers that
    // must differ from every symbol id of this table.
    uint32_t advance_symbol_count() {
        by_id.push_back(nullptr);
        return ++symbol_count;
    }
    // Calls f(Symbol*) for every declared symbol found by name (map order,
    // not by id; constants are not among them).
    template <class F>
    void for_each_symbol(F&& f) const {
        symbols.for_each([&](const char*, Symbol* s) { f(s); });
    }

private:
    // A new symbol with the next id (not yet in a name map).
    Symbol* new_symbol(const std::string& name, const DataType& type);

    ChainedHashMap<const char*, Symbol*, StrHash, StrEqual> symbols;
    ChainedHashMap<const char*, Symbol*, StrHash, StrEqual> constants;
    ChainedHashMap<const Term*, std::vector<Symbol*>, TermIdHash> definitions;
    ChainedHashMap<const Symbol*, Term*, PointerHash> defined_terms;
    uint32_t symbol_count = 0;
    uint32_t fresh_count = 0;
    // Every symbol this table made since its last clear: by_id[i] has id
    // id_base + 1 + i (null for an id taken by advance_symbol_count).
    std::vector<Symbol*> by_id;
    uint32_t id_base = 0;
    std::vector<DataType*> types;
    // Names are packed into blocks (no allocation of its own per name);
    // blocks double from 256 bytes to 64 KB, a longer name gets its own.
    std::vector<char*> name_blocks;
    char* name_next = nullptr;
    size_t name_room = 0;
    size_t last_block_size = 0;
};

}  // namespace qorv
