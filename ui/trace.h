#pragma once

#include <QLoggingCategory>

namespace oskavin::ui {

// Why a handler ended early or a save failed. Off unless asked for, e.g.
// QT_LOGGING_RULES="oskavin=true": the program writes nothing to a console
// by default.
Q_DECLARE_LOGGING_CATEGORY(trace)

// Writes one line to the trace; never throws, so it may be called from a
// handler's last line of defence.
void trace_failure(const char *what, const char *why) noexcept;

} // namespace oskavin::ui
