/*
 * Gives each new Env the next number and maps it until removal; numbers only go up, so a removed
 * one is not reissued.
 */
#include "api/env_registry.h"

#include <limits>

namespace qorv::api {

EnvRegistry& EnvRegistry::the() {
    static EnvRegistry* registry = new EnvRegistry();
    return *registry;
}

uintptr_t EnvRegistry::add(Env* env) {
    if (last_serial == std::numeric_limits<uintptr_t>::max()) return 0;
    live.emplace(++last_serial, env);
    return last_serial;
}

void EnvRegistry::remove(uintptr_t serial) { live.erase(serial); }

}  // namespace qorv::api
