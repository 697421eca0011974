#include "core/logger.h"

#include <iostream>

namespace qorv {

const FlushLog FlushLogInstance{};
const EndLog_t EndLog{};

Logger::Logger(std::ostream& stream) : Singleton<Logger>(this), log_stream(&stream) {}
Logger::~Logger() = default;

Logger& Logger::operator<<(const FlushLog&) {
    if (enabled()) log_stream->flush();
    return *this;
}

Logger& Logger::operator<<(const EndLog_t&) {
    if (enabled()) {
        *log_stream << '\n';
        log_stream->flush();
    }
    current_level = -1;
    return *this;
}

// Built at load time, before any other unit can log.
Logger LoggerSingletonInstance(std::cout);

}  // namespace qorv
