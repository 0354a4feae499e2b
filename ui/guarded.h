#pragma once

#include "ui/trace.h"

#include <exception>
#include <utility>

namespace oskavin::ui {

// Every handler Qt calls runs through here: a failure ends the handler, is
// written to the trace with its reason, and the event loop goes on without
// the user seeing anything.
template <typename Handler>
void guarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        trace_failure("a handler ended early", error.what());
    } catch (...) {
        trace_failure("a handler ended early", "an unknown exception");
    }
}

} // namespace oskavin::ui
