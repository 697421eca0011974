// Logger: the library's one progress and debug stream (standard output),
// filtered by a verbosity. A message is written as
//   logger << loglevel(n) << values... << EndLog;
// and appears only while verbosity >= n. FlushLog shows a partial line.
#pragma once

#include <cstdint>
#include <ostream>

#include "core/singleton.h"

namespace qorv {

class Term;

struct loglevel {
    explicit loglevel(int32_t l) : level(l) {}
    int32_t level;
};
struct FlushLog {};
struct EndLog_t {};

extern const FlushLog FlushLogInstance;
extern const EndLog_t EndLog;

class Logger : public Singleton<Logger> {
public:
    explicit Logger(std::ostream& stream);
    ~Logger() override;

    int32_t verbosity = 0;
    int32_t current_level = -1;

    // True when the message being written is shown.
    bool enabled() const { return verbosity >= current_level; }

    Logger& operator<<(const loglevel& l) {
        current_level = l.level;
        return *this;
    }
    Logger& operator<<(const FlushLog&);
    Logger& operator<<(const EndLog_t&);

    template <class T>
    Logger& operator<<(const T& value) {
        if (enabled()) *log_stream << value;
        return *this;
    }
    // Terms are cut after TERM_TEXT_LIMIT characters (see term.h).
    Logger& operator<<(const Term* t);
    Logger& operator<<(Term* t) { return *this << static_cast<const Term*>(t); }

    std::ostream& stream() { return *log_stream; }

private:
    std::ostream* log_stream;
};

namespace detail {
// Builds the process-wide logger on standard output (first use only).
Logger& make_logger();
}  // namespace detail

// The process-wide logger. It is built on first use, so that static
// initialisers of any unit may log, and never destroyed, so that static
// destructors may too.
inline Logger& the_logger() {
    Logger* l = Singleton<Logger>::the_singleton;
    return l ? *l : detail::make_logger();
}

}  // namespace qorv
