/*
 * Keeps a sparse row as (variable, coefficient) pairs in increasing variable order and does the
 * arithmetic of pivoting on it. Lookups and insertions use binary search and substitute_var merges
 * two rows in one pass, so both depend on that order. To pivot, change_basic_var scales a row
 * until its new head reads -1; that row can then serve as def when substitute_var removes the head
 * from other rows. The optional constant is a heap cell owned by its row.
 */
#include "theorysolver/lasolver/equation.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qorv::lasolver {

Equation::Equation(const Equation& o)
    : basic_var(o.basic_var), constant(o.constant ? new QNumber(*o.constant) : nullptr),
      entries(o.entries) {}

Equation& Equation::operator=(const Equation& o) {
    if (this == &o) return *this;
    basic_var = o.basic_var;
    if (o.constant)
        set_constant(*o.constant);
    else {
        delete constant;
        constant = nullptr;
    }
    entries = o.entries;
    return *this;
}

Equation::Equation(Equation&& o) noexcept
    : basic_var(o.basic_var), constant(o.constant), entries(std::move(o.entries)) {
    // Clearing the source's pointer keeps its destructor from freeing the constant that now
    // belongs to this row.
    o.basic_var = 0;
    o.constant = nullptr;
}

Equation& Equation::operator=(Equation&& o) noexcept {
    // Without this test a self-move would free the constant and then keep the dangling pointer.
    if (this == &o) return *this;
    delete constant;
    basic_var = o.basic_var;
    constant = o.constant;
    entries = std::move(o.entries);
    o.basic_var = 0;
    o.constant = nullptr;
    return *this;
}

Equation::~Equation() { delete constant; }

const QNumber& Equation::zero() {
    // Never destroyed: rows may be read from static destructors.
    static const QNumber* z = new QNumber();
    return *z;
}

const QNumber& Equation::get_constant() const { return constant ? *constant : zero(); }

void Equation::set_constant(const QNumber& k) {
    if (constant)
        *constant = k;
    else
        constant = new QNumber(k);
}

void Equation::set_constant_or_clear(const QNumber& k) {
    if (!k.is_zero()) {
        set_constant(k);
        return;
    }
    delete constant;
    constant = nullptr;
}

std::vector<Equation::VarCoeff>::iterator Equation::lower_bound(int v) {
    return std::lower_bound(entries.begin(), entries.end(), v,
                            [](const VarCoeff& e, int x) { return e.var < x; });
}

std::vector<Equation::VarCoeff>::const_iterator Equation::lower_bound(int v) const {
    return std::lower_bound(entries.begin(), entries.end(), v,
                            [](const VarCoeff& e, int x) { return e.var < x; });
}

void Equation::add_var(const QNumber& c, int v) {
    if (c.is_zero()) return;
    auto it = lower_bound(v);
    if (it == entries.end() || it->var != v) {
        entries.insert(it, VarCoeff{v, c});
        return;
    }
    it->coeff += c;
    // Zero coefficients are never kept here, so size and is_simple count real terms only.
    if (it->coeff.is_zero()) entries.erase(it);
}

// The reference points into the row or at the shared zero; do not hold it across a change to the
// row.
const QNumber& Equation::get_coefficient(int v) const {
    auto it = lower_bound(v);
    return it != entries.end() && it->var == v ? it->coeff : zero();
}

// A zero k would leave entries with coefficient zero. k must also not refer to a coefficient of
// this same row, since the loop would change it midway.
void Equation::mult(const QNumber& k) {
    for (VarCoeff& e : entries) e.coeff *= k;
    if (constant) *constant *= k;
}

bool Equation::is_simple() const {
    return entries.size() == 1 && (entries[0].coeff == 1 || entries[0].coeff == -1);
}

void Equation::change_basic_var(int v) {
    if (v == basic_var) return;
    auto it = lower_bound(v);
    // For 2*x1 + 3*x2 - x3 and v = 1, k is -1/2 and the row becomes -x1 - 3/2*x2 + 1/2*x3. v must
    // be an entry: the iterator is not checked.
    const QNumber k = -reciprocal(it->coeff);
    for (VarCoeff& e : entries)
        if (e.var != v) e.coeff *= k;
    it->coeff = -1;
    basic_var = v;
}

