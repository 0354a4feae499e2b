#pragma once

#include <utility>

namespace oskavin::ui {

// Every handler Qt calls runs through here: a failure ends the handler, and
// the event loop goes on without the user seeing anything.
template <typename Handler>
void guarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
    }
}

} // namespace oskavin::ui
