// EnvRegistry: the live environments of the process by handle. A handle
// holds a serial number given once per process, never an address, so a
// handle kept past its environment's destruction names nothing for ever
// (the next environment may sit at the same address, but never gets the
// same serial). Used by the guard of every C API call (api_guard.h) and by
// environments that refer to another one (a shared environment's parent).
#pragma once

#include <cstdint>
#include <unordered_map>

namespace qorv::api {

class Env;

class EnvRegistry {
public:
    // The process-wide registry (built on first use, never destroyed).
    static EnvRegistry& the();

    // Registers a new environment; its serial, or 0 when the serials are
    // exhausted (the environment is then not registered).
    uintptr_t add(Env* env);
    void remove(uintptr_t serial);
    // The live environment of a serial; null for 0 and for every serial
    // whose environment is destroyed (or that was never given).
    Env* find(uintptr_t serial) const {
        auto it = live.find(serial);
        return it == live.end() ? nullptr : it->second;
    }

    // Calls f(Env*) for every live environment.
    template <class F>
    void for_each(F&& f) const {
        for (const auto& entry : live) f(entry.second);
    }

private:
    uintptr_t last_serial = 0;
    std::unordered_map<uintptr_t, Env*> live;
};

}  // namespace qorv::api
