/*
 * Turns polarity codes into text for streams; the default case also catches integers outside the
 * enumeration.
 */
#include "core/polarity.h"

#include <ostream>

namespace qorv {

std::ostream& operator<<(std::ostream& os, Polarity p) {
    switch (p) {
        case NEG: return os << "NEG";
        case POS: return os << "POS";
        case BOTH: return os << "BOTH";
        default: return os << "UNKNOWN";
    }
}

}  // namespace qorv
