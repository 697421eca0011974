/*
 * Supplies the readable message of each exception through an override of description(), so a
 * handler that catches a base class by reference still gets the text of the type thrown. The
 * overrides built on TextOr prefer the throw site's text and fall back to a fixed one; the others
 * return a fixed text and ignore the stored one, which stays readable through Text().
 */
#include "theorysolver/eulersolver/constraint_simplex/cl_errors.h"

std::string ExCLError::description() const { return "(ExCLError) An error has occured in CL"; }

std::string ExCLEditMisuse::description() const {
    return TextOr("(ExCLEditMisuse) Edit protocol usage violation");
}

std::string ExCLRequiredFailure::description() const {
    return "(ExCLRequiredFailure) A required constraint cannot be satisfied";
}

// The text does not name the constraints to blame; a handler reads them from explanation().
std::string ExCLRequiredFailureWithExplanation::description() const {
    return "(ExCLRequiredFailureWithExplanation) A required constraint cannot be satisfied";
}

std::string ExCLTooDifficult::description() const {
    return "(ExCLTooDifficult) The constraints are too difficult to solve";
}

std::string ExCLTooDifficultSpecial::description() const {
    return TextOr("(ExCLTooDifficultSpecial) Solver requirements are not satisfied");
}

std::string ExCLStrictInequalityNotAllowed::description() const {
    return "(ExCLStrictInequalityNotAllowed) The strict inequality is not permitted by the solver";
}

std::string ExCLReadOnlyNotAllowed::description() const {
    return "(ExCLReadOnlyNotAllowed) The read-only annotation is not permitted by the solver";
}

std::string ExCLConstraintNotFound::description() const {
    return "(ExCLConstraintNotFound) Tried to remove a constraint that was never added";
}

std::string ExCLInternalError::description() const {
    return TextOr("(ExCLInternalError) An internal error has occurred");
}

std::string ExCLNonlinearExpression::description() const {
    return "(ExCLNonlinearExpression) The resulting expression would be nonlinear";
}
