#include "app/main_window.h"

#include "ui/caret_rest.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace oskavin {

namespace {

// Assistive technology sees a plain top-level widget as a filler; the main
// window is the application's frame.
QAccessibleInterface *main_window_accessible(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<MainWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    static const bool factory_installed = (QAccessible::installFactory(main_window_accessible), true);
    (void)factory_installed;
    // The caret stops blinking while the user rests, for as long as the window lives.
    new ui::CaretRest(this);
}

} // namespace oskavin
