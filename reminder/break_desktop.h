#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace oskavin {

// Tells how long the user has given the computer no input. Every ask() is
// answered once, later or at once, on the thread that asked: by answered(),
// or by unanswered() when nothing on this desktop can tell.
class PresenceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void ask() = 0;

Q_SIGNALS:
    // `idle_ms`: milliseconds since the last input; `locked`: the screen is locked.
    void answered(qint64 idle_ms, bool locked);
    void unanswered();
};

// What the break reminder asks of the desktop around it. A part left empty
// is done without: tests give their own, and the program gives
// system_break_desktop().
struct BreakDesktop {
    // Asked while a countdown runs or an alert waits for the user.
    std::shared_ptr<PresenceSource> presence;
    // How often presence is asked.
    std::chrono::milliseconds presence_interval = std::chrono::seconds(5);
    // Whether the active window is full screen; asked when a run ends, and
    // then every `full_screen_interval` while an alert waits for it.
    std::function<bool()> full_screen_active;
    std::chrono::milliseconds full_screen_interval = std::chrono::seconds(1);
    // Plays the alert's sound; never throws, and is silent where no sound
    // can be played.
    std::function<void()> play_alert_sound;
};

// The desktop the program runs on: presence from GNOME's idle monitor, else
// the freedesktop screen saver, else the X server; the full-screen window
// from the window manager on X; the sound theme's "alarm-clock-elapsed"
// through libcanberra.
BreakDesktop system_break_desktop();

} // namespace oskavin
