// The one place where the integer interfaces "laz" and "lazold" get their
// integer solver. The integer solver is driven only through the TheorySolver
// slots: tell_atoms, tell_interface_equalities, push_backtrack_point,
// goto_backtrack_point, push_constraints (the count pushed since its last
// backtrack point), check (false only for an unsatisfiable result; an
// undecided one counts as consistent for "laz" and throws
// ExceptionIncomplete for "lazold"), get_conflict_set, get_model_value
// (null when it has no value) and is_fully_incremental.
#pragma once

#include <memory>

#include "engine/theory_solver.h"

namespace qorv {

class LinearTermMapper;
class SmtSolver;

enum class IntegerSolverKind {
    // The constraint-simplex integer solver with a mapper of its own
    // ("lazold").
    CONSTRAINT_SIMPLEX = 1,
    // The simplex relaxation with Fourier-Motzkin elimination, sharing the
    // relaxation's mapper ("laz").
    SIMPLEX_FME = 2,
};

// A new integer solver of the kind on the engine; `shared_mapper` is null
// for a solver that keeps its own mapper.
std::unique_ptr<TheorySolver> make_integer_solver(SmtSolver& engine, IntegerSolverKind kind,
                                                  LinearTermMapper* shared_mapper);

}  // namespace qorv
