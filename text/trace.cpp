#include "text/trace.h"

#include <cstring>

namespace oskavin {

// QtFatalMsg as the lowest level enabled leaves every message off by default.
Q_LOGGING_CATEGORY(trace, "oskavin", QtFatalMsg)

void trace_failure(const char *what, const char *why) noexcept
{
    try {
        qCWarning(trace, "%s: %s", what, why);
    } catch (...) {
    }
}

void trace_system_failure(const char *what, int error) noexcept
{
    // strerror_r (the GNU one) is safe on any thread, unlike strerror.
    char buffer[128];
    trace_failure(what, ::strerror_r(error, buffer, sizeof buffer));
}

} // namespace oskavin
