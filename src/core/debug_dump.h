// Debug dump files of the solvers (the integer solver's model files, the
// difference-logic solver's wrong conflicts). A library writes nothing into
// its caller's working directory unasked: a dump is made only while the
// logger's verbosity is at least DEBUG_DUMP_LEVEL, as a fresh file of its
// own in the temporary directory, and its path is announced on the log at
// that level.
#pragma once

#include <cstdint>
#include <string>

namespace qorv {

constexpr int32_t DEBUG_DUMP_LEVEL = 4;

// True while the logger's verbosity asks for debug dumps.
bool debug_dumps_on();

// Creates a new empty file "<temporary directory>/<stem>XXXXXX<suffix>"
// exclusively (a unique name, owner-only permissions, never an existing
// file or link) and returns its path; the empty string when it cannot be
// created.
std::string create_debug_dump(const std::string& stem, const std::string& suffix);

}  // namespace qorv
