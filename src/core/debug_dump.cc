/*
 * Ties debug dumps to the logger's verbosity and creates their files, in the current directory
 * when temp_dir returns nothing.
 */
#include "core/debug_dump.h"

#include "core/logger.h"
#include "core/os.h"

namespace qorv {

bool debug_dumps_on() { return the_logger().verbosity >= DEBUG_DUMP_LEVEL; }

std::string create_debug_dump(const std::string& stem, const std::string& suffix) {
    std::string dir = os::temp_dir();
    if (dir.empty()) dir = ".";
    return os::create_temp_file(dir, stem, suffix);
}

}  // namespace qorv
