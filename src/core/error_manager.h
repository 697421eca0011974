// ErrorManager: the one reporter of user-level errors, warnings and logs.
// Lines go to stdout as "[name(line,col) : ]error : <text>." while the lexer
// manager knows a position. post_error ends the process with status -1.
#pragma once

#include <cstdint>
#include <string>

#include "core/singleton.h"

namespace qorv {

enum agent_t { AGENT_INTERNAL = 0, AGENT_PARSER = 1, AGENT_FORMULA = 2 };

class ErrorManager : public Singleton<ErrorManager> {
public:
    ErrorManager();
    ~ErrorManager() override;

    int32_t level = 3;
    int32_t num_errors = 0;
    int32_t num_warnings = 0;

    void print_message(bool error, bool warning, const std::string& text);
    [[noreturn]] void post_error(agent_t agent, const std::string& text);
    void post_warning(int32_t lvl, agent_t agent, const std::string& text);
    void post_log(int32_t lvl, agent_t agent, const std::string& text);
};

inline ErrorManager& the_error_manager() { return *Singleton<ErrorManager>::the_singleton; }

// Shorthand for the common fatal user error.
[[noreturn]] inline void post_error(agent_t agent, const std::string& text) {
    the_error_manager().post_error(agent, text);
}

}  // namespace qorv
