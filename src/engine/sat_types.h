// Small value types of the CDCL core: the literal code Lit and the one-byte
// truth value lbool. Shared by the SAT core, the engine, the bit-vector
// solvers and the proof code.
#pragma once

#include <cstdint>

namespace qorv {

typedef int Var;
const Var var_Undef = -1;

// A literal: code = 2 x variable + sign (sign 1 = negated).
struct Lit {
    int x;
    constexpr Lit() : x(-2) {}
    constexpr explicit Lit(Var v, bool neg = false) : x(v + v + (int)neg) {}
    constexpr bool operator==(Lit p) const { return x == p.x; }
    constexpr bool operator!=(Lit p) const { return x != p.x; }
    constexpr bool operator<(Lit p) const { return x < p.x; }
};

constexpr Lit toLit(int code) {
    Lit p;
    p.x = code;
    return p;
}
constexpr int toInt(Lit p) { return p.x; }
constexpr Lit operator~(Lit p) { return toLit(p.x ^ 1); }
constexpr bool sign(Lit p) { return p.x & 1; }
constexpr Var var(Lit p) { return p.x >> 1; }

constexpr Lit lit_Undef = toLit(-2);
constexpr Lit lit_Error = toLit(-1);

// Truth value: 1 true, -1 (the byte 255) false, 0 undefined.
class lbool {
public:
    constexpr lbool() : value(0) {}
    constexpr explicit lbool(bool b) : value(b ? 1 : -1) {}
    static constexpr lbool from_int(int v) { return lbool((int8_t)v, 0); }
    constexpr int toInt() const { return value; }
    constexpr bool operator==(lbool b) const { return value == b.value; }
    constexpr bool operator!=(lbool b) const { return value != b.value; }
    // Negation for a negative literal: 1 and -1 swap, 0 stays.
    constexpr lbool operator^(bool neg) const { return from_int(neg ? -value : value); }
    constexpr lbool operator-() const { return from_int(-value); }

private:
    constexpr lbool(int8_t v, int) : value(v) {}
    int8_t value;
};

constexpr lbool l_True = lbool::from_int(1);
constexpr lbool l_False = lbool::from_int(-1);
constexpr lbool l_Undef = lbool::from_int(0);

static_assert(sizeof(Lit) == 4, "a literal is one 32-bit word");
static_assert(sizeof(lbool) == 1, "a truth value is one byte");

}  // namespace qorv
