// At the end of a test program, the first lines of each failure's message
// again, after gtest's own list: a long run's log is often read only by its
// tail, where the failing test's name alone does not say what failed.
#pragma once

namespace qorv::test {

void install_failure_summary();

}  // namespace qorv::test
