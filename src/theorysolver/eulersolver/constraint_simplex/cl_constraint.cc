/*
 * Turns a relation between a variable and an expression, or between two expressions, into one
 * expression whose sign tells whether the relation holds. The constructors copy one side into the
 * base class and fold the other side in; the solver reads the result through Expression(), while
 * FIsSatisfied checks it against the variables' current values. Serial numbers taken at
 * construction order the solver's containers, and the printing functions build on PrintOn.
 */
#include "theorysolver/eulersolver/constraint_simplex/cl_constraint.h"

#include <atomic>
#include <ostream>

#include "theorysolver/eulersolver/constraint_simplex/cl_errors.h"

namespace {
// Relaxed ordering is enough because only distinct, growing numbers are needed; no other memory is
// published through the counter.
std::atomic<uint64_t> constraints_created{0};
}  // namespace

bool ClConstraintOrder::operator()(const ClConstraint* a, const ClConstraint* b) const {
    return a->Serial() < b->Serial();
}

ClConstraint::ClConstraint()
    : serial(constraints_created.fetch_add(1, std::memory_order_relaxed) + 1) {}

std::ostream& ClConstraint::PrintOn(std::ostream& out) const {
    return out << "ta{" << add_count << "} RO" << read_only_vars << " (" << Expression();
}

ClLinearInequality::ClLinearInequality(ClVariable v, ClCnRelation op, const ClLinearExpression& e)
    : ClLinearConstraint(e) {
    switch (op) {
        case CN_LESS_EQUAL:
            expression.AddVariable(v, -1);
            break;
        case CN_GREATER:
            strict = true;
            [[fallthrough]];
        case CN_GREATER_EQUAL:
            // Negating must come before v is added, or v would be negated as well: for v >= 5 the
            // copy goes from 5 to -5 and then to -5 + v.
            expression.MultiplyMe(-1);
            expression.AddVariable(v, 1);
            break;
        default:
            throw ExCLEditMisuse("Cannot use that operator for ClLinearInequality objects");
    }
}

ClLinearInequality::ClLinearInequality(const ClLinearExpression& e1, ClCnRelation op,
                                       const ClLinearExpression& e2)
    : ClLinearConstraint(e2) {
    switch (op) {
        case CN_GREATER:
            strict = true;
            [[fallthrough]];
        case CN_GREATER_EQUAL:
            expression.MultiplyMe(-1);
            expression.AddExpression(e1, 1);
            break;
        case CN_LESS:
            strict = true;
            [[fallthrough]];
        case CN_LESS_EQUAL:
            // For x + 1 <= 4 this leaves 4 - (x + 1) = 3 - x.
            expression.AddExpression(e1, -1);
            break;
        default:
            break;
    }
}

bool ClLinearInequality::FIsSatisfied() const {
    int sign = sgn(expression.Evaluate());
    return strict ? sign > 0 : sign >= 0;
}

std::ostream& ClLinearInequality::PrintOn(std::ostream& out) const {
    ClConstraint::PrintOn(out);
    return out << " >= 0)";
}

std::ostream& operator<<(std::ostream& out, const ClConstraint& cn) { return cn.PrintOn(out); }

std::ostream& PrintTo(std::ostream& out, const ClConstraintToVarSetMap& map) {
    for (const auto& [cn, vars] : map) {
        out << "CN: " << static_cast<const void*>(cn);
        cn->PrintOn(out);
        out << ":: " << vars << "\n";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const ClConstraintToVarSetMap& map) {
    return PrintTo(out, map);
}
