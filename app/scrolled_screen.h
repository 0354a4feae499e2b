#pragma once

class QWidget;

namespace oskavin {

// A screen in the window and the widget that holds it there, whose deletion
// takes the screen out of the window with everything on it.
struct ScrolledScreen {
    QWidget *holder = nullptr;
    QWidget *screen = nullptr;
};

// Adds to `window`'s layout a screen that fills the window while the window
// is large enough for it and scrolls when it is not, so the window needs no
// minimum size of its own. The caller fills the screen.
ScrolledScreen add_scrolled_screen(QWidget *window);

} // namespace oskavin
