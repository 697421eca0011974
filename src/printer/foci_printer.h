// FOCI writer: a formula in FOCI prefix syntax. The first occurrence of each
// compound subterm is written in full behind a label " #n " and every later
// one as the reference "@n". FOCI has no bit-vector, disequality, division,
// exponent, array or term-valued if-then-else syntax.
#pragma once

#include <ostream>
#include <string>

#include "core/formula.h"

namespace qorv::printer {

// The name as written in FOCI: unchanged when empty or when the reader's
// symbol token reads it back (a letter or "_", then letters, digits and "_";
// not true or false); otherwise as a quoted name (quoted_name: between
// single quotes, a backslash before inner single quotes and backslashes),
// which the reader takes back as the name itself.
std::string quote_foci_name(const std::string& name);

// Writes the clause list (when not empty, it becomes the root) or the root.
// False when there is no root (nothing written) or a term has no FOCI form
// (the text so far stays): every term of a bit-vector sort is one. Iterative.
bool write_foci(Formula& f, std::ostream& os);

}  // namespace qorv::printer
