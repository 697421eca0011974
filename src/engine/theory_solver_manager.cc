/*
 * Registers one factory per theory-solver name and builds solvers through that table. The
 * constructor fixes the set of names; creating a solver and swapping a factory both look the name
 * up first, so neither can add one. The table owns whichever factories it holds when it is
 * destroyed.
 */
#include "engine/theory_solver_manager.h"

#include "core/error_manager.h"
#include "theorysolver/bvsolver/basic/bv_solver_interface.h"
#include "theorysolver/bvsolver/direct/bv_solver_interface.h"
#include "theorysolver/dlsolver/dl_solver_interface.h"
#include "theorysolver/eqsolver/eq_solver_interface.h"
#include "theorysolver/lasolver/la_solver_interface.h"
#include "theorysolver/lasolver/laz_solver_interface.h"
#include "theorysolver/utvpisolver/utvpi_solver_interface.h"

namespace qorv {

TheorySolverFactory::~TheorySolverFactory() = default;

TheorySolverManager::TheorySolverManager() : Singleton<TheorySolverManager>(this) {
    // Each solver's factory replaces its null entry once the solver exists.
    factories["bv"] = new bv::zsolver::BVSolverFactory();
    factories["bvb"] = new bv::basic::BVSolverFactory();
    factories["la"] = new LaSolverFactory;
    factories["euf"] = new EqSolverFactory;
    factories["dl"] = new DlSolverFactory;
    factories["lazold"] = new LaZSolverFactory;
    factories["laz"] = new LaZSolver2Factory;
    factories["utvpi"] = new UtvpiSolverFactory;
}

TheorySolverManager::~TheorySolverManager() {
    // Deleting a null entry does nothing. A factory swapped out by replace_factory is no longer in
    // the table, so it is not deleted here.
    for (auto& entry : factories) delete entry.second;
    factories.clear();
}

TheorySolver* TheorySolverManager::create_solver(const std::string& name, SmtSolver& engine) {
    // Indexing with [] would insert a null entry for an unknown name, and has_solver would then
    // report it as registered.
    auto it = factories.find(name);
    if (it == factories.end())
        post_error(AGENT_INTERNAL, "internal error: unknown theory solver `" + name + "'");
    if (!it->second)
        post_error(AGENT_INTERNAL,
                   "internal error: theory solver `" + name + "' is not available in this build");
    return (*it->second)(engine);
}

TheorySolverFactory* TheorySolverManager::replace_factory(const std::string& name,
                                                          TheorySolverFactory* factory) {
    auto it = factories.find(name);
    if (it == factories.end())
        post_error(AGENT_INTERNAL, "internal error: unknown theory solver `" + name + "'");
    TheorySolverFactory* old = it->second;
    // A null factory is accepted: the name stays registered, but create_solver then reports it as
    // not available.
    it->second = factory;
    return old;
}

TheorySolverManager& the_theory_solver_manager() {
    static TheorySolverManager registry;
    return registry;
}

namespace {
// Built at load time at the latest, so the singleton pointer is set before
// any option string is parsed.
[[maybe_unused]] TheorySolverManager& load_time_registry = the_theory_solver_manager();
}  // namespace

}  // namespace qorv
