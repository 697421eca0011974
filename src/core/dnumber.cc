/*
 * Implements arithmetic, ordering and printing of delta-rationals on pooled, counted
 * representations. The operators settle infinite operands first, then fill a fresh representation
 * and hand it to the result. add_assign writes in place for a sole owner and otherwise builds a
 * new representation before it drops its share of the old one. cmp looks at x and k alone, and
 * cmp_with_infinity handles the pairs where just one side is infinite.
 */
#include "core/dnumber.h"

#include <ostream>

namespace qorv {

// Constant-initialised, so they are usable from any static initialiser.
DNumber::num_repr DNumber::zero(0, 2);
// The count of 1 stands for the constant built on it below, as the private constructor does not
// retain.
DNumber::num_repr DNumber::minus_inf_repr(0, 1);
DNumber::num_repr DNumber::plus_inf_repr(1, 1);
const DNumber DNumber::minus_inf(&DNumber::minus_inf_repr, true);
const DNumber DNumber::plus_inf(&DNumber::plus_inf_repr, true);

ObjectPool<DNumber::num_repr>& DNumber::num_repr::pool() {
    // Never deleted, so static DNumbers destroyed at exit can still return their representations.
    static auto* pool = new ObjectPool<num_repr>(16384);
    return *pool;
}

DNumber DNumber::operator+(const DNumber& o) const {
    if (infinite) return *this;
    if (o.infinite) return o;
    num_repr* r = num_repr::pool().alloc();
    r->x = repr->x;
    r->x += o.repr->x;
    r->k = repr->k;
    r->k += o.repr->k;
    return DNumber(r, false);
}

DNumber DNumber::operator-(const DNumber& o) const {
    if (infinite) return *this;
    if (o.infinite) return o.opposite_infinity();
    num_repr* r = num_repr::pool().alloc();
    r->x = repr->x;
    r->x -= o.repr->x;
    r->k = repr->k;
    r->k -= o.repr->k;
    return DNumber(r, false);
}

DNumber DNumber::operator-() const {
    if (infinite) return opposite_infinity();
    num_repr* r = num_repr::pool().alloc();
    r->x = -repr->x;
    r->k = -repr->k;
    return DNumber(r, false);
}

DNumber DNumber::operator*(const QNumber& q) const {
    if (infinite) return q.sign() < 0 ? opposite_infinity() : *this;
    num_repr* r = num_repr::pool().alloc();
    r->x = repr->x;
    r->x *= q;
    r->k = repr->k;
    r->k *= q;
    return DNumber(r, false);
}

DNumber& DNumber::add_assign(const DNumber& o, bool subtract) {
    // Returning here also keeps the static infinity representations from being changed in place.
    if (infinite) return *this;
    if (o.infinite) return *this = subtract ? o.opposite_infinity() : o;
    if (repr->refs < 2) {
        // Sole owner (the shared zero counts 2): update in place. o may be
        // this very value; the QNumber operators allow that.
        if (subtract) {
            repr->x -= o.repr->x;
            repr->k -= o.repr->k;
        } else {
            repr->x += o.repr->x;
            repr->k += o.repr->k;
        }
        return *this;
    }
    num_repr* r = num_repr::pool().alloc();
    r->x = repr->x;
    r->k = repr->k;
    if (subtract) {
        r->x -= o.repr->x;
        r->k -= o.repr->k;
    } else {
        r->x += o.repr->x;
        r->k += o.repr->k;
    }
    release(repr);
    repr = r;
    return *this;
}

int cmp(const DNumber& a, const DNumber& b) {
    if (a.repr == b.repr) return 0;
    // For <3,-1> against <3,0> x ties and k decides, so the bound x < 3 sorts below x <= 3.
    const int c = cmp(a.repr->x, b.repr->x);
    return c != 0 ? c : cmp(a.repr->k, b.repr->k);
}

int cmp_with_infinity(const DNumber& a, const DNumber& b) {
    if (a.is_infinite() == b.is_infinite()) return cmp(a, b);
    // Just one side is infinite here, and x = 0 marks minus infinity: -INF against <5,0> gives -1.
    if (a.is_infinite()) return a.get_x().is_zero() ? -1 : 1;
    return b.get_x().is_zero() ? 1 : -1;
}

std::string DNumber::to_str() const {
    if (infinite) {
        const bool plus = repr == plus_inf.repr ||
                          (repr->x == plus_inf.repr->x && repr->k == plus_inf.repr->k);
        return plus ? "+INF" : "-INF";
    }
    return "<" + qnumber_to_str(repr->x) + "," + qnumber_to_str(repr->k) + ">";
}

std::ostream& operator<<(std::ostream& os, const DNumber& d) { return os << d.to_str(); }

}  // namespace qorv
