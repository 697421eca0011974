#include "parser/foci_definitions.h"

#include <cstdio>
#include <unordered_map>

#include "core/os.h"

namespace qorv {

namespace {

// Label numbers are kept as their decimal digits without leading zeros, so
// every label has its own entry however long it is.
using DefinitionTable = std::unordered_map<std::string, Term*>;

DefinitionTable& definitions() {
    static DefinitionTable* table = new DefinitionTable(100);
    return *table;
}

int top_formula_counter = 0;

std::string label_number(const std::string& label) {
    size_t i = 1;  // after "#" or "@"
    while (i + 1 < label.size() && label[i] == '0') ++i;
    return label.substr(i);
}

[[noreturn]] void label_error(const std::string& number, const char* what) {
    std::fprintf(stderr, "ERROR, Definition %s %s!\n", number.c_str(), what);
    os::exit_process(1);
}

}  // namespace

Term* foci_define(const std::string& label, Term* t) {
    const std::string n = label_number(label);
    auto [it, added] = definitions().emplace(n, t);
    if (!added && it->second != t) label_error(n, "already present");
    return t;
}

Term* foci_lookup(const std::string& reference) {
    const std::string n = label_number(reference);
    auto it = definitions().find(n);
    if (it == definitions().end()) label_error(n, "not found");
    return it->second;
}

void foci_definitions_clear() { definitions().clear(); }

std::string make_foci_top_name() { return "#FOCI_TOP_TERM_" + std::to_string(++top_formula_counter); }

}  // namespace qorv
