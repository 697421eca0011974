#include "api/api_guard.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "core/error_manager.h"

namespace qorv::api {

char* copy_string(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

void api_failure(const char* function) {
    std::string what;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unexpected exception";
    }
    post_error(AGENT_INTERNAL, std::string("internal error in ") + function + ": " + what);
}

}  // namespace qorv::api
