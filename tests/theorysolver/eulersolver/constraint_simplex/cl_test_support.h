// Shared checks of the constraint-simplex tests: a tableau checker (the
// invariants of the row form and the external sets, no negative restricted
// row, nothing of phase one left), a model check of the held constraints, and
// an exact infeasibility test by Fourier-Motzkin elimination over rationals.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "theorysolver/eulersolver/constraint_simplex/cl_simplex_solver.h"

namespace cl_test {

// The printed form of anything with an operator<<.
template <class T>
std::string Str(const T& x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

// constant + sum c * v, built by the cancelling addition.
ClLinearExpression Make(const mpq_class& constant,
                        std::initializer_list<std::pair<ClVariable, mpq_class>> terms);

// Every invariant that must hold between two solver operations. Answers an
// empty string, or what is wrong.
std::string CheckTableau(const ClSimplexSolver& solver);

// Writes the solution into the variables and answers the held constraints
// that it violates (printed), or an empty string.
std::string CheckModel(ClSimplexSolver& solver);

// sum coeffs[j] * x_j + constant >= 0 over rationals.
struct DenseInequality {
    std::vector<mpq_class> coeffs;
    mpq_class constant;
};

// True when the conjunction has no rational solution (at most 64 inequalities).
bool FourierMotzkinInfeasible(const std::vector<DenseInequality>& system);

// The inequality a constraint holds, over the given variables (which must
// cover its terms).
DenseInequality Dense(const ClConstraint& cn, const std::vector<ClVariable>& vars);

// Owns client variables and constraints and deletes them at the end.
class Pool {
public:
    ~Pool();
    ClVariable Var(const std::string& name, const mpq_class& value = 0);
    ClLinearInequality* Own(ClLinearInequality* cn);

private:
    std::vector<ClVariable> vars;
    std::vector<ClLinearInequality*> constraints;
};

}  // namespace cl_test
