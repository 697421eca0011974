// IhPolynome: sum of coeff x variable plus a constant, over exact rationals,
// with the arithmetic steps of the integer solver: normalisation to integral
// coefficients with gcd 1, rounding of constants, the Euler step of equality
// elimination (division by the smallest coefficient with a fresh auxiliary
// variable), substitution, Fourier-Motzkin combination and evaluation.
//
// Monomes are kept per variable kind (standard, auxiliary, slack, tracking:
// the iteration order), each kind in insertion order. Tracking monomes are
// bookkeeping: their coefficient in a derived polynome is the multiple of
// the constraint they stand for that went into it; they are never rounded,
// never enter a gcd and are never chosen for elimination.
//
// Euler state: `rest` is the equation still to be reduced (the polynome
// itself at first, then an owned remainder), `subst` the substitution of the
// last step (handed to the caller), `euler_done` set once a unit step ended
// the reduction. The polynome's own monomes never change by Euler steps.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "theorysolver/eulersolver/integer_handler/ih_monome_list.h"
#include "theorysolver/eulersolver/integer_handler/ih_variable.h"

class IhPolynome {
public:
    // Kind slots, in iteration order.
    enum Kind { KIND_STANDARD = 0, KIND_AUXILIARY = 1, KIND_SLACK = 2, KIND_TRACKING = 3, KINDS = 4 };
    static Kind kind_of(IhVarType t);

    IhPolynome();
    ~IhPolynome();
    IhPolynome(const IhPolynome&) = delete;
    IhPolynome& operator=(const IhPolynome&) = delete;

    // ---- monomes ----------------------------------------------------------

    // Iteration over all monomes: standard, auxiliary, slack, tracking, each
    // in insertion order. A monome may be changed in place, not removed.
    void it_init();
    void it_next();
    IhMonome* it_this();  // null once past the end

    // Calls f(IhMonome&) over all monomes in iteration order (same rule).
    template <class F>
    void for_each(F&& f) {
        for (auto& list : monomes) list.for_each(f);
    }
    template <class F>
    void for_each(F&& f) const {
        for (const auto& list : monomes) list.for_each(f);
    }
    // The same over the standard and auxiliary (integer-variable) monomes.
    template <class F>
    void for_each_integer(F&& f) const {
        monomes[KIND_STANDARD].for_each(f);
        monomes[KIND_AUXILIARY].for_each(f);
    }
    // The same over the tracking monomes.
    template <class F>
    void for_each_tracking(F&& f) const {
        monomes[KIND_TRACKING].for_each(f);
    }

    // v's monome, or null when v is absent.
    IhMonome* find(const IhVariable* v) { return monomes[kind_of(v->type)].find(v->id); }
    const IhMonome* find(const IhVariable* v) const { return monomes[kind_of(v->type)].find(v->id); }
    bool contains(const IhVariable* v) const { return find(v) != nullptr; }
    // v's coefficient; v must be present.
    mpq_class& get_coefficient(IhVariable* v) { return find(v)->coeff; }

    // Adds m's coefficient for m's variable: a sum of 0 removes the monome;
    // an absent variable is appended with m's coefficient (even 0).
    void add_monome(const IhMonome& m) { add_monome(m.coeff, m.var); }
    void add_monome(const mpq_class& coeff, IhVariable* var);
    // Deletes v's monome; v must be present.
    void remove_monome(IhVariable& v);
    // this := this + p.
    void add_polynome(const IhPolynome* p);
    // this := this + q x p (q x each coefficient added with add_monome).
    void add_multiple(const mpq_class& q, const IhPolynome* p);
    // Every coefficient and the constant times q; zero results stay.
    void multiply_this(const mpq_class& q);
    // A new polynome q x this (for q = 0 every monome stays, coefficient 0).
    IhPolynome* multiply(const mpq_class& q) const;
    void negate_this();
    // A copy of the monomes (order and coefficients, zeros included) and the
    // constant, in the initial Euler state.
    IhPolynome* dup() const;

