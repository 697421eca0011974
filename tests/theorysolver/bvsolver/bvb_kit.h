// The scripted engine over the basic bit-vector solver "bvb".
#pragma once

#include "theorysolver/bvsolver/basic/bv_solver_interface.h"
#include "theorysolver/bvsolver/scripted_bv_kit.h"

namespace qorv::test::bvb {

struct BvbKit : ScriptedBvKit<qorv::bv::basic::BVSolverInterface> {
    qorv::bv::basic::BVSolver& inner() { return ts->get_inner(); }
};

}  // namespace qorv::test::bvb
