/*
 * Turns reports into single lines on stdout and decides what follows: warnings and logs above the
 * current level are dropped, while an error is never filtered and never returns to its caller.
 */
#include "core/error_manager.h"

#include <cstdio>
#include <cstdlib>

#include "core/os.h"
#include "parser/lexer_manager.h"

namespace qorv {

ErrorManager::ErrorManager() : Singleton<ErrorManager>(this) {}
ErrorManager::~ErrorManager() = default;

void ErrorManager::print_message(bool error, bool warning, const std::string& text) {
    std::string line;
    // Without a lexer manager, or while its line is still 0, the message has no position prefix.
    if (const LexerManager* lm = Singleton<LexerManager>::the_singleton; lm && lm->line > 0) {
        line = lm->file_name + "(" + std::to_string(lm->line) + "," + std::to_string(lm->column) +
               ") : ";
    }
    if (error)
        line += "error : ";
    else if (warning)
        line += "warning : ";
    line += text;
    line += ".\n";
    // All of the text, also past a NUL byte that came with the input.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void ErrorManager::post_error(agent_t, const std::string& text) {
    // The throw comes before counting and printing, so a recovered error leaves num_errors and the
    // output untouched.
    if (recoverable > 0) throw Failure(text);
    ++num_errors;
    print_message(true, false, text);
    os::exit_process(-1);
}

void ErrorManager::post_warning(int32_t lvl, agent_t, const std::string& text) {
    // With the default level of 3, a warning of level 3 is printed and one of level 4 is neither
    // printed nor counted.
    if (lvl > level) return;
    ++num_warnings;
    print_message(false, true, text);
}

void ErrorManager::post_log(int32_t lvl, agent_t, const std::string& text) {
    if (lvl > level) return;
    print_message(false, false, text);
}

namespace detail {
ErrorManager& make_error_manager() {
    static ErrorManager* instance = new ErrorManager();
    return *instance;
}
}  // namespace detail

}  // namespace qorv
