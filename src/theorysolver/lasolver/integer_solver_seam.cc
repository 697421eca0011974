// The integer solver of "laz" and "lazold": "lazold" gets the integer
// solver over the constraint simplex, "laz" the one over the arithmetic
// simplex, which reads the relaxation's mapper.
#include "theorysolver/lasolver/integer_solver_seam.h"

#include "theorysolver/eulersolver/euler_solver_interface.h"

namespace qorv {

std::unique_ptr<TheorySolver> make_integer_solver(SmtSolver& engine, IntegerSolverKind kind,
                                                  LinearTermMapper* shared_mapper) {
    if (kind == IntegerSolverKind::CONSTRAINT_SIMPLEX) {
        // "lazold" has no search of its own to fall back on: an undecided
        // integer answer leaves the problem undecided.
        auto cw = std::make_unique<EulerSolverInterface>(engine, Euler_Class::IH_CW, nullptr);
        cw->set_incomplete_when_undecided(true);
        return cw;
    }
    return std::make_unique<EulerSolverInterface>(engine, Euler_Class::IH_LA, shared_mapper);
}

}  // namespace qorv
