#include "api/api_guard.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <unordered_set>

#include "core/error_manager.h"

namespace qorv::api {

namespace {

std::unordered_set<const void*>& live_envs() {
    static std::unordered_set<const void*> envs;
    return envs;
}

}  // namespace

bool is_live_env(const void* e) { return e != nullptr && live_envs().count(e) != 0; }

void register_env(const void* e, bool live) {
    if (live)
        live_envs().insert(e);
    else
        live_envs().erase(e);
}

Term* term_in(const Env* env, qorv_term t) {
    Term* x = term_of(t);
    return x != nullptr && env->formula->get_term_bank().contains(x) ? x : nullptr;
}

Symbol* symbol_in(const Env* env, qorv_decl d) {
    Symbol* s = symbol_of(d);
    if (s == nullptr) return nullptr;
    return env->formula->get_symbol_table().find_symbol(s->get_name()) == s ? s : nullptr;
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

}  // namespace qorv::api
