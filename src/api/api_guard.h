// The boundary of the C API: handle conversions and the guard that keeps
// C++ exceptions inside the library. Every qorv_* function runs its body
// through api_call. A handle that names no live environment (null, or
// destroyed) ends the call with the function's error value; any other
// exception that reaches the guard (exhausted memory, an internal failure)
// ends the process with a message instead of unwinding into C code.
#pragma once

#include <string>
#include <type_traits>

#include "quorvex"

#include "api/env.h"

namespace qorv::api {

// Thrown by env_of for a handle that names no live environment.
struct BadHandle {};

// The live environments (registered by Env's constructor and destructor).
bool is_live_env(const void* e);
void register_env(const void* e, bool live);

// The environment behind a handle; BadHandle when it is not a live one.
inline Env* env_of(qorv_env e) {
    if (!is_live_env(e.repr)) throw BadHandle{};
    return static_cast<Env*>(e.repr);
}
// The term behind a handle when it belongs to env's Formula, else null
// (the null term, a term of another Formula).
Term* term_in(const Env* env, qorv_term t);
// The same for a declaration and env's symbol table.
Symbol* symbol_in(const Env* env, qorv_decl d);

inline Term* term_of(qorv_term t) { return static_cast<Term*>(t.repr); }
inline Symbol* symbol_of(qorv_decl d) { return static_cast<Symbol*>(d.repr); }
inline qorv_term handle(Term* t) { return qorv_term{t}; }
inline qorv_decl handle(Symbol* s) { return qorv_decl{s}; }
inline qorv_env handle(Env* e) { return qorv_env{e}; }

// A malloc'd copy of `text` for the caller, or NULL when the heap is
// exhausted.
char* copy_string(const std::string& text);

// Reports the exception being handled as a fatal error of `function`.
[[noreturn]] void api_failure(const char* function);

// The error value of a function returning R: -1 for the status functions,
// the null handle or pointer for the others.
template <class R>
R error_value() {
    if constexpr (std::is_same_v<R, int>)
        return -1;
    else
        return R{};
}

template <class Body>
auto api_call(const char* function, Body&& body) noexcept -> decltype(body()) {
    using R = decltype(body());
    try {
        return body();
    } catch (const BadHandle&) {
        if constexpr (!std::is_void_v<R>) return error_value<R>();
    } catch (...) {
        api_failure(function);
    }
}

}  // namespace qorv::api
