// The version line of the library: product, release, build date and time,
// and the versions of GMP and of the compiler it was built with.
#pragma once

#include <string>

namespace qorv {

// "Quorvex v<release>-itp (<date> <time>, gmp <version>, gcc <a.b.c>)".
std::string version_string();

}  // namespace qorv
