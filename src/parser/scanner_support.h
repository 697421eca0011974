// Helpers shared by the generated scanners: the fatal-error hook of their
// internal failures and the hand-over of token texts as pooled strings.
#pragma once

#include <string>

namespace qorv {

// Prints `msg` and a line end on standard error and ends the process with
// status 2 (a scanner's internal failure: no memory, a failed read).
[[noreturn]] void scanner_fatal_error(const char* msg);

// A pooled copy of a token text (see parse_values.h).
std::string* token_text(const char* text, int len);

// The name in a quoted-name token: a single quote, characters where a
// backslash stands before a single quote or a backslash, a single quote.
// The printers write any name the plain name token cannot carry this way;
// the name is the text between the quotes with the backslashes removed.
std::string* quoted_name_text(const char* text, int len);

}  // namespace qorv
