// TheorySolverManager: the process-wide registry that maps a theory-solver
// name to the factory building that solver for an engine. It holds exactly
// the names "bv", "bvb", "la", "euf", "dl", "lazold", "laz" and "utvpi"; the
// option setup asks it whether a name exists, the engine asks it for solvers.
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
    // Registers the eight names; a name whose solver is not built into the
    // library yet holds a null factory.
    TheorySolverManager();
    // Deletes the factories in name order and clears the singleton pointer.
    ~TheorySolverManager() override;

    // A new solver of the named kind bound to `engine`, owned by the caller.
    // An unregistered name, or a name without a factory, is a fatal internal
    // error (the option setup only lets registered names through).
    TheorySolver* create_solver(const std::string& name, SmtSolver& engine);

    // Whether `name` is registered (exact, case-sensitive).
    bool has_solver(const std::string& name) const { return factories.count(name) > 0; }

private:
    std::map<std::string, TheorySolverFactory*> factories;
};

}  // namespace qorv
