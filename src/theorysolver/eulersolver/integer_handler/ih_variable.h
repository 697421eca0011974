// The variables and monomes of the integer solver: a variable of one of four
// kinds (problem variables, auxiliary variables of the Euler reduction,
// tracking tags of constraints, slack variables of the exact simplex) with a
// current value, and a rational coefficient times a variable. Everything the
// integer solver derives is built from these (see ih_polynome.h).
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <ostream>

// Kinds of variables; bit 0 set means integer-valued.
enum IhVarType {
    IH_VAR_STANDARD = 3,   // "x": a problem variable (the mapper's variable id)
    IH_VAR_AUXILIARY = 5,  // "a": made by a non-unit Euler step
    IH_VAR_TRACKING = 24,  // "z": stands for one constraint (its id); bookkeeping
    IH_VAR_SLACK = 40,     // "s": slack of one row of the exact simplex
};

// A constraint reads polynome `rel` 0.
enum IhRelation { IH_REL_EQ = 0, IH_REL_LEQ = 1, IH_REL_GEQ = 2 };

inline bool ih_is_integer(IhVarType t) { return (t & 1) != 0; }

class IhVariable {
public:
    IhVariable(unsigned id, IhVarType type) : id(id), type(type) {}

    // The kind's letter and the id: x12, a3, z7, s4. A variable of no known
    // kind is a fatal internal error (exit status 1).
    std::ostream& print(std::ostream& out) const;
    bool is_integer() const { return ih_is_integer(type); }

    mpq_class value;  // current value; 0 at construction
    uint32_t id;      // index within its kind, from 1
    IhVarType type;
};

// coeff x var; `product` is coeff x value as of the last evaluation.
class IhMonome {
public:
    IhMonome(const mpq_class& coeff, IhVariable* var) : var(var), coeff(coeff) {}

    // The coefficient in GMP's text, "*", the variable: 3*x12, -1/2*z7.
    std::ostream& print(std::ostream& out) const;

    IhVariable* var;  // not owned
    mpq_class coeff;
    mpq_class product;
};

inline std::ostream& operator<<(std::ostream& out, const IhVariable& v) { return v.print(out); }
inline std::ostream& operator<<(std::ostream& out, const IhMonome& m) { return m.print(out); }
