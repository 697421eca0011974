/*
 * Makes a formula's symbols and keeps the maps that find them again. new_symbol takes a record
 * from the shared pool, numbers it and gives it the table's own name copy and interned type;
 * add_symbol and constant_symbol then enter it in separate maps. Those name copies serve as the
 * map keys, so the name blocks must outlive the entries. by_id holds the records that clear
 * returns to the pool.
 */
#include "core/symbol_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qorv {

namespace {

// The storage of every table's symbol records (built on first use, never
// destroyed); a table gives its records back when it is cleared.
ObjectPool<Symbol>& symbol_records() {
    static ObjectPool<Symbol>* records = new ObjectPool<Symbol>(1024);
    return *records;
}

}  // namespace

SymbolTable::SymbolTable() = default;

SymbolTable::~SymbolTable() { clear(); }

Symbol* SymbolTable::new_symbol(const std::string& name, const DataType& type) {
    by_id.push_back(nullptr);  // first, so that a failure leaves no record behind
    Symbol* s = symbol_records().alloc(0u);
    by_id.back() = s;
    // The id and the by_id slot advance together: with id_base 0 the first symbol is id 1 at index
    // 0, which symbol_of_id relies on.
    s->set_id(++symbol_count);
    s->set_name(add_name(name));
    s->set_type(add_type(type));
    return s;
}

Symbol* SymbolTable::add_symbol(const std::string& name, const DataType& type, Term* defined) {
    Symbol* s = new_symbol(name, type);
    if (defined) {
        definitions[defined].push_back(s);
        defined_terms.assign(s, defined);
        s->set_define_flag(true);
    }
    // The key is the table's copy of the name, since the map holds a bare pointer and the caller's
    // string may go away.
    symbols.assign(s->get_name(), s);
    return s;
}

Symbol* SymbolTable::add_new_symbol(const std::string& prefix, const DataType& type,
                                    Term* defined) {
    std::string candidate;
    do {
        ++fresh_count;
        candidate = "_" + prefix + std::to_string(fresh_count);
    } while (find_symbol(candidate));
    return add_symbol(candidate, type, defined);
}

const char* SymbolTable::add_name(const std::string& text) {
    const size_t need = text.size() + 1;
    if (name_room < need) {
        constexpr size_t FIRST = 256, LAST = size_t(1) << 16;
        // A first name of 300 characters needs 301 bytes and gets a block of that size; the next
        // block is then 602 bytes. Blocks never move, so names handed out earlier stay valid.
        size_t size = name_blocks.empty() ? FIRST : std::min(LAST, 2 * last_block_size);
        size = std::max(size, need);
        char* block = static_cast<char*>(std::malloc(size));
        if (!block) detail::pool_out_of_memory();
        name_blocks.push_back(block);
        name_next = block;
        name_room = size;
        last_block_size = size;
    }
    char* copy = name_next;
    std::memcpy(copy, text.c_str(), need);
    name_next += need;
    name_room -= need;
    return copy;
}

const DataType* SymbolTable::add_type(const DataType& type) {
    for (const DataType* t : types)
        if (*t == type) return t;
    types.push_back(new DataType(type));
    return types.back();
}

Symbol* SymbolTable::constant_symbol(const std::string& name, const DataType& type) {
    // Only the text is compared: for a constant already made, `type` is ignored.
    if (Symbol* const* s = constants.find(name.c_str())) return *s;
    Symbol* s = new_symbol(name, type);
    constants.assign(s->get_name(), s);
    return s;
}

Symbol* SymbolTable::find_symbol(const char* name) const {
    Symbol* const* s = symbols.find(name);
    return s ? *s : nullptr;
}

Symbol* SymbolTable::find_symbol(const std::string& prefix, const std::string& name) const {
    if (Symbol* s = find_symbol(prefix + name)) return s;
    return find_symbol(name);
}

Term* SymbolTable::find_defined_term(const Symbol* s) const {
    Term* const* t = defined_terms.find(s);
    return t ? *t : nullptr;
}

Symbol* SymbolTable::find_define_symbol(const Term* t) const {
    const std::vector<Symbol*>* list = definitions.find(t);
    return list && !list->empty() ? list->front() : nullptr;
}

void SymbolTable::erase_define_symbol(Term* t) {
    std::vector<Symbol*>* list = definitions.find(t);
    if (!list) return;
    for (Symbol* s : *list) {
        // Only the entry that still names this symbol: a later symbol of the
        // same name stays declared.
        if (find_symbol(s->get_name()) == s) symbols.erase(s->get_name());
        defined_terms.erase(s);
    }
    // Comes last because `list` points into this entry.
    definitions.erase(t);
}

void SymbolTable::clear() {
    symbols.clear();
    constants.clear();
    for (Symbol* s : by_id)
        if (s != nullptr) symbol_records().free(s);
    by_id.clear();
    // Ids go on after a clear: if 5 were given, the next is 6, found at index 6 - 5 - 1 = 0.
    id_base = symbol_count;
    definitions.clear();
    defined_terms.clear();
    for (DataType* t : types) delete t;
    types.clear();
    for (char* b : name_blocks) std::free(b);
    name_blocks.clear();
    name_next = nullptr;
    name_room = 0;
    last_block_size = 0;
}

}  // namespace qorv
