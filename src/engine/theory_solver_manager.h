// TheorySolverManager: the process-wide registry that maps a theory-solver
// name to the factory building that solver for an engine. It holds exactly
// the names "bv", "bvb", "la", "euf", "dl", "lazold", "laz" and "utvpi"; the
// option setup asks it whether a name exists, the engine asks it for solvers.
// Reach it through the_theory_solver_manager(): it is built on first use, so
// a static initialiser of another unit may use it before this unit's own
// initialisers have run.
#pragma once

#include <map>
#include <string>

#include "core/singleton.h"

namespace qorv {

class SmtSolver;
class TheorySolver;

// Builds one theory solver for an engine; the caller owns the result.
class TheorySolverFactory {
public:
    virtual TheorySolver* operator()(SmtSolver& engine) = 0;
    virtual ~TheorySolverFactory();
};

class TheorySolverManager : public Singleton<TheorySolverManager> {
public:
    // Sets the singleton pointer, then registers the eight names; a name
    // whose solver is not built into the library yet holds a null factory.
    TheorySolverManager();
    // Deletes the factories in name order and clears the singleton pointer.
    ~TheorySolverManager() override;

    // A new solver of the named kind bound to `engine`, owned by the caller.
    // An unregistered name, or a name without a factory, is a fatal internal
    // error (the option setup only lets registered names through).
    TheorySolver* create_solver(const std::string& name, SmtSolver& engine);

    // Whether `name` is registered (exact, case-sensitive).
    bool has_solver(const std::string& name) const { return factories.count(name) > 0; }

    // Installs `factory` (owned from now on) under a registered name and
    // hands back the one it replaces (the caller owns it; may be null).
    // Tests stand scripted solvers in for a name this way. An unregistered
    // name is a fatal internal error: the set of names never changes.
    TheorySolverFactory* replace_factory(const std::string& name, TheorySolverFactory* factory);

private:
    std::map<std::string, TheorySolverFactory*> factories;
};

// The process-wide registry, built on the first call.
TheorySolverManager& the_theory_solver_manager();

}  // namespace qorv
