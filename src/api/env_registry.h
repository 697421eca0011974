// EnvRegistry: the live environments of the process by handle. A handle
// holds a number of the handle space (handle_space.h), never an address, so
// a handle kept past its environment's destruction names nothing for ever
// (the next environment may sit at the same address, but never gets the
// same number). Used by the guard of every C API call (api_guard.h) and by
// environments that refer to another one (a shared environment's parent).
#pragma once

#include <cstdint>

#include "api/handle_space.h"

namespace qorv::api {

class Env;

namespace EnvRegistry {

// Registers a new environment; its handle, or 0 when the handle space is
// exhausted (the environment is then not registered).
inline uintptr_t add(Env* env) {
    return HandleSpace::first_handle(HandleSpace::the().reserve(HandleSpace::Kind::ENV, env));
}
inline void remove(uintptr_t handle) { HandleSpace::the().release(handle >> HandleSpace::BLOCK_BITS); }
// The live environment of a handle; null for 0 and for every number that
// is not a live environment's handle.
inline Env* find(uintptr_t handle) {
    return static_cast<Env*>(HandleSpace::the().owner_of(handle, HandleSpace::Kind::ENV));
}

}  // namespace EnvRegistry

}  // namespace qorv::api
