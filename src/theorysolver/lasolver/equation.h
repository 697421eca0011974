// Equation: a sparse linear row sum a_i * x_i over variable ids with exact
// rational coefficients, sorted by id, plus a head. In the tableau the head is
// the row's basic variable (coefficient -1: basic = sum of the other terms);
// in the interpolator's partial sums the row may instead carry a constant
// term k (the row then reads sum a_i * x_i + k = 0). The tableau, the
// constraint mapper, the integer solver and the interpolator build on it.
#pragma once

#include <string>
#include <vector>

#include "core/qnumber.h"

namespace qorv::lasolver {

class Equation {
public:
    struct VarCoeff {
        int var;
        QNumber coeff;
    };

    Equation() = default;
    Equation(const Equation& o);
    Equation& operator=(const Equation& o);
    Equation(Equation&& o) noexcept;
    Equation& operator=(Equation&& o) noexcept;
    ~Equation();

    // A heap copy (with its own constant term); the caller owns it.
    Equation* new_copy() const { return new Equation(*this); }

    // The head becomes v; the caller has put v among the entries.
    void set_basic_var(int v) { basic_var = v; }
    int get_basic_var() const { return basic_var; }

    // The constant term of a partial sum (none by default).
    bool has_constant() const { return constant != nullptr; }
    const QNumber& get_constant() const;
    void set_constant(const QNumber& k);
    // Sets the constant term, dropping it when k is zero.
    void set_constant_or_clear(const QNumber& k);

    // Adds c * v; an entry whose coefficient sums to zero disappears.
    void add_var(const QNumber& c, int v);
    // The coefficient of v, or the shared zero (one object for the whole run).
    const QNumber& get_coefficient(int v) const;
    static const QNumber& zero();

    // Multiplies every coefficient and the constant term by k (k != 0).
    void mult(const QNumber& k);
    // One entry with coefficient 1 or -1.
    bool is_simple() const;
    // Makes v (an entry) the basic variable: the row is scaled by -1/a_v so
    // that v reads -1 and the row still stands for the same equation.
    void change_basic_var(int v);
    // Replaces v (an entry, coefficient c) by its definition def, in which v
    // has coefficient -1: one merge of the two sorted rows. Variables other
    // than v whose coefficient cancels are appended to *cancelled (when
    // given), in increasing order. With scratch, the merge is built in
    // *scratch (a buffer kept by the caller across calls) and moved back
    // into the row's own storage when it fits, so steady-state merges do
    // not allocate.
    void substitute_var(int v, const Equation& def, std::vector<int>* cancelled,
                        std::vector<VarCoeff>* scratch = nullptr);
    // A proposed basic variable (see the .cc); may negate the row.
    int guess_basic_var(int min);
    std::vector<int> get_variables() const;

    // "2*x3 + -1/2*x5 = 0"; "EMPTY" for a row without entries and head. The
    // basic variable's own entry is left out unless show_basic.
    std::string to_str(bool show_basic) const;

    const std::vector<VarCoeff>& get_entries() const { return entries; }
    int size() const { return int(entries.size()); }
    // Capacity management for the tableau's compaction.
    size_t capacity() const { return entries.capacity(); }
    void shrink_to_fit() { entries.shrink_to_fit(); }

private:
    // The first entry whose variable is not less than v.
    std::vector<VarCoeff>::iterator lower_bound(int v);
    std::vector<VarCoeff>::const_iterator lower_bound(int v) const;

    // Head: a basic variable (0 = none). A row with a constant term has no
    // basic variable; the constant lives in its own slot (one word cannot
    // hold an id or a pointer portably).
    int basic_var = 0;
    QNumber* constant = nullptr;
    std::vector<VarCoeff> entries;
};

}  // namespace qorv::lasolver
