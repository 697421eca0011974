// Option presets per SMT-LIB logic: which logics have one, the fixed preset
// of a logic, and a preset guessed from the logic and the formula's shape.
#pragma once

#include <string>

#include "core/smt_options.h"

namespace qorv {

class Formula;

namespace smtlib {

// True exactly for the ten logics with a preset (case-sensitive).
bool logic_supported(const std::string& logic);

// Writes the fixed preset of `logic` into `options`; fields it does not name
// keep their values. Any other name gets only the common settings and an
// empty solver list, so callers test logic_supported first.
void set_options(const std::string& logic, SmtOptions* options);

// Chooses a preset from `logic` and the statistics of `formula`'s root
// (which must be set). Ends the process for a logic without a preset.
void guess_options(Formula* formula, const std::string& logic, SmtOptions* options);

}  // namespace smtlib
}  // namespace qorv
