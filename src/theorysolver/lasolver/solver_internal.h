// Helpers shared by the source files of lasolver::Solver.
#pragma once

#include <string>

namespace qorv::lasolver::detail {

// An impossible internal state: prints the reason on standard error and
// aborts the process.
[[noreturn]] void internal_error(const std::string& what);

}  // namespace qorv::lasolver::detail
