/*
 * Creates and frees the one inner solver, which has a backtrack point from construction on.
 */
#include "theorysolver/bvsolver/basic/bv_solver_interface.h"

namespace qorv::bv::basic {

BVSolverInterface::BVSolverInterface(SmtSolver& s) : inner(new BVSolver(s)) {
    push_backtrack_point();
}

BVSolverInterface::~BVSolverInterface() { delete inner; }

}  // namespace qorv::bv::basic
