#pragma once

class QWidget;

namespace oskavin {

// Adds to `window`'s layout a screen that fills the window while the window
// is large enough for it and scrolls when it is not, so the window needs no
// minimum size of its own. Returns the screen, for the caller to fill.
QWidget *add_scrolled_screen(QWidget *window);

} // namespace oskavin
