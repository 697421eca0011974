/*
 * Resolves environment handles for calls that change or destroy an environment, and reports calls
 * that cannot go on. env_to_destroy builds on the check in env_to_change; both refuse by throwing
 * Busy, which api_call turns into a warning through report_busy. Exceptions that api_call does not
 * recognise end in api_failure.
 */
#include "api/api_guard.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "core/error_manager.h"

namespace qorv::api {

Env* env_to_change(qorv_env e) {
    Env* env = env_of(e);
    if (env->searching > 0) throw Busy{};
    return env;
}

Env* env_to_destroy(qorv_env e) {
    Env* env = env_to_change(e);
    // The Formula outlives its creator (the others hold it too), but the
    // creator's terms are what the enumeration reports.
    if (env->owns_formula && env->shared->enumerations > 0) throw Busy{};
    return env;
}

Symbol* symbol_in(const Env* env, qorv_decl d) {
    Symbol* s = env->shared->handles.symbol(d);
    return s != nullptr && env->formula->get_symbol_table().find_symbol(s->get_name()) == s ? s : nullptr;
}

char* copy_string(const std::string& text) {
    // The extra byte holds the terminator, so empty text still yields a valid one-byte string.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

void api_failure(const char* function) {
    std::string what;
    try {
        // Rethrows the exception in flight to sort it by type, so this must be called from inside
        // a catch block.
        throw;
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unexpected exception";
    }
    post_error(AGENT_INTERNAL, std::string("internal error in ") + function + ": " + what);
}

void report_refused(const char* function, const char* why) {
    try {
        the_error_manager().post_warning(1, AGENT_INTERNAL, std::string(function) + " refused: " + why);
    } catch (...) {
        // No line without memory; the refusal stands.
    }
}

void report_busy(const char* function) {
    report_refused(function,
                   "an all-sat enumeration runs in this environment or over its terms (a call from its callback)");
}

}  // namespace qorv::api
