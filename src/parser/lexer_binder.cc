/*
 * Points a scanner at one input and releases its buffer when the binding goes out of scope. Both
 * constructors first name the input in the LexerManager, which also resets the position, then
 * create a buffer with the scanner of the chosen format. The destructor switches on the same
 * format, so a buffer goes back to the scanner that made it.
 */
#include "parser/lexer_binder.h"

#include "parser/lexer_manager.h"
#include "parser/scanner_buffers.h"

namespace qorv {

LexerBinder::LexerBinder(ParserManager::format_t fmt, FILE* in, const std::string& name)
    : format(fmt) {
    the_lexer_manager().bind_file(name, in);
    switch (format) {
    case ParserManager::FORMAT_NATIVE:
        buffer = quorvex_set_buffer(in);
        break;
    case ParserManager::FORMAT_SMTLIB:
        buffer = smt_set_buffer(in);
        break;
    case ParserManager::FORMAT_FOCI:
        buffer = foci_set_buffer(in);
        break;
    default:
        break;
    }
}

LexerBinder::LexerBinder(ParserManager::format_t fmt, const std::string& text) : format(fmt) {
    the_lexer_manager().bind_file("<string>", nullptr);
    switch (format) {
    case ParserManager::FORMAT_NATIVE:
        buffer = quorvex_set_buffer(text.data(), text.size());
        break;
    case ParserManager::FORMAT_SMTLIB:
        buffer = smt_set_buffer(text.data(), text.size());
        break;
    case ParserManager::FORMAT_FOCI:
        buffer = foci_set_buffer(text.data(), text.size());
        break;
    default:
        break;
    }
}

LexerBinder::~LexerBinder() {
    if (!buffer) return;
    switch (format) {
    case ParserManager::FORMAT_NATIVE:
        quorvex_del_buffer(buffer);
        break;
    case ParserManager::FORMAT_SMTLIB:
        smt_del_buffer(buffer);
        break;
    // Only the three scanner formats ever set the buffer, so one that is neither native nor
    // SMT-LIB is FOCI's.
    default:
        foci_del_buffer(buffer);
        break;
    }
}

}  // namespace qorv
