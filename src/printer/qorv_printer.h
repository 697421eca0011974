// QorvPrinter: writes a formula in the native language: one VAR line per
// declared symbol, one DEFINE line per compound subterm, and a FORMULA line
// naming the root. No header and no footer.
#pragma once

#include <string>

#include "printer/formula_printer.h"

namespace qorv::printer {

// The name as written in the native language: unchanged when empty or when
// it starts or ends with a double quote (a quoted name of the reader). A
// name of ASCII letters, digits, "_", "." and "'" is written as it is when
// the reader's name token reads it back (it starts with a letter or "_",
// has no "'" and is no keyword), else as a quoted name (quoted_name), so
// ITE, write, 1x or x' read back as themselves. Any other name goes between
// double quotes, with inner double quotes escaped by a backslash.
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
