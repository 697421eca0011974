// FormulaPrinter: the abstract printer behind the native and SMT-LIB 1
// writers, and print_formula_dag, the driver that walks a formula's term DAG
// and asks a printer for the text of every piece (header, declarations, one
// definition per compound subterm, root, footer). Also the pieces all
// printers of the writer share: the leaf/compound split, the clause list
// turned into the root, and definition names that avoid declared symbols.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula.h"

namespace qorv::printer {

using ArgTexts = std::vector<std::string_view>;

// Compound terms get a definition (or a label) of their own: kinds 3..46,
// array reads and writes, if-then-else, and applications with arguments.
// Every other term is a leaf and is written inline wherever it is used.
bool is_compound(const Term* t);

// When the clause list is not empty, its conjunction of disjunctions (left
// folds, in list order) becomes the root; an empty clause is false. The
// previous root is not restored.
void root_from_clauses(Formula& f);

// `base`, with "_" appended as long as the symbol table holds that name.
std::string unused_name(Formula& f, std::string base);

// The quoted-name form every reader takes back as exactly `name`: a single
// quote, the name with a backslash before each single quote and backslash,
// and a single quote. The printers use it for names that their language's
// plain name token cannot carry (reserved words, names such as x' or 1x).
std::string quoted_name(const std::string& name);

// The letters, digits and "_" of ASCII.
inline bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The operations a format supplies. Every operation answers false to stop
// the printing. The driver calls them in this order: print_header,
// print_declaration per symbol, begin_formula, then per term
// (term_name, begin_definition, print_term, end_definition) for compound
// terms or print_term into a scratch stream for leaves, end_definitions,
// print_root, print_footer.
class FormulaPrinter {
public:
    explicit FormulaPrinter(Formula& f) : formula(f) {}
    virtual ~FormulaPrinter() = default;

    // The definition name of a compound term.
    virtual bool term_name(const Term* t, std::string& name) = 0;
    // The text of t from the texts of its arguments (argument order).
    virtual bool print_term(std::ostream& os, const Term* t, const ArgTexts& args) = 0;
    virtual bool print_declaration(std::ostream& os, const Symbol* s) = 0;
    virtual bool begin_formula(std::ostream&) { return true; }
    virtual bool end_definitions(std::ostream&) { return true; }
    virtual bool begin_definition(std::ostream& os, const std::string& name, const Term* t) = 0;
    virtual bool end_definition(std::ostream& os, const Term* t) = 0;
    virtual bool print_header(std::ostream&) { return true; }
    virtual bool print_footer(std::ostream&) { return true; }
    // `text` stands for the root: its definition name, or a leaf's inline text.
    virtual bool print_root(std::ostream& os, const std::string& text, const Term* root) = 0;

protected:
    Formula& formula;
};

// Writes the formula (its clause list when there is one, else its root)
// through `p`: declarations of the variables and functions reachable from
// the root in ascending symbol id, then one definition per distinct compound
// term, each after the definitions of its compound subterms (the subtree of
// a later argument before that of an earlier one). Answers false when there
// is no root (nothing written) or when an operation answers false (the text
// so far stays). Iterative: nesting depth costs heap, not stack.
bool print_formula_dag(FormulaPrinter& p, std::ostream& os, Formula& f);

}  // namespace qorv::printer
