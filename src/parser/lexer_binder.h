// LexerBinder: binds one input (an open file or a text) to the scanner of
// one format for the length of a parse. It names the input in the
// LexerManager and owns the scanner buffer it creates.
#pragma once

#include <cstdio>
#include <string>

#include "parser/parser_manager.h"

namespace qorv {

class LexerBinder {
public:
    // Binds `in` under `name`; formats without a scanner get no buffer.
    LexerBinder(ParserManager::format_t fmt, FILE* in, const std::string& name);
    // Binds a copy of all of `text` (NUL bytes included) under the name
    // "<string>".
    LexerBinder(ParserManager::format_t fmt, const std::string& text);
    ~LexerBinder();
    LexerBinder(const LexerBinder&) = delete;
    LexerBinder& operator=(const LexerBinder&) = delete;

private:
    ParserManager::format_t format;
    void* buffer = nullptr;
};

}  // namespace qorv
