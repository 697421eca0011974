// Constraints of the constraint simplex. Every constraint is a required linear
// inequality, an expression kept >= 0 (> 0 when strict, which the solver
// refuses). The client creates and deletes them; a solver holds pointers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>

#include "theorysolver/eulersolver/constraint_simplex/cl_constraint_order.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_linear_expression.h"

class ClSimplexSolver;

// Relation codes of the ClLinearInequality constructors.
enum ClCnRelation {
    CN_LESS_EQUAL = 2,
    CN_LESS = 3,
    CN_GREATER_EQUAL = -2,
    CN_GREATER = -3,
};

class ClConstraint {
public:
    ClConstraint();
    ClConstraint(const ClConstraint&) = delete;
    ClConstraint& operator=(const ClConstraint&) = delete;
    virtual ~ClConstraint() = default;

    virtual ClLinearExpression Expression() const { return ClLinearExpression(0); }
    virtual bool IsInequality() const { return false; }
    virtual bool IsStrictInequality() const { return false; }
    // "ta{<add_count>} RO<read-only set> (<expression>"; subclasses close it.
    virtual std::ostream& PrintOn(std::ostream& out) const = 0;
    virtual bool FIsSatisfied() const { return false; }
    virtual bool FIsInSolver() const { return add_count != 0; }

    const ClVarSet& ReadOnlyVars() const { return read_only_vars; }
    int AddCount() const { return add_count; }
    // Position in the process-wide creation order (from 1): the order of the
    // solver's maps and sets of constraints.
    uint64_t Serial() const { return serial; }

    // A tag of the creator; the solver never reads or sets it.
    int id = 0;

protected:
    // Marked read-only; nothing adds to it, and the solver refuses a constraint
    // whose set is not empty.
    ClVarSet read_only_vars;

private:
    friend class ClSimplexSolver;
    // +1 per successful addition to a solver, -1 per removal.
    int add_count = 0;
    const uint64_t serial;
};

class ClLinearConstraint : public ClConstraint {
public:
    explicit ClLinearConstraint(const ClLinearExpression& expression) : expression(expression) {}
    ClLinearExpression Expression() const override { return expression; }
    // Assigns constant, cached value and terms.
    virtual void setExpression(const ClLinearExpression& e) { expression = e; }

protected:
    ClLinearExpression expression;
};

// expression >= 0, or > 0 when strict.
class ClLinearInequality : public ClLinearConstraint {
public:
    // v <= e gives e - v >= 0; v >= e and v > e give v - e. Any other code
    // (CN_LESS included) throws ExCLEditMisuse.
    ClLinearInequality(ClVariable v, ClCnRelation op, const ClLinearExpression& e);
    // e1 >= e2 and e1 > e2 give e1 - e2; e1 <= e2 and e1 < e2 give e2 - e1;
    // any other code keeps e2 (e2 >= 0).
    ClLinearInequality(const ClLinearExpression& e1, ClCnRelation op, const ClLinearExpression& e2);

    bool IsInequality() const override { return true; }
    bool IsStrictInequality() const override { return strict; }
    // Evaluates the expression with the variables' current values.
    bool FIsSatisfied() const override;
    std::ostream& PrintOn(std::ostream& out) const override;

private:
    bool strict = false;
};

std::ostream& operator<<(std::ostream& out, const ClConstraint& cn);

typedef std::map<const ClConstraint*, ClVarSet, ClConstraintOrder> ClConstraintToVarSetMap;
// Per entry "CN: <address><constraint>:: <set>" and a line end.
std::ostream& PrintTo(std::ostream& out, const ClConstraintToVarSetMap& map);
std::ostream& operator<<(std::ostream& out, const ClConstraintToVarSetMap& map);
