// l_bool: one bit of the bit-vector solver "bv" as the clausifier sees it,
// either a constant or a literal of a clause-sink variable, in one signed int:
//   1 true, -1 false, 0 undefined (a placeholder, never given to a gate),
//   v >= 2 the positive and v <= -2 the negative literal of variable |v| - 2.
// Negation is arithmetic negation, so two values are complementary exactly
// when they add up to 0.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace qorv {

class l_bool {
public:
    constexpr l_bool() : v(0) {}
    constexpr explicit l_bool(int32_t value) : v(value) {}

    // The positive literal of sink variable `var`.
    static constexpr l_bool of_var(int32_t var) { return l_bool(var + 2); }

    constexpr int32_t value() const { return v; }
    constexpr bool is_constant() const { return v == 1 || v == -1; }
    constexpr bool is_literal() const { return v >= 2 || v <= -2; }
    constexpr bool is_negative() const { return v < 0; }
    // The sink variable of a literal.
    constexpr int32_t var() const { return (v < 0 ? -v : v) - 2; }

    constexpr l_bool operator-() const { return l_bool(-v); }
    constexpr bool operator==(l_bool o) const { return v == o.v; }
    constexpr bool operator!=(l_bool o) const { return v != o.v; }

private:
    int32_t v;
};

constexpr l_bool lb_Undef(0);
constexpr l_bool lb_True(1);
constexpr l_bool lb_False(-1);

// Whether a and b are each other's negation (constants included).
constexpr bool complementary(l_bool a, l_bool b) { return a.value() + b.value() == 0; }

// "T", "F", "?", the variable number, or "~" and the variable number.
std::ostream& operator<<(std::ostream& os, l_bool b);

static_assert(sizeof(l_bool) == 4, "a bit is one 32-bit word");

}  // namespace qorv
