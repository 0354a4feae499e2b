/*
 * Stops the caret blinking after a quiet spell and restores the blink on the next input. The
 * constructor records the user's flash time, filters every event of the application and starts a
 * single-shot timer. A key, button press, input method event or touch restores the blink and
 * restarts the timer; its timeout sets the flash time to 0 until wake() puts the recorded value
 * back.
 */
#include "ui/caret_rest.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QStyleHints>

namespace oskavin::ui {

CaretRest::CaretRest(QObject *parent, std::chrono::milliseconds rest)
    : QObject(parent), flash_time_(QGuiApplication::styleHints()->cursorFlashTime())
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(rest);
    connect(&quiet_, &QTimer::timeout, this, [this] { this->rest(); });
    QCoreApplication::instance()->installEventFilter(this);
    quiet_.start();
}

// Restores the blink, so the caret is not left still once the watcher is gone.
CaretRest::~CaretRest() { wake(); }

bool CaretRest::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        wake();
        quiet_.start();
        break;
    default:
        break;
    }
    // Events are only watched, never consumed, so each one still reaches its target.
    return false;
}

void CaretRest::rest()
{
    // A flash time of 0 leaves the caret shown and stops its timer.
    resting_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretRest::wake()
{
    // Only rest() changes the flash time, so a wake() while awake leaves the user's setting
    // untouched.
    if (!resting_)
        return;
    resting_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flash_time_);
}

} // namespace oskavin::ui
