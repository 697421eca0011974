/*
 * Implements exact rational arithmetic on linear expressions and the row operations of a simplex
 * pivot. Additions go through AddVariable or a merge of the two term maps, both of which drop a
 * term whose coefficient cancels to zero, so that an expression without variables has an empty
 * map. The variants that take a subject and a tableau also report each term that enters or leaves
 * the row; NewSubject, ChangeSubject and MultiplyMe report nothing and leave the indexing to their
 * caller.
 */
#include "theorysolver/eulersolver/constraint_simplex/cl_linear_expression.h"

#include <ostream>

#include "theorysolver/eulersolver/constraint_simplex/cl_errors.h"
#include "theorysolver/eulersolver/constraint_simplex/cl_tableau.h"

namespace {

// Exact arithmetic with a shortcut for integers: most coefficients of the
// tableau stay integral, and integer products and sums need no gcd.
bool IsInteger(const mpq_class& q) {
    // Reads GMP's limbs directly to avoid a call. A canonical denominator is positive, so an
    // integer has exactly one limb there, equal to 1; the test relies on canonical numbers.
    const __mpz_struct* den = mpq_denref(q.get_mpq_t());
    return den->_mp_size == 1 && den->_mp_d[0] == 1;
}

// r := a * b.
void SetProduct(mpq_class& r, const mpq_class& a, const mpq_class& b) {
    if (IsInteger(a) && IsInteger(b)) {
        mpz_mul(mpq_numref(r.get_mpq_t()), mpq_numref(a.get_mpq_t()), mpq_numref(b.get_mpq_t()));
        // r may still hold an earlier fraction, so its denominator has to be reset: after 1/2,
        // storing 3 * 4 without this would give 12/2.
        mpz_set_ui(mpq_denref(r.get_mpq_t()), 1);
    } else {
        mpq_mul(r.get_mpq_t(), a.get_mpq_t(), b.get_mpq_t());
    }
}

// acc += a * b, with `scratch` for the product.
void AddProduct(mpq_class& acc, const mpq_class& a, const mpq_class& b, mpq_class& scratch) {
    // With three integers the sum is built in the numerator and the denominator stays 1. Otherwise
    // the product goes through scratch, whose old content is lost: acc = 1/2, a = 2, b = 3 gives
    // scratch = 6 and acc = 13/2.
    if (IsInteger(acc) && IsInteger(a) && IsInteger(b)) {
        mpz_addmul(mpq_numref(acc.get_mpq_t()), mpq_numref(a.get_mpq_t()),
                   mpq_numref(b.get_mpq_t()));
    } else {
        SetProduct(scratch, a, b);
        acc += scratch;
    }
}

// acc *= x.
void Scale(mpq_class& acc, const mpq_class& x) {
    if (IsInteger(acc) && IsInteger(x))
        mpz_mul(mpq_numref(acc.get_mpq_t()), mpq_numref(acc.get_mpq_t()),
                mpq_numref(x.get_mpq_t()));
    else
        acc *= x;
}

}  // namespace

template <class T>
ClGenericLinearExpression<T>::ClGenericLinearExpression(ClVariable v, const T& coeff,
                                                        const T& constant)
    : constant(constant), value(0) {
    terms.insert_at(terms.begin(), v, coeff);
}

// The reference points into the terms or at the shared clZero, so a caller that is about to erase
// the term must copy the number first.
template <class T>
const T& ClGenericLinearExpression<T>::CoefficientFor(ClVariable v) const {
    auto it = terms.find(v);
    return it == terms.end() ? clZero : it->second;
}

template <class T>
ClGenericLinearExpression<T>& ClGenericLinearExpression<T>::setVariable(ClVariable v, const T& c) {
    terms[v] = c;
    return *this;
}

template <class T>
ClGenericLinearExpression<T>& ClGenericLinearExpression<T>::AddVariable(ClVariable v, const T& c) {
    // One search serves both cases: it yields v's term, or the place where a new one keeps the
    // order.
    auto it = terms.lower_bound(v);
    if (it != terms.end() && it->first == v) {
        it->second += c;
        // IsConstant() tests for an empty map, so a cancelled term must go: adding -2 to 2*x
        // leaves no x at all.
        if (sgn(it->second) == 0) terms.erase(it);
    } else if (sgn(c) != 0) {
        terms.insert_at(it, v, c);
    }
    return *this;
}

