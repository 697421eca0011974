#include "api/api_guard.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "core/error_manager.h"

namespace qorv::api {

namespace {

// An enumeration runs in some environment over this Formula.
bool searched(const Formula* f) {
    bool any = false;
    EnvRegistry::the().for_each([&](const Env* e) { any |= e->formula == f && e->searching > 0; });
    return any;
}

}  // namespace

Env* env_to_change(qorv_env e) {
    Env* env = env_of(e);
    if (env->searching > 0) throw Busy{};
    return env;
}

Env* env_to_destroy(qorv_env e) {
    Env* env = env_to_change(e);
    // The Formula outlives its creator (the others hold it too), but the
    // creator's terms are what the enumeration reports.
    if (env->owns_formula && searched(env->formula)) throw Busy{};
    return env;
}

Term* term_in(const Env* env, qorv_term t) {
    Term* x = term_of(t);
    return x != nullptr && env->formula->get_term_bank().contains(x) ? x : nullptr;
}

Symbol* symbol_in(const Env* env, qorv_decl d) {
    Symbol* s = symbol_of(d);
    const SymbolTable& table = env->formula->get_symbol_table();
    // Read the symbol only once it is known to be one of this table's.
    if (s == nullptr || !table.owns(s)) return nullptr;
    return table.find_symbol(s->get_name()) == s ? s : nullptr;
}

namespace {

// Whether some live environment answers yes.
template <class Pred>
bool any_live_env(Pred owns) {
    bool found = false;
    EnvRegistry::the().for_each([&](const Env* e) { found = found || owns(e); });
    return found;
}

}  // namespace

Term* live_term(qorv_term t) {
    Term* x = term_of(t);
    if (x == nullptr) return nullptr;
    return any_live_env([x](const Env* e) { return e->formula->get_term_bank().contains(x); }) ? x : nullptr;
}

Symbol* live_symbol(qorv_decl d) {
    Symbol* s = symbol_of(d);
    if (s == nullptr) return nullptr;
    return any_live_env([s](const Env* e) { return e->formula->get_symbol_table().owns(s); }) ? s : nullptr;
}

char* copy_string(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

void api_failure(const char* function) {
    std::string what;
    try {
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

void report_busy(const char* function) {
    try {
        the_error_manager().post_warning(
            1, AGENT_INTERNAL,
            std::string(function) +
                " refused: an all-sat enumeration runs in this environment or over its terms (a call from "
                "its callback)");
    } catch (...) {
        // No line without memory; the refusal stands.
    }
}

}  // namespace qorv::api
