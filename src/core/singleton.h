// Singleton<T>: the base of the process-wide objects (logger, error manager,
// lexer and parser managers, theory-solver registry). The one instance of T
// registers itself in `the_singleton` when built and clears it when destroyed.
#pragma once

namespace qorv {

template <class T>
class Singleton {
public:
    static T* the_singleton;

protected:
    // The derived instance passes itself (no downcast while it is being built).
    explicit Singleton(T* self) { the_singleton = self; }
    virtual ~Singleton() { the_singleton = nullptr; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
};

template <class T>
T* Singleton<T>::the_singleton = nullptr;

}  // namespace qorv
