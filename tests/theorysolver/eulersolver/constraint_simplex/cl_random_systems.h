// Random inequality systems for the constraint-simplex oracle tests: a pool
// of constraints over a few variables, many tight at one point (degenerate),
// many redundant (scaled copies, positive combinations), some opposed.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "theorysolver/eulersolver/constraint_simplex/cl_simplex_solver.h"

namespace cl_test {

struct RandomSystem {
    RandomSystem(uint64_t seed, int num_vars, int num_constraints, int max_terms = 0);
    ~RandomSystem();
    RandomSystem(const RandomSystem&) = delete;
    RandomSystem& operator=(const RandomSystem&) = delete;

    // The SMT-LIB 2 declarations and (assert ...) of the given constraints.
    std::string Smt2(const std::vector<const ClConstraint*>& held) const;

    std::mt19937_64 rng;
    std::vector<ClVariable> vars;
    std::vector<std::unique_ptr<ClLinearInequality>> constraints;
};

}  // namespace cl_test
