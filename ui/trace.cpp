#include "ui/trace.h"

namespace oskavin::ui {

// QtFatalMsg as the lowest level enabled leaves every message off by default.
Q_LOGGING_CATEGORY(trace, "oskavin", QtFatalMsg)

void trace_failure(const char *what, const char *why) noexcept
{
    try {
        qCWarning(trace, "%s: %s", what, why);
    } catch (...) {
    }
}

} // namespace oskavin::ui
