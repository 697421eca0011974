// FOCI writer: a formula in FOCI prefix syntax. The first occurrence of each
// compound subterm is written in full behind a label " #n " and every later
// one as the reference "@n". FOCI has no bit-vector, disequality, division,
// exponent, array or term-valued if-then-else syntax.
#pragma once

#include <ostream>
#include <string>

#include "core/formula.h"

namespace qorv::printer {

// The name as written in FOCI: unchanged when empty, when it starts or ends
// with a single quote, or when it holds only ASCII letters, digits and "_";
// otherwise between single quotes, inner single quotes escaped by a
// backslash.
std::string quote_foci_name(const std::string& name);

// Writes the clause list (when not empty, it becomes the root) or the root.
// False when there is no root (nothing written) or a term has no FOCI form
// (the text so far stays). Iterative.
bool write_foci(Formula& f, std::ostream& os);

}  // namespace qorv::printer
