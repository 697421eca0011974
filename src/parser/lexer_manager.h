// LexerManager: holds the position of the input being scanned (name, line,
// column) for error messages. The readers bind inputs and move the position.
#pragma once

#include <cstdint>
#include <string>

#include "core/singleton.h"

namespace qorv {

class LexerManager : public Singleton<LexerManager> {
public:
    LexerManager();
    ~LexerManager() override;

    std::string input_name;
    int32_t line = 0;
    int32_t column = 0;

    // Binding an input: the name is set and the position starts at 0.
    void set_position(const std::string& name) {
        input_name = name;
        line = 0;
        column = 0;
    }
    // After a parse: no position is known.
    void reset_position() { set_position(std::string()); }
};

}  // namespace qorv
