// QorvPrinter: writes a formula in the native language: one VAR line per
// declared symbol, one DEFINE line per compound subterm, and a FORMULA line
// naming the root. No header and no footer.
#pragma once

#include <string>

#include "printer/formula_printer.h"

namespace qorv::printer {

// The name as written in the native language. Unchanged when empty, when
// it is a double-quoted name token of the reader (a double quote, no double
// quote or line feed, a double quote: the reader keeps the quotes as part of
// the name), or when the reader's name token reads it back (ASCII letters,
// digits, "_" and ".", starting with a letter or "_", no keyword). Any other
// name is written as a quoted name (quoted_name: between single quotes, a
// backslash before each inner single quote and backslash), which the reader
// takes back as exactly the name: "a b" -> 'a b', ITE -> 'ITE',
// say"hi -> 'say"hi'.
std::string quote_native_name(const std::string& name);

class QorvPrinter : public FormulaPrinter {
public:
    explicit QorvPrinter(Formula& f) : FormulaPrinter(f) {}

    bool term_name(const Term* t, std::string& name) override;
    // Array terms have no native form: false.
    bool print_term(std::ostream& os, const Term* t, const ArgTexts& args) override;
    bool print_declaration(std::ostream& os, const Symbol* s) override;
    bool begin_definition(std::ostream& os, const std::string& name, const Term* t) override;
    bool end_definition(std::ostream& os, const Term* t) override;
    bool print_root(std::ostream& os, const std::string& text, const Term* root) override;
};

}  // namespace qorv::printer
