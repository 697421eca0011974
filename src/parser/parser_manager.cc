/*
 * Runs one reader over a file or text and tells whether the input was accepted. The overloads that
 * return a Formula end up in one that fills a given Formula and stores its address in `formula`,
 * where the reader finds it. DIMACS goes straight to its own reader; the other formats are read
 * within the lifetime of a LexerBinder.
 */
#include "parser/parser_manager.h"

#include <memory>
#include <sstream>

#include "core/error_manager.h"
#include "core/formula.h"
#include "parser/lexer_binder.h"
#include "parser/lexer_manager.h"
#include "parser/readers.h"

namespace qorv {

namespace {

bool has_reader(ParserManager::format_t fmt) {
    return fmt == ParserManager::FORMAT_NATIVE || fmt == ParserManager::FORMAT_SMTLIB ||
           fmt == ParserManager::FORMAT_FOCI;
}

// Runs the reader of `fmt` (one that has_reader) over the input already bound.
int run_reader(ParserManager::format_t fmt) {
    switch (fmt) {
    case ParserManager::FORMAT_NATIVE:
        return quorvexparse();
    case ParserManager::FORMAT_SMTLIB:
        return smtparse();
    default:
        return fociparse();
    }
}

bool ends_with_smt(const std::string& name) {
    static const std::string suffix = ".smt";
    // The size test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than four characters.
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

ParserManager::ParserManager() : Singleton<ParserManager>(this) {}
ParserManager::~ParserManager() = default;

bool ParserManager::parse_file(Formula* f, FILE* in, const std::string& name, format_t fmt) {
    if (!in) return false;
    formula = f;
    // Only the exact ending counts: "a.smt" is read as SMT-LIB, "a.smt2" as native. DIMACS and
    // FOCI must be asked for by code.
    if (fmt == FORMAT_AUTO) fmt = ends_with_smt(name) ? FORMAT_SMTLIB : FORMAT_NATIVE;
    if (fmt == FORMAT_DIMACS) return dimacs_parse(in) == 0;

    bool known = has_reader(fmt);
    int result = -1;
    {
        LexerBinder binder(fmt, in, name);
        if (known) result = run_reader(fmt);
    }
    // A refused input returns before the reset, so its name and last position stay in the
    // LexerManager. An unknown format goes on to the reset and still answers false.
    if (known && result != 0) return false;
    the_lexer_manager().reset();
    return known;
}

Formula* ParserManager::parse_file(FILE* in, const std::string& name, bool expand, format_t fmt) {
    auto f = std::make_unique<Formula>();
    f->set_expand_connectives(expand);
    formula = f.get();
    bool ok = false;
    try {
        ok = parse_file(f.get(), in, name, fmt);
    } catch (...) {
        // Unwinding destroys the new Formula, so the shared pointer must not keep its address.
        formula = nullptr;
        throw;
    }
    if (!ok) {
        formula = nullptr;
        return nullptr;
    }
    return f.release();
}

Formula* ParserManager::parse_file(const std::string& file_name, bool expand, format_t fmt) {
    // Closes the file on every way out, after the nested call has finished reading it.
    std::unique_ptr<FILE, FileCloser> in(std::fopen(file_name.c_str(), "r"));
    if (!in) return nullptr;
    return parse_file(in.get(), file_name, expand, fmt);
}

bool ParserManager::parse_string(Formula* f, const std::string& text, format_t fmt) {
    formula = f;
    if (fmt == FORMAT_DIMACS) {
        std::istringstream in(text);
        return dimacs_parse(in) == 0;
    }
    bool ok = false;
    {
        LexerBinder binder(fmt, text);
        // has_reader must be asked first, since run_reader treats any code it doesn't name as
        // FOCI. FORMAT_AUTO fails here too, as a text has no file name to choose by.
        ok = has_reader(fmt) && run_reader(fmt) == 0;
    }
    // An accepted text leaves no position behind for later messages.
    if (ok) the_lexer_manager().reset();
    return ok;
}

Formula* ParserManager::parse_string(const std::string& text, format_t fmt, bool expand) {
    // A destructor does the reset so that it also happens on a refused text or an exception.
    struct ResetAtEnd {
        ~ResetAtEnd() { the_lexer_manager().reset(); }
    } reset_at_end;
    auto f = std::make_unique<Formula>();
    f->set_expand_connectives(expand);
    if (!parse_string(f.get(), text, fmt)) return nullptr;
    return f.release();
}

void yyerror(char* text) { post_error(AGENT_PARSER, text); }

ParserManager ParserManagerSingletonInstance;

}  // namespace qorv
