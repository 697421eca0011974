// ClGenericLinearExpression<T>: constant + sum of coefficient * variable, the
// expression of every constraint, the row type of the tableau and the working
// type of the simplex. Terms are kept in handle order; every operation visits
// them in that order. Only T = mpq_class is instantiated (cl_linear_expression.cc).
//
// Besides plain arithmetic it offers the pivoting steps (NewSubject,
// ChangeSubject, SubstituteOut) and "noting" variants of addition that keep the
// tableau's column index and external-variable sets in step while a row
// changes.
#pragma once

#include <gmpxx.h>

#include <iosfwd>

#include "theorysolver/eulersolver/constraint_simplex/cl_term_map.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_variable.h"

class ClTableau;

template <class T>
class ClGenericLinearExpression {
public:
    typedef ClTermMap<T> ClVarToNumberMap;

    ClGenericLinearExpression(const T& constant = T(0)) : constant(constant), value(0) {}
    // constant + coeff * v; the term is stored even when coeff is zero.
    ClGenericLinearExpression(ClVariable v, const T& coeff = T(1), const T& constant = T(0));
    // Same constant and terms; the cached value starts at 0.
    ClGenericLinearExpression(const ClGenericLinearExpression& other)
        : constant(other.constant), value(0), terms(other.terms) {}
    // Assigns constant, cached value and terms.
    ClGenericLinearExpression& operator=(const ClGenericLinearExpression&) = default;
    virtual ~ClGenericLinearExpression() = default;

    const T& Constant() const { return constant; }
    void Set_constant(const T& c) { constant = c; }
    void IncrementConstant(const T& c) { constant += c; }
    const ClVarToNumberMap& Terms() const { return terms; }
    ClVarToNumberMap& Terms() { return terms; }
    bool IsConstant() const { return terms.empty(); }
    // v's coefficient, or clZero when v has no term.
    const T& CoefficientFor(ClVariable v) const;
    // v's coefficient := c; creates the term even for c = 0.
    ClGenericLinearExpression& setVariable(ClVariable v, const T& c);

    // Adds c * v; a coefficient that sums to zero removes its term, and zero
    // for an absent variable adds nothing.
    ClGenericLinearExpression& AddVariable(ClVariable v, const T& c);
    // The same inside the row of `subject`: a term that vanishes or appears is
    // reported to the tableau's column of v and external sets.
    ClGenericLinearExpression& AddVariable(ClVariable v, const T& c, ClVariable subject,
                                           ClTableau& tableau);
    // this += n * e.
    ClGenericLinearExpression& AddExpression(const ClGenericLinearExpression& e, const T& n = T(1));
    ClGenericLinearExpression& AddExpression(const ClGenericLinearExpression& e, const T& n,
                                             ClVariable subject, ClTableau& tableau);
    // Constant and every coefficient times x (x = 0 keeps the terms, all zero).
    ClGenericLinearExpression& MultiplyMe(const T& x);

    ClGenericLinearExpression Plus(const ClGenericLinearExpression& e) const;
    ClGenericLinearExpression Minus(const ClGenericLinearExpression& e) const;
    // e - this.
    ClGenericLinearExpression SubtractFrom(const ClGenericLinearExpression& e) const;
    ClGenericLinearExpression Times(const T& x) const;
    // Throws ExCLNonlinearExpression when both sides have terms.
    ClGenericLinearExpression Times(const ClGenericLinearExpression& e) const;
    // Throws ExCLNonlinearExpression for x = 0.
    ClGenericLinearExpression Divide(const T& x) const;
    // Throws ExCLNonlinearExpression when e has terms or is zero.
    ClGenericLinearExpression Divide(const ClGenericLinearExpression& e) const;
    // e / this; throws ExCLNonlinearExpression when this has terms or is zero.
    ClGenericLinearExpression DivFrom(const ClGenericLinearExpression& e) const;
    // The same as new heap expressions owned by the caller.
    ClGenericLinearExpression* P_plus(const ClGenericLinearExpression& e) const;
    ClGenericLinearExpression* P_minus(const ClGenericLinearExpression& e) const;
    ClGenericLinearExpression* P_times(const T& x) const;
    ClGenericLinearExpression* P_divide(const T& x) const;

    // The first pivotable variable, or clvNil. Throws ExCLInternalError on an
    // expression without terms.
    ClVariable AnyPivotableVariable() const;
    // For 0 = this, rewrites this as the expression equal to `subject` (which
    // must have a term); answers the reciprocal of its former coefficient.
    // The tableau is not told.
    T NewSubject(ClVariable subject);
    // For the row old_subject = this in which new_subject occurs: afterwards
    // the row reads new_subject = this.
    void ChangeSubject(ClVariable old_subject, ClVariable new_subject);
    // Replaces outvar (which must have a term) by e in the row of `subject`.
    // outvar's column is left to the caller; every other variable that enters
    // or leaves the row is reported to the tableau.
    void SubstituteOut(ClVariable outvar, const ClGenericLinearExpression& e, ClVariable subject,
                       ClTableau& tableau);
    // constant + sum of coefficient * Value(), cached in `value`.
    const T& Evaluate() const;
    // "5 + 2*[x:0] + 3*[y:0]"; a zero constant is left out when there are terms.
    virtual std::ostream& PrintOn(std::ostream& out) const;

private:
    T constant;
    mutable T value;
    ClVarToNumberMap terms;
};

typedef ClGenericLinearExpression<mpq_class> ClLinearExpression;

template <class T>
std::ostream& operator<<(std::ostream& out, const ClGenericLinearExpression<T>& e) {
    return e.PrintOn(out);
}

// An owning holder of one heap object (released at destruction unless given
// up with release()).
template <class T>
class cl_auto_ptr {
public:
    explicit cl_auto_ptr(T* p = nullptr) : held(p) {}
    ~cl_auto_ptr() { delete held; }
    cl_auto_ptr(const cl_auto_ptr&) = delete;
    cl_auto_ptr& operator=(const cl_auto_ptr&) = delete;

    T* get() const { return held; }
    T& operator*() const { return *held; }
    T* operator->() const { return held; }
    T* release() {
        T* p = held;
        held = nullptr;
        return p;
    }
    void reset(T* p = nullptr) {
        if (p != held) delete held;
        held = p;
    }

private:
    T* held;
};

extern template class ClGenericLinearExpression<mpq_class>;
