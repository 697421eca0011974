// Polarity of a sub-formula or atom: shared by the polarity analysis, the CNF
// converter and the SAT/SMT engine.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace qorv {

// Fixed codes: the engine stores them as plain integers.
enum Polarity : int32_t {
    UNKNOWN = 0,  // not determined (the value of a fresh map entry)
    NEG = 1,      // only negatively
    POS = 2,      // only positively
    BOTH = 3,     // both ways, or under iff, xor or an if-then-else condition
};

// "NEG", "POS", "BOTH"; "UNKNOWN" for any other code.
std::ostream& operator<<(std::ostream& os, Polarity p);

// NEG and POS swap, BOTH stays, anything else gives UNKNOWN.
inline Polarity negated(Polarity p) {
    switch (p) {
        case NEG: return POS;
        case POS: return NEG;
        case BOTH: return BOTH;
        default: return UNKNOWN;
    }
}

}  // namespace qorv
