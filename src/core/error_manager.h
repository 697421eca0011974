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

namespace detail {
// Builds the process-wide error manager (first use only).
ErrorManager& make_error_manager();
}  // namespace detail

// The process-wide error manager, built on first use (a static initialiser
// of any unit may report) and never destroyed.
inline ErrorManager& the_error_manager() {
    ErrorManager* m = Singleton<ErrorManager>::the_singleton;
    return m ? *m : detail::make_error_manager();
}

// Shorthand for the common fatal user error.
[[noreturn]] inline void post_error(agent_t agent, const std::string& text) {
    the_error_manager().post_error(agent, text);
}

}  // namespace qorv
