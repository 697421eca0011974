// Writer: the entry points that print a Formula as text: the native
// language, SMT-LIB 1, FOCI, DIMACS CNF and dot graphs, on an output stream,
// on a caller's C FILE (left open and flushed) or, for the native language,
// into a named file.
//
// Every entry point answers true when the whole formula was written and
// false otherwise; text written before a failure stays in the target. A
// formula whose clause list is not empty is printed as the conjunction of
// its clauses (except by print_dimacs, which prints the list itself), and
// that conjunction stays the formula's root afterwards.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "core/formula.h"
#include "parser/parser_manager.h"

namespace qorv {

class Writer {
public:
    Writer() = delete;

    // By format code: native, SMT-LIB 1 (benchmark "unnamed", no logic),
    // DIMACS or FOCI. Any other code (FORMAT_AUTO included) writes
    // "UKNOWN output format" on standard error and answers false.
    static bool print(Formula& f, std::ostream& os, ParserManager::format_t format);
    static bool print(Formula& f, FILE* out, ParserManager::format_t format);

    static bool print_quorvex(Formula& f, std::ostream& os);
    static bool print_quorvex(Formula& f, FILE* out);
    // Creates or truncates the file; false when it cannot be opened.
    static bool print_quorvex(Formula& f, const std::string& file_name);

    // `logic` adds a ":logic" line when not empty; the benchmark name and
    // the notes do not change the output.
    static bool print_smt(Formula& f, std::ostream& os, const std::string& name,
                          const std::string& logic, const std::string& notes);
    static bool print_smt(Formula& f, FILE* out, const std::string& name, const std::string& logic,
                          const std::string& notes);

    // The clause list only; false with nothing written when it is empty.
    static bool print_dimacs(Formula& f, std::ostream& os);
    static bool print_dimacs(Formula& f, FILE* out);

    // The three flags do not change the output.
    static bool print_foci(Formula& f, std::ostream& os, bool flag1, bool flag2, bool flag3);
    static bool print_foci(Formula& f, FILE* out, bool flag1, bool flag2, bool flag3);

    static bool print_dot(Formula& f, std::ostream& os);
    static bool print_dot(Formula& f, FILE* out);
};

}  // namespace qorv
