// The atoms the graph-based arithmetic solvers (DlSolverInterface and
// UtvpiSolverInterface) take, and the constraint kind of a linear form's
// relation; shared by both front ends.
#pragma once

#include "core/term.h"
#include "engine/linear_term_mapper.h"

namespace qorv {

class SmtSolver;

// A comparison of two numeric terms, neither a bit-vector, that is no
// equality with an uninterpreted application on a side.
bool graph_solver_can_handle(const Term* t);

// Whether a graph solver reads atom t: told as an atom, one it can handle;
// told as an interface equality, any numeric comparison. An equality the
// engine splits into two bounds is left to the bounds.
bool graph_solver_reads(const SmtSolver& engine, const Term* t, bool from_interface);

// Whether the engine marked atom t as a split equality or one of its halves.
bool split_equality_mark(const SmtSolver& engine, const Term* t);

// Whether a linear-arithmetic solver ("la", "laz", "lazold") runs in the
// engine beside the graph solver: it decides the atoms a graph cannot read.
bool linear_solver_present(const SmtSolver& engine);

// Whether every variable of the mapper's constraint `id` is an integer term
// (its constant may be a fraction: x + x < -5 reads -5/2 <= x).
bool integer_variables_only(LinearTermMapper& mapper, int id);

// The DlConstraintKind of a LinearTerm relation; -1 for an unknown one.
int dl_constraint_kind(LinearTerm::op relation);

// Logs at level 1 why a complete check of the graph solver `name` cannot
// decide: it was handed literals that it does not read and that no other
// solver decides.
void log_unreadable_literals(const char* name);

}  // namespace qorv
