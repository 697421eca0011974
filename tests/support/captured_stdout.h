// What a call writes to standard output (the file descriptor, so the
// library's own writes too), caught while it runs. Calls may nest.
#pragma once

#include <functional>
#include <string>

namespace qorv::test {

std::string stdout_of(const std::function<void()>& call);

}  // namespace qorv::test
