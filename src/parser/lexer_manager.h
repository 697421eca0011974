// LexerManager: the name and position of the input being read. The parser
// front binds an input to the scanners through it, the native scanner moves
// the position after every token, and the ErrorManager prints the position
// in front of its messages while the line is above 0.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/singleton.h"

namespace qorv {

class LexerManager : public Singleton<LexerManager> {
public:
    LexerManager();
    ~LexerManager() override;

    std::string file_name;  // "<string>" while a text is read, "" after a reset
    int32_t line = 0;
    int32_t column = 0;

    // No input: empty name, position 0,0.
    void reset();
    // reset(), then names the input and makes `in` the input of the three
    // generated scanners (null for a text held in memory).
    void bind_file(const std::string& name, FILE* in);
    // Moves the position over the token the native scanner has just matched:
    // a token ending in a line end starts the next line at column 1,
    // any other token adds its length to the column.
    void _update_file_position();
};

inline LexerManager& the_lexer_manager() { return *Singleton<LexerManager>::the_singleton; }

}  // namespace qorv
