// ParserManager: the one door through which text becomes terms. It chooses a
// reader by format code (or by file name), binds the input to that reader's
// scanner, and runs the reader into a Formula. Readers reach the Formula to
// fill through `formula`. Only one parse runs at a time: all reader state is
// process-wide.
#pragma once

#include <cstdio>
#include <string>

#include "core/singleton.h"

namespace qorv {

class Formula;

class ParserManager : public Singleton<ParserManager> {
public:
    // Codes shared by the readers and the writer.
    // A fixed underlying type: any int is a value (unknown codes are refused).
    enum format_t : int {
        FORMAT_AUTO = 0,    // by file name; parse_file only
        FORMAT_NATIVE = 1,
        FORMAT_SMTLIB = 2,
        FORMAT_DIMACS = 3,  // no scanner binding and no position
        FORMAT_FOCI = 4,
    };

    ParserManager();
    ~ParserManager() override;

    std::string logic_name;      // the :logic of the last SMT-LIB benchmark
    Formula* formula = nullptr;  // the Formula the running reader fills; not owned

    // Reads all of `in` into `f`. False for a null `in` (nothing changes) or
    // an unknown format. FORMAT_AUTO reads SMT-LIB 1 for a name ending in
    // ".smt", else the native language. After a successful native, SMT-LIB
    // or FOCI parse the LexerManager is reset; a DIMACS parse leaves it.
    bool parse_file(Formula* f, FILE* in, const std::string& name, format_t fmt);
    // The same into a new Formula (connectives expanded when `expand`),
    // which the caller owns; null (and `formula` null) on failure.
    Formula* parse_file(FILE* in, const std::string& name, bool expand, format_t fmt);
    // Opens the named file; null when it cannot be opened.
    Formula* parse_file(const std::string& file_name, bool expand, format_t fmt);

    // Reads `text` into `f` (FORMAT_AUTO is refused). After an accepted
    // native, SMT-LIB or FOCI text the LexerManager is reset; after a
    // refused one it keeps "<string>" and the last position; a DIMACS parse
    // leaves it.
    bool parse_string(Formula* f, const std::string& text, format_t fmt);
    // The same into a new Formula the caller owns, or null on failure; the
    // LexerManager is reset in every case.
    Formula* parse_string(const std::string& text, format_t fmt, bool expand);
};

inline ParserManager& the_parser_manager() { return *Singleton<ParserManager>::the_singleton; }

// Posts `text` as an error through the ErrorManager (ends the process).
[[noreturn]] void yyerror(char* text);

}  // namespace qorv
