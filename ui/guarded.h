#pragma once

#include "ui/trace.h"

#include <QApplication>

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

// Every handler of a press on the main window (a button, a key, a menu's
// item) runs through here instead: while one of the program's modal boxes
// is up, the press is dropped with a trace line. The window system holds
// back clicks and keys behind a box, but assistive technology presses a
// button directly, and its handler would then run inside the box's loop,
// under the box and behind the user's back.
template <typename Handler>
void pressed(Handler &&handler) noexcept
{
    if (QApplication::activeModalWidget()) {
        trace_failure("a press was dropped", "a box is open");
        return;
    }
    guarded(std::forward<Handler>(handler));
}

} // namespace oskavin::ui
