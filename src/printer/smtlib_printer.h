// SmtlibPrinter: writes a formula as an SMT-LIB 1 benchmark (header,
// :extrafuns/:extrapreds declarations, one flet/let binding per compound
// subterm, the root's name, and the closing parentheses). Also the SMT-LIB 1
// operator names, which the dot writer reuses for labels, and symbol quoting.
#pragma once

#include <string>

#include "printer/formula_printer.h"

namespace qorv::printer {

// The SMT-LIB 1 name of t's operator (numbers: their constant text; variables
// and applications: the quoted symbol name). False for the kinds without an
// SMT-LIB 1 form: nand, disequality, exponent, division, signed modulo,
// population count and the array kinds.
bool smtlib_operator_name(const Term* t, std::string& name);

// The SMT-LIB 1 text of `name`. A name the reader's symbol token reads
// back (a letter or "_", then letters, digits, ".", "_" and "'") and that is
// no reserved word of the reader ("let", "Int", "bv5", ...) is written as it
// is; any other name as a quoted name (quoted_name), which the reader takes
// back as exactly that name: "a b" -> 'a b', "let" -> 'let'.
std::string quote_smtlib_name(const std::string& name);

// A symbol-shaped label for `name` that needs no quoting (the dot writer's
// node labels, which no reader takes back): "A" in front unless it starts
// with an ASCII letter; letters, digits, "_" and "." kept; any other byte b
// written as "_h" + (signed char)b + "_". "1st" -> "A1st", "a b" -> "a_h32_b".
std::string smtlib_label_name(const std::string& name);

class SmtlibPrinter : public FormulaPrinter {
public:
    SmtlibPrinter(Formula& f, std::string logic_text)
        : FormulaPrinter(f), logic(std::move(logic_text)) {}

    bool term_name(const Term* t, std::string& name) override;
    // A disequality is written (not (= a b)) and a nand (not (and a b)).
    bool print_term(std::ostream& os, const Term* t, const ArgTexts& args) override;
    bool print_declaration(std::ostream& os, const Symbol* s) override;
    bool begin_formula(std::ostream& os) override;
    bool begin_definition(std::ostream& os, const std::string& name, const Term* t) override;
    bool end_definition(std::ostream& os, const Term* t) override;
    bool print_header(std::ostream& os) override;
    bool print_footer(std::ostream& os) override;
    bool print_root(std::ostream& os, const std::string& text, const Term* root) override;

private:
    std::string logic;
    std::string status = "unknown";
    int open_bindings = 0;
};

}  // namespace qorv::printer
