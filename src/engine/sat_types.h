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
    Lit() : x(-2) {}
    explicit Lit(Var v, bool neg = false) : x(v + v + (int)neg) {}
    bool operator==(Lit p) const { return x == p.x; }
    bool operator!=(Lit p) const { return x != p.x; }
    bool operator<(Lit p) const { return x < p.x; }
};

inline Lit toLit(int code) {
    Lit p;
    p.x = code;
    return p;
}
inline int toInt(Lit p) { return p.x; }
inline Lit operator~(Lit p) { return toLit(p.x ^ 1); }
inline bool sign(Lit p) { return p.x & 1; }
inline Var var(Lit p) { return p.x >> 1; }

const Lit lit_Undef = toLit(-2);
const Lit lit_Error = toLit(-1);

// Truth value: 1 true, -1 (the byte 255) false, 0 undefined.
class lbool {
public:
    lbool() : value(0) {}
    explicit lbool(bool b) : value(b ? 1 : -1) {}
    static lbool from_int(int v) {
        lbool r;
        r.value = (int8_t)v;
        return r;
    }
    int toInt() const { return value; }
    bool operator==(lbool b) const { return value == b.value; }
    bool operator!=(lbool b) const { return value != b.value; }
    // Negation for a negative literal: 1 and -1 swap, 0 stays.
    lbool operator^(bool neg) const { return from_int(neg ? -value : value); }
    lbool operator-() const { return from_int(-value); }

private:
    int8_t value;
};

const lbool l_True = lbool::from_int(1);
const lbool l_False = lbool::from_int(-1);
const lbool l_Undef = lbool::from_int(0);

static_assert(sizeof(Lit) == 4, "a literal is one 32-bit word");
static_assert(sizeof(lbool) == 1, "a truth value is one byte");

}  // namespace qorv
