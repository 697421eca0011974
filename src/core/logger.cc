/*
 * Prints terms, flushes and ends messages, and builds the process-wide logger. A message's level
 * stays in current_level until EndLog, and the printing operators test it.
 */
#include "core/logger.h"

#include <iostream>

#include "core/term.h"

namespace qorv {

const FlushLog FlushLogInstance{};
const EndLog_t EndLog{};

Logger::Logger(std::ostream& stream) : Singleton<Logger>(this), log_stream(&stream) {}
Logger::~Logger() = default;

Logger& Logger::operator<<(const Term* t) {
    if (enabled()) *log_stream << bounded_term_text(t);
    return *this;
}

Logger& Logger::operator<<(const FlushLog&) {
    if (enabled()) log_stream->flush();
    return *this;
}

Logger& Logger::operator<<(const EndLog_t&) {
    if (enabled()) {
        *log_stream << '\n';
        log_stream->flush();
    }
    // Reset for hidden messages too, or their level would go on hiding later text written without
    // a loglevel.
    current_level = -1;
    return *this;
}

namespace detail {
Logger& make_logger() {
    // std::cout may not be built yet when a static initialiser logs.
    static std::ios_base::Init streams;
    static Logger* instance = new Logger(std::cout);
    return *instance;
}
}  // namespace detail

}  // namespace qorv
