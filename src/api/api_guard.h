// The boundary of the C API: handle conversions and the guard that keeps
// C++ exceptions inside the library. Every qorv_* function runs its body
// through api_call; an exception that reaches it (exhausted memory, an
// internal failure) ends the process with a message instead of unwinding
// into C code.
#pragma once

#include <string>

#include "quorvex"

#include "api/env.h"

namespace qorv::api {

inline Env* env_of(qorv_env e) { return static_cast<Env*>(e.repr); }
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

template <class Body>
auto api_call(const char* function, Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        api_failure(function);
    }
}

}  // namespace qorv::api