// Adds c times def to the row. With the row 2*x1 + 3*x4 - x5, v = 1 and def -x1 + x2 - 3/2*x4, c
// is 2: x4 sums to 3 - 3 = 0 and is reported in *cancelled, leaving 2*x2 - x5.
void Equation::substitute_var(int v, const Equation& def, std::vector<int>* cancelled,
                              std::vector<VarCoeff>* scratch) {
    const auto pos = lower_bound(v);
    const QNumber c = pos->coeff;
    const int mode = c == 1 ? 1 : c == -1 ? -1 : 0;  // add, subtract, or scale by c

    std::vector<VarCoeff> local;
    std::vector<VarCoeff>& out = scratch ? *scratch : local;
    out.clear();
    // An upper bound on the merged length, as v occurs in both rows; push_back therefore never
    // reallocates during the merge.
    const size_t needed = entries.size() + def.entries.size() - 1;
    // A shared buffer grows geometrically, so merges stop allocating once it
    // has seen the longest rows.
    if (out.capacity() < needed) out.reserve(scratch ? std::max(needed, 2 * out.capacity()) : needed);

    // c * d into slot, without temporaries in the unit cases.
    auto scaled = [&](const QNumber& d) {
        if (mode == 1) return d;
        if (mode == -1) return -d;
        QNumber r = d;
        r *= c;
        return r;
    };

    auto a = entries.begin(), ae = entries.end();
    auto b = def.entries.begin(), be = def.entries.end();
    while (a != ae || b != be) {
        if (b == be || (a != ae && a->var < b->var)) {
            out.push_back(*a++);
        } else if (a == ae || b->var < a->var) {
            out.push_back(VarCoeff{b->var, scaled(b->coeff)});
            ++b;
        } else {
            const int var = a->var;
            // v itself always cancels, c + c * (-1) = 0, so it is dropped without arithmetic and
            // is not reported.
            if (var != v) {
                QNumber sum = a->coeff;
                if (mode == 1)
                    sum += b->coeff;
                else if (mode == -1)
                    sum -= b->coeff;
                else
                    sum += scaled(b->coeff);
                if (sum.is_zero()) {
                    if (cancelled) cancelled->push_back(var);
                } else {
                    out.push_back(VarCoeff{var, std::move(sum)});
                }
            }
            ++a;
            ++b;
        }
    }
    if (!scratch) {
        entries.swap(out);
        return;
    }
    // Move the result back into the row's own buffer, so the shared buffer
    // stays with the caller; a row that outgrows its buffer gets one twice
    // as large, so fill-in allocates a logarithmic number of times.
    entries.clear();
    if (out.size() > entries.capacity()) entries.reserve(std::max(out.size(), 2 * entries.capacity()));
    entries.insert(entries.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
}

// Takes the lowest variable above min with coefficient -1. Failing that, and only for min <= 0, it
// negates the entries so that a former +1 qualifies: x2 + 3*x5 with min 0 becomes -x2 - 3*x5 and
// gives 2. The entries stay negated even when the result is -1.
int Equation::guess_basic_var(int min) {
    for (const VarCoeff& e : entries)
        if (e.var > 0 && e.coeff == -1 && e.var > min) return e.var;
    if (min > 0 || entries.empty()) return -1;
    for (VarCoeff& e : entries) e.coeff = -e.coeff;
    for (const VarCoeff& e : entries)
        if (e.var > 0 && e.coeff == -1 && e.var != min) return e.var;
    return -1;
}

std::vector<int> Equation::get_variables() const {
    std::vector<int> vars;
    vars.reserve(entries.size());
    for (const VarCoeff& e : entries) vars.push_back(e.var);
    return vars;
}

std::string Equation::to_str(bool show_basic) const {
    if (entries.empty() && basic_var == 0 && !constant) return "EMPTY";
    std::string s;
    for (const VarCoeff& e : entries) {
        if (!show_basic && e.var == basic_var && basic_var != 0) continue;
        s += qnumber_to_str(e.coeff);
        // An entry whose id is not positive prints as its bare coefficient.
        if (e.var > 0) {
            s += "*x";
            s += std::to_string(e.var);
        }
        s += " + ";
    }
    if (constant) {
        s += qnumber_to_str(*constant);
        s += " + ";
    }
    // Empty when the only entry was the hidden basic one, or when a row has just a head. Otherwise
    // the text ends in " + ", the three characters cut next.
    if (s.empty()) return s;
    s.resize(s.size() - 3);
    s += " = 0";
    return s;
}

}  // namespace qorv::lasolver
