/*
 * Routes each output format to its printer and folds the result into one success flag. The stream
 * overloads do the printing; each FILE overload wraps the FILE in a stream through on_file and
 * calls the stream overload of the same name, and the file-name overload opens a FILE and goes
 * through both. True needs the printer's own success and a stream that has not failed.
 */
#include "printer/writer.h"

#include <iostream>

#include "core/file_ostream.h"
#include "printer/dimacs_dot_printer.h"
#include "printer/foci_printer.h"
#include "printer/qorv_printer.h"
#include "printer/smtlib_printer.h"

namespace qorv {

namespace {

// A printer's answer, and false when the stream failed (nothing or only
// part of the text reached the target).
bool written(bool ok, std::ostream& os) { return ok && !os.fail(); }

// Runs a stream writer on a caller's FILE; the FILE stays open and flushed.
bool unknown_format() {
    std::cerr << "UKNOWN output format" << std::endl;
    return false;
}

// The flush comes before the stream state is read, because buffered text may fail to reach the
// FILE only then: a print that returned true still yields false here when the flush fails.
template <class F>
bool on_file(FILE* out, F&& print) {
    file_ostream os(out);
    const bool ok = print(static_cast<std::ostream&>(os));
    os.flush();
    return written(ok, os);
}

}  // namespace

bool Writer::print(Formula& f, std::ostream& os, ParserManager::format_t format) {
    switch (format) {
        case ParserManager::FORMAT_NATIVE: return print_quorvex(f, os);
        case ParserManager::FORMAT_SMTLIB: return print_smt(f, os, "unnamed", "", "");
        case ParserManager::FORMAT_DIMACS: return print_dimacs(f, os);
        case ParserManager::FORMAT_FOCI: return print_foci(f, os, true, true, true);
        default: return unknown_format();
    }
}

bool Writer::print(Formula& f, FILE* out, ParserManager::format_t format) {
    // Tested before a stream is wrapped around out, so a code outside the range never touches the
    // FILE.
    if (format < ParserManager::FORMAT_NATIVE || format > ParserManager::FORMAT_FOCI)
        return unknown_format();
    // Inside the lambda os is a std::ostream&, so this picks the stream overload and does not
    // recurse into the FILE one.
    return on_file(out, [&](std::ostream& os) { return print(f, os, format); });
}

bool Writer::print_quorvex(Formula& f, std::ostream& os) {
    printer::QorvPrinter p(f);
    return written(printer::print_formula_dag(p, os, f), os);
}

bool Writer::print_quorvex(Formula& f, FILE* out) {
    return on_file(out, [&](std::ostream& os) { return print_quorvex(f, os); });
}

bool Writer::print_quorvex(Formula& f, const std::string& file_name) {
    FILE* out = std::fopen(file_name.c_str(), "w");
    if (!out) return false;
    const bool ok = print_quorvex(f, out);
    // fclose stands first so that the file is closed even when printing failed; its own result
    // counts too, since it can report a late write error.
    return std::fclose(out) == 0 && ok;
}

bool Writer::print_smt(Formula& f, std::ostream& os, const std::string&, const std::string& logic,
                       const std::string&) {
    printer::SmtlibPrinter p(f, logic);
    return written(printer::print_formula_dag(p, os, f), os);
}

bool Writer::print_smt(Formula& f, FILE* out, const std::string& name, const std::string& logic,
                       const std::string& notes) {
    return on_file(out, [&](std::ostream& os) { return print_smt(f, os, name, logic, notes); });
}

bool Writer::print_dimacs(Formula& f, std::ostream& os) {
    return written(printer::write_dimacs(f, os), os);
}

bool Writer::print_dimacs(Formula& f, FILE* out) {
    return on_file(out, [&](std::ostream& os) { return print_dimacs(f, os); });
}

bool Writer::print_foci(Formula& f, std::ostream& os, bool, bool, bool) {
    return written(printer::write_foci(f, os), os);
}

bool Writer::print_foci(Formula& f, FILE* out, bool flag1, bool flag2, bool flag3) {
    return on_file(out, [&](std::ostream& os) { return print_foci(f, os, flag1, flag2, flag3); });
}

bool Writer::print_dot(Formula& f, std::ostream& os) { return written(printer::write_dot(f, os), os); }

bool Writer::print_dot(Formula& f, FILE* out) {
    return on_file(out, [&](std::ostream& os) { return print_dot(f, os); });
}

}  // namespace qorv
