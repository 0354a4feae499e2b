#pragma once

#include <functional>

namespace oskavin {

// What the break reminder asks of the desktop around it. A part left empty
// is done without: tests give their own, and the program gives
// system_break_desktop().
struct BreakDesktop {
    // Plays the alert's sound; never throws, and is silent where no sound
    // can be played.
    std::function<void()> play_alert_sound;
};

// The desktop the program runs on: the sound theme's "alarm-clock-elapsed"
// through libcanberra.
BreakDesktop system_break_desktop();

} // namespace oskavin