// The tableau has to list subject under v exactly while the row has a term for v. Only the two
// edges are therefore reported: 3 + -3 reports a removal and a new term an addition, while 3 + 2
// merely changes the coefficient.
template <class T>
ClGenericLinearExpression<T>& ClGenericLinearExpression<T>::AddVariable(ClVariable v, const T& c,
                                                                        ClVariable subject,
                                                                        ClTableau& tableau) {
    auto it = terms.lower_bound(v);
    if (it != terms.end() && it->first == v) {
        it->second += c;
        if (sgn(it->second) == 0) {
            tableau.NoteRemovedVariable(v, subject);
            terms.erase(it);
        }
    } else if (sgn(c) != 0) {
        terms.insert_at(it, v, c);
        tableau.NoteAddedVariable(v, subject);
    }
    return *this;
}

template <class T>
ClGenericLinearExpression<T>& ClGenericLinearExpression<T>::AddExpression(
    const ClGenericLinearExpression& e, const T& n) {
    if (&e == this) {  // the walk below would change the terms it visits
        ClGenericLinearExpression copy(e);
        return AddExpression(copy, n);
    }
    T product;
    AddProduct(constant, n, e.constant, product);
    for (const auto& [w, d] : e.terms) {
        SetProduct(product, n, d);
        AddVariable(w, product);
    }
    return *this;
}

template <class T>
ClGenericLinearExpression<T>& ClGenericLinearExpression<T>::AddExpression(
    const ClGenericLinearExpression& e, const T& n, ClVariable subject, ClTableau& tableau) {
    T product;
    AddProduct(constant, n, e.constant, product);
    for (const auto& [w, d] : e.terms) {
        SetProduct(product, n, d);
        AddVariable(w, product, subject, tableau);
    }
    return *this;
}

