// DNumber: a delta-rational x + k·δ (x, k exact rationals, δ a positive
// infinitesimal) or one of the two infinities. Strict bounds use it: x < c is
// x <= c - δ. Values of the simplex and of the difference-logic graphs are
// copied a lot, so a DNumber is a handle on a shared, reference-counted,
// pooled representation: copies cost one count update, and the compound
// operators write in place when the handle is the only owner (copy on write).
//
// Order: finite values by x, then by k; minus infinity below and plus
// infinity above every finite value (cmp_with_infinity). Infinities exist
// only as shares of the constants minus_inf and plus_inf; the sign of an
// infinity is carried by its x (0 is minus infinity, anything else plus).
//
// Not thread-safe: counts are plain integers and the pool is process-wide.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/memory_pool.h"
#include "core/qnumber.h"

namespace qorv {

class DNumber {
public:
    struct num_repr {
        QNumber x;     // rational part
        QNumber k;     // coefficient of δ
        int32_t refs;  // handles sharing this representation

        num_repr() : refs(1) {}
        num_repr(const num_repr&) = delete;
        num_repr& operator=(const num_repr&) = delete;

        static ObjectPool<num_repr>& pool();
        // Destroys x and k and returns the representation to the pool.
        static void free(num_repr* r) { pool().free(r); }

    private:
        friend class DNumber;
        constexpr num_repr(int32_t small_x, int32_t count)
            : x(QNumber::SmallTag{}, small_x, 1), k(), refs(count) {}
    };

    // The shared zero 0 + 0·δ of every default-constructed value. Not pooled;
    // its count stays 2: it is never counted, changed in place or freed.
    static num_repr zero;
    static const DNumber minus_inf;  // x = 0, k = 0
    static const DNumber plus_inf;   // x = 1, k = 0

    // 0 + 0·δ, sharing `zero`.
    constexpr DNumber() noexcept : repr(&zero), infinite(false) {}
    // x + k·δ with a fresh representation.
    DNumber(int x, int k) : DNumber(QNumber(x), QNumber(k)) {}
    DNumber(const QNumber& x, int k) : DNumber(x, QNumber(k)) {}
    DNumber(const QNumber& x, const QNumber& k) : repr(num_repr::pool().alloc()), infinite(false) {
        repr->x = x;
        repr->k = k;
    }

    DNumber(const DNumber& o) noexcept : repr(o.repr), infinite(o.infinite) { retain(repr); }
    // Leaves `o` as the shared zero.
    DNumber(DNumber&& o) noexcept : repr(o.repr), infinite(o.infinite) {
        o.repr = &zero;
        o.infinite = false;
    }
    DNumber& operator=(const DNumber& o) noexcept {
        retain(o.repr);  // before the release: o may share this representation
        release(repr);
        repr = o.repr;
        infinite = o.infinite;
        return *this;
    }
    DNumber& operator=(DNumber&& o) noexcept {
        if (this != &o) {
            release(repr);
            repr = o.repr;
            infinite = o.infinite;
            o.repr = &zero;
            o.infinite = false;
        }
        return *this;
    }
    ~DNumber() { release(repr); }

    bool is_infinite() const { return infinite; }
    const QNumber& get_x() const { return repr->x; }
    const QNumber& get_k() const { return repr->k; }
    // The shared representation (for sharing checks and counts).
    const num_repr* get_repr() const { return repr; }

    // Finite operands give a new representation. With an infinite operand:
    // inf + v and inf - v give inf; v + inf gives inf, v - inf the opposite
    // infinity. Of two infinities the left one wins.
    DNumber operator+(const DNumber& o) const;
    DNumber operator-(const DNumber& o) const;
    // -(x + k·δ); the opposite infinity for an infinite value.
    DNumber operator-() const;
    // (x + k·δ)·q. An infinite value keeps its sign for q >= 0 (inf·0 is
    // inf) and flips it for q < 0.
    DNumber operator*(const QNumber& q) const;

    // In place when this handle is the only owner, else on a new
    // representation. An infinite left side stays; a finite left side
    // becomes o (+=) or the opposite of o (-=) when o is infinite.
    DNumber& operator+=(const DNumber& o) { return add_assign(o, false); }
    DNumber& operator-=(const DNumber& o) { return add_assign(o, true); }

    // "+INF", "-INF", or "<x,k>" with x and k as qnumber_to_str writes them.
    std::string to_str() const;

private:
    friend int cmp(const DNumber& a, const DNumber& b);

    static num_repr minus_inf_repr;
    static num_repr plus_inf_repr;

    constexpr DNumber(num_repr* r, bool inf) noexcept : repr(r), infinite(inf) {}

    static void retain(num_repr* r) {
        if (r != &zero) ++r->refs;
    }
    static void release(num_repr* r) {
        // The infinities' representations are static and never freed.
        if (r != &zero && --r->refs == 0 && r != &minus_inf_repr && r != &plus_inf_repr)
            num_repr::free(r);
    }
    // The infinity of the other sign.
    const DNumber& opposite_infinity() const { return repr->x.is_zero() ? plus_inf : minus_inf; }
    DNumber& add_assign(const DNumber& o, bool subtract);

    num_repr* repr;
    bool infinite;
};

// Three-way comparison (-1, 0, 1) of two finite values or two infinities: 0
// when both share one representation, else by x, then by k. The infinity
// flags are not looked at.
int cmp(const DNumber& a, const DNumber& b);
// Three-way comparison with minus infinity below and plus infinity above every
// finite value; 0 exactly when both have the same flag, x and k.
int cmp_with_infinity(const DNumber& a, const DNumber& b);

inline bool operator==(const DNumber& a, const DNumber& b) { return cmp_with_infinity(a, b) == 0; }
inline bool operator!=(const DNumber& a, const DNumber& b) { return cmp_with_infinity(a, b) != 0; }
inline bool operator<(const DNumber& a, const DNumber& b) { return cmp_with_infinity(a, b) < 0; }
inline bool operator>(const DNumber& a, const DNumber& b) { return cmp_with_infinity(a, b) > 0; }
inline bool operator<=(const DNumber& a, const DNumber& b) { return cmp_with_infinity(a, b) <= 0; }
inline bool operator>=(const DNumber& a, const DNumber& b) { return cmp_with_infinity(a, b) >= 0; }

std::ostream& operator<<(std::ostream& os, const DNumber& d);

}  // namespace qorv
