#pragma once

#include <QSize>

class QWidget;

namespace oskavin {

// Gives a new main window `wanted` as its size where that fits the available
// area of the screen that holds the mouse pointer, and leaves its place to
// the window system. Where it does not fit, the window takes that area
// itself. Once the window system has framed it, the frame is kept inside the
// available area of the screen it came up on: a title bar or panel the
// window did not know of shrinks or moves it, never the other way round.
void open_within_screen(QWidget *window, QSize wanted);

// Shows `window`, raised and focused; a minimised one comes back as it was
// before it was minimised, so that a maximised one stays maximised.
void bring_to_front(QWidget *window);

} // namespace oskavin
