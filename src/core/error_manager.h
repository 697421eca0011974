// ErrorManager: the one reporter of user-level errors, warnings and logs.
// Lines go to stdout as "[name(line,col) : ]error : <text>." while the lexer
// manager knows a position. post_error ends the process with status -1,
// except inside a RecoverableErrors scope, where it throws
// ErrorManager::Failure for the scope's owner to catch.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/singleton.h"

namespace qorv {

enum agent_t { AGENT_INTERNAL = 0, AGENT_PARSER = 1, AGENT_FORMULA = 2 };

class ErrorManager : public Singleton<ErrorManager> {
public:
    ErrorManager();
    ~ErrorManager() override;

    // What post_error throws inside a RecoverableErrors scope: the text it
    // would have printed.
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    int32_t level = 3;
    int32_t num_errors = 0;
    int32_t num_warnings = 0;
    // Open RecoverableErrors scopes.
    int32_t recoverable = 0;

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

// While it lives, a posted error does not end the process:
// post_error throws ErrorManager::Failure instead (a computation whose
// result the caller can do without, such as a model, gives up).
class RecoverableErrors {
public:
    RecoverableErrors() { the_error_manager().recoverable++; }
    ~RecoverableErrors() { the_error_manager().recoverable--; }
    RecoverableErrors(const RecoverableErrors&) = delete;
    RecoverableErrors& operator=(const RecoverableErrors&) = delete;
};

// Shorthand for the common fatal user error.
[[noreturn]] inline void post_error(agent_t agent, const std::string& text) {
    the_error_manager().post_error(agent, text);
}

}  // namespace qorv
