// Polarity of a sub-formula or atom: shared by the polarity analysis, the CNF
// converter and the SAT/SMT engine.
#pragma once

namespace qorv {

enum Polarity : int { UNKNOWN = 0, NEG = 1, POS = 2, BOTH = 3 };

}  // namespace qorv