template <class T>
ClGenericLinearExpression<T>& ClGenericLinearExpression<T>::MultiplyMe(const T& factor) {
    // Without the copy, multiplying 2 + 3*x by its own constant would first turn the constant into
    // 4 and then scale x by 4 instead of 2.
    const T x = factor;  // factor may be one of our own numbers
    if (x == -1) {       // the common case of solving for a subject
        mpq_neg(constant.get_mpq_t(), constant.get_mpq_t());
        for (auto& term : terms) mpq_neg(term.second.get_mpq_t(), term.second.get_mpq_t());
        return *this;
    }
    Scale(constant, x);
    for (auto& term : terms) Scale(term.second, x);
    return *this;
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::Plus(
    const ClGenericLinearExpression& e) const {
    ClGenericLinearExpression result(*this);
    result.AddExpression(e, T(1));
    return result;
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::Minus(
    const ClGenericLinearExpression& e) const {
    ClGenericLinearExpression result(*this);
    result.AddExpression(e, T(-1));
    return result;
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::SubtractFrom(
    const ClGenericLinearExpression& e) const {
    return e.Minus(*this);
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::Times(const T& x) const {
    ClGenericLinearExpression result(*this);
    result.MultiplyMe(x);
    return result;
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::Times(
    const ClGenericLinearExpression& e) const {
    // Past this test at least one side is a plain number, and the other side is scaled by it: 2
    // times 3 + x gives 6 + 2*x.
    if (!IsConstant() && !e.IsConstant()) throw ExCLNonlinearExpression();
    if (!IsConstant()) return Times(e.constant);
    return e.Times(constant);
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::Divide(const T& x) const {
    // The test comes before the reciprocal is formed because GMP treats division by zero as a
    // fatal error.
    if (sgn(x) == 0) throw ExCLNonlinearExpression();
    return Times(T(1 / x));
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::Divide(
    const ClGenericLinearExpression& e) const {
    if (!e.IsConstant()) throw ExCLNonlinearExpression();
    return Divide(e.constant);
}

template <class T>
ClGenericLinearExpression<T> ClGenericLinearExpression<T>::DivFrom(
    const ClGenericLinearExpression& e) const {
    if (!IsConstant() || sgn(constant) == 0) throw ExCLNonlinearExpression();
    return e.Divide(constant);
}

template <class T>
ClGenericLinearExpression<T>* ClGenericLinearExpression<T>::P_plus(
    const ClGenericLinearExpression& e) const {
    return new ClGenericLinearExpression(Plus(e));
}

template <class T>
ClGenericLinearExpression<T>* ClGenericLinearExpression<T>::P_minus(
    const ClGenericLinearExpression& e) const {
    return new ClGenericLinearExpression(Minus(e));
}

template <class T>
ClGenericLinearExpression<T>* ClGenericLinearExpression<T>::P_times(const T& x) const {
    return new ClGenericLinearExpression(Times(x));
}

template <class T>
ClGenericLinearExpression<T>* ClGenericLinearExpression<T>::P_divide(const T& x) const {
    return new ClGenericLinearExpression(Divide(x));
}

// An expression with terms but no pivotable one yields clvNil, which AddWithArtificialVariable
// takes as infeasible; it handles the constant case itself before calling.
template <class T>
ClVariable ClGenericLinearExpression<T>::AnyPivotableVariable() const {
    if (IsConstant())
        throw ExCLInternalError(
            "(ExCLInternalError) No pivotable variables in Constant expression");
    for (const auto& term : terms)
        if (term.first->IsPivotable()) return term.first;
    return clvNil;
}

// Solves 0 = c * subject + rest as subject = -(1/c) * rest. For 0 = 6 + 2*x - 3*y and subject x
// the reciprocal is 1/2 and the expression becomes -3 + 3/2*y. The coefficient must be nonzero,
// and its reciprocal is taken before the erase destroys it.
template <class T>
T ClGenericLinearExpression<T>::NewSubject(ClVariable subject) {
    auto it = terms.find(subject);
    T reciprocal = 1 / it->second;
    terms.erase(it);
    MultiplyMe(-reciprocal);
    return reciprocal;
}

template <class T>
void ClGenericLinearExpression<T>::ChangeSubject(ClVariable old_subject, ClVariable new_subject) {
    T reciprocal = NewSubject(new_subject);
    // In 0 = this - old_subject the old subject has coefficient -1, and -1 * -(1/c) is the
    // reciprocal itself: x = 6 + 2*y becomes y = -3 + 1/2*x.
    terms[old_subject] = reciprocal;
}

// Adds outvar's coefficient times e to what is left of the row. With x = 1 - y + z, the row 5 +
// 2*x + 2*y becomes 7 + 2*z: y cancels and is reported as removed, z is reported as added. e must
// not mention outvar, or the variable would come back.
template <class T>
void ClGenericLinearExpression<T>::SubstituteOut(ClVariable outvar,
                                                 const ClGenericLinearExpression& e,
                                                 ClVariable subject, ClTableau& tableau) {
    auto out = terms.find(outvar);
    T multiplier;
    // The swap takes the coefficient without copying it; it has to be saved before the term is
    // erased.
    multiplier.swap(out->second);
    terms.erase(out);
    T product;
    AddProduct(constant, multiplier, e.constant, product);
    using Term = typename ClVarToNumberMap::value_type;
    terms.Merge(
        e.terms,
        [&](Term& term, const Term& d) {  // present: add, and drop a cancelled term
            AddProduct(term.second, multiplier, d.second, product);
            if (sgn(term.second) != 0) return true;
            tableau.NoteRemovedVariable(term.first, subject);
            return false;
        },
        [&](T& fresh, const Term& d) { SetProduct(fresh, multiplier, d.second); },
        [&](ClVariable w) { tableau.NoteAddedVariable(w, subject); });
}

template <class T>
const T& ClGenericLinearExpression<T>::Evaluate() const {
    // The result lives in the mutable cache, so the returned reference changes with the next call,
    // and one expression must not be evaluated from two threads at once even though the method is
    // const.
    value = constant;
    for (const auto& [v, c] : terms) value += c * v->Value();
    return value;
}

template <class T>
std::ostream& ClGenericLinearExpression<T>::PrintOn(std::ostream& out) const {
    bool first = true;
    // Testing for empty terms makes the zero expression print as "0" instead of nothing.
    if (sgn(constant) != 0 || terms.empty()) {
        out << constant;
        first = false;
    }
    for (const auto& [v, c] : terms) {
        if (!first) out << " + ";
        first = false;
        out << c << "*" << v;
    }
    return out;
}

// Matches the extern template declaration in the header, and stands last so that every member
// definition above is instantiated.
template class ClGenericLinearExpression<mpq_class>;
