// The boundary of the C API: handle conversions and the guard that keeps
// C++ exceptions inside the library. Every qorv_* function runs its body
// through api_call.
//
// Handles. Every handle holds a number of the handle space (handle_space.h),
// never an address: an environment's (EnvRegistry), a term's or a
// declaration's (TermHandles of its Formula), a model iterator's. A handle
// of a destroyed object stays dead, and one of another kind names nothing,
// so every handle is checked (one hash probe) before anything behind it is
// read.
//
// The guard. A handle that names no live environment (null, destroyed)
// ends the call with the function's error value, and so does a call that
// would change an environment while an all-sat enumeration runs in it (a
// call from its callback), with a warning line. Any other exception that
// reaches the guard (exhausted memory, an internal failure) ends the
// process with a message instead of unwinding into C code.
#pragma once

#include <string>
#include <type_traits>

#include "quorvex"

#include "api/env.h"
#include "api/env_registry.h"

namespace qorv::api {

// Thrown by env_of for a handle that names no live environment.
struct BadHandle {};
// Thrown by env_to_change and env_to_destroy for an environment that a
// running enumeration needs as it is.
struct Busy {};

// The environment behind a handle; BadHandle when it is not a live one.
inline Env* env_of(qorv_env e) {
    Env* env = EnvRegistry::find(reinterpret_cast<uintptr_t>(e.repr));
    if (env == nullptr) throw BadHandle{};
    return env;
}
// The same for a call that changes the environment (its engine, its
// configuration, its levels): Busy while an enumeration runs in it.
Env* env_to_change(qorv_env e);
// The same for destruction: Busy also while an enumeration runs in another
// environment over the term manager this one created.
Env* env_to_destroy(qorv_env e);

// The term behind a handle when it belongs to env's Formula, else null
// (the null term, a term of another Formula or of a destroyed one, a handle
// of another kind).
inline Term* term_in(const Env* env, qorv_term t) { return env->shared->handles.term(t); }
// The same for a declaration and env's symbol table (a declaration whose
// name was declared again is no longer one).
Symbol* symbol_in(const Env* env, qorv_decl d);
// The term (declaration) behind a handle when it belongs to the Formula of
// some live environment, else null: for the functions that take no
// environment.
inline Term* live_term(qorv_term t) { return TermHandles::term_of(t); }
inline Symbol* live_symbol(qorv_decl d) { return TermHandles::symbol_of(d); }

inline qorv_env handle(Env* e) { return qorv_env{reinterpret_cast<void*>(e->serial)}; }
// The handle of a new environment; the null handle, with the environment
// deleted, when the registry had no serial left for it.
inline qorv_env new_handle(Env* e) {
    if (e->serial != 0) return handle(e);
    delete e;
    return qorv_env{nullptr};
}

// A malloc'd copy of `text` for the caller, or NULL when the heap is
// exhausted.
char* copy_string(const std::string& text);

// Reports the exception being handled as a fatal error of `function`.
[[noreturn]] void api_failure(const char* function);
// The warning line "<function> refused: <why>" of a refused call.
void report_refused(const char* function, const char* why);
// The warning line of a call refused because an enumeration runs.
void report_busy(const char* function);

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
    } catch (const Busy&) {
        report_busy(function);
        if constexpr (!std::is_void_v<R>) return error_value<R>();
    } catch (...) {
        api_failure(function);
    }
}

}  // namespace qorv::api
