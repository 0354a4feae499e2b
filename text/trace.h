#pragma once

#include <QLoggingCategory>

namespace oskavin {

// Why something failed that the program went on without: a handler that
// ended early, a save, a file that could not be read, a desktop service that
// would not answer. Off unless asked for, e.g. QT_LOGGING_RULES="oskavin=true":
// the program writes nothing to a console by default.
Q_DECLARE_LOGGING_CATEGORY(trace)

// Writes one line "what: why" to the trace; never throws, so it may be
// called from a handler's last line of defence or from a worker's thread.
void trace_failure(const char *what, const char *why) noexcept;

// The same, with the system's words for the error number `error` as the why.
void trace_system_failure(const char *what, int error) noexcept;

} // namespace oskavin
