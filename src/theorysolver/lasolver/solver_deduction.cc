// Theory propagation (deduction levels above 0), the disequality test and
// implied equalities of lasolver::Solver. Not built yet: at deduction level 0
// and without pushed disequalities none of these is reached; reaching one is
// an internal error rather than a silently incomplete answer.
#include "theorysolver/lasolver/solver.h"
#include "theorysolver/lasolver/solver_internal.h"

namespace qorv::lasolver {

namespace {

[[noreturn]] void not_built(const char* what) {
    detail::internal_error(std::string(what) + " is not available in this build");
}

}  // namespace

void Solver::try_trivial_implications(int, const RangeConstraint&, bool) {
    not_built("bound propagation (deduction level above 0)");
}

bool Solver::try_range_implications(int) { not_built("bound propagation (deduction level above 0)"); }

bool Solver::do_check_disequalities() { not_built("the disequality check"); }

bool Solver::check_fixed_eq(int, const DNumber&) { not_built("implied equalities"); }

bool Solver::check_eq_row(int) { not_built("implied equalities"); }

bool Solver::check_eq_offset_rows() { not_built("implied equalities"); }

}  // namespace qorv::lasolver
