/*
 * Keeps the name and position of the current input and points the three scanners at the same FILE.
 */
#include "parser/lexer_manager.h"

#include "parser/scanner_buffers.h"

namespace qorv {

LexerManager::LexerManager() : Singleton<LexerManager>(this) {}
LexerManager::~LexerManager() = default;

void LexerManager::reset() {
    file_name.clear();
    line = 0;
    column = 0;
}

void LexerManager::bind_file(const std::string& name, FILE* in) {
    reset();
    file_name = name;
    quorvexin = in;
    smtin = in;
    fociin = in;
}

void LexerManager::_update_file_position() {
    const int len = quorvexleng;
    const char last = len > 0 ? quorvextext[len - 1] : '\0';
    // An empty token moves nothing; from column 5, a three-character token gives 8, while one
    // ending in a newline gives 1.
    if (last == '\n' || last == '\r') {
        ++line;
        column = 1;
    } else {
        column += len;
    }
}

LexerManager LexerManagerSingletonInstance;

}  // namespace qorv
