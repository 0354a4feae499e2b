#pragma once

class QWidget;

namespace oskavin {

// Adds `screen` to `window`'s layout, filling the window while the window is
// large enough for it and scrolling when it is not, so the window needs no
// minimum size of its own. Returns the widget that holds the screen there;
// deleting it takes the screen out of the window with everything on it.
QWidget *add_scrolled_screen(QWidget *window, QWidget *screen);

} // namespace oskavin