    // Monome counts per kind; integer_count is standard plus auxiliary.
    int count(Kind k) const { return (int)monomes[k].size(); }
    int integer_count() const { return count(KIND_STANDARD) + count(KIND_AUXILIARY); }

    // ---- integer steps -------------------------------------------------------

    // Scales by the lcm of the denominators of the standard coefficients and
    // the constant, then divides by the gcd g of the integer-variable
    // numerators; true when g > 1. Needs a nonzero integer-variable monome
    // (without one nothing is divided and the answer is false).
    bool normalize();
    // A non-integral constant becomes its floor (down) or ceiling; true when
    // it changed.
    bool approx_constant(bool down);
    // Truncating division of the numerators of a and b: q rounded toward 0,
    // r = a - q b (sign of a, |r| < |b|).
    static void _integer_division(const mpq_class& a, const mpq_class& b, mpq_class& q, mpq_class& r);
    // The integer-variable monome with the smallest absolute coefficient,
    // the first in iteration order on ties; null when there is none.
    IhMonome* _get_mon_with_lowest_coeff();
    // One Euler step on `rest` of a normalised equality with an integral
    // constant: (v, P) with v := P, or (null, null) once done. A non-unit
    // step makes an auxiliary variable with id ++aux_counter, stored through
    // new_aux (the caller owns it); P belongs to the caller.
    std::pair<IhVariable*, IhPolynome*> get_subs_equality(unsigned& aux_counter, IhVariable** new_aux);
    // The division of an Euler step by m's coefficient (sets subst, rest).
    void _divide(IhMonome* m, unsigned& aux_counter, IhVariable** new_aux);
    // Replaces v by p (false, unchanged, when v is absent).
    bool substitute_out(IhVariable* v, const IhPolynome* p);
    // this := m1 this + m2 p with m1, m2 > 0 cancelling v (lcm of the
    // numerators of v's two coefficients); v present in both.
    void FME_step(IhVariable* v, const IhPolynome* p);
    // this := this + k p, k cancelling v against a unit coefficient in p.
    void FME_range_step(IhVariable* v, const IhPolynome* p);
    // value := sum of coeff x value + constant; stores each monome's product.
    mpq_class& evaluate();

    // ---- comparisons and text ---------------------------------------------

    // Same integer-variable monomes with equal coefficients (constants,
    // tracking and slack monomes ignored).
    bool is_quasi_equal(const IhPolynome* p) const;
    // is_quasi_equal and equal constants.
    bool is_equal(const IhPolynome* p) const;
    // The integer-variable parts are negations of each other except for
    // exactly one variable of p absent here (same counts).
    bool one_variable_different(const IhPolynome* p) const;

    // Monomes but the tracking ones, " + " between them, then the constant
    // when nonzero; the constant alone when no monome is written.
    std::ostream& print(std::ostream& out) const;
    std::string to_str() const;

    // ---- state -----------------------------------------------------------------

    mpq_class constant;
    mpq_class value;       // result of the last evaluate
    IhPolynome* rest;      // equation left to reduce; owned when not this
    IhPolynome* subst;     // last substitution made; owned by the caller
    bool euler_done;

private:
    void release_rest();

    IhMonomeList monomes[KINDS];
    // Iteration cursor.
    int it_kind;
    uint32_t it_node;
    bool it_end;
};

inline std::ostream& operator<<(std::ostream& out, const IhPolynome& p) { return p.print(out); }

// |c| = 1, without the temporary that abs(c) == 1 makes (big coefficients
// made it a large part of an elimination's time).
inline bool is_unit(const mpq_class& c) {
    return mpz_cmp_ui(c.get_den_mpz_t(), 1) == 0 && mpz_cmpabs_ui(c.get_num_mpz_t(), 1) == 0;
}
