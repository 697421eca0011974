/*
 * Formats the version line from values fixed when this source is compiled, except gmp_version,
 * which the linked GMP library supplies.
 */
#include "core/version.h"

#include <gmp.h>

#include <sstream>

#ifndef QORV_RELEASE
#define QORV_RELEASE "1.0.0"
#endif

namespace qorv {

std::string version_string() {
    std::ostringstream s;
    s << "Quorvex v" << QORV_RELEASE << "-itp"
      << " (" << __DATE__ << ' ' << __TIME__ << ", gmp " << gmp_version << ", gcc " << __GNUC__
      << '.' << __GNUC_MINOR__ << '.' << __GNUC_PATCHLEVEL__ << ')';
    return s.str();
}

}  // namespace qorv
