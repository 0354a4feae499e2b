#include "ui/lazy_page.h"

#include <QList>

namespace oskavin::ui {

void LazyPage::build()
{
    if (built_)
        return;
    built_ = true;
    build_widgets();
    // Widgets made in a window join the end of its focus chain; made at
    // once, they would stand right after the page itself, before whatever
    // was made after it (the next page, the widgets beside the tabs). The
    // keyboard goes through them in that order again.
    QWidget *before = previousInFocusChain();
    while (before != this && before->focusPolicy() == Qt::NoFocus && before != window())
        before = before->previousInFocusChain();
    QList<QWidget *> own;
    for (QWidget *next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && next->focusPolicy() != Qt::NoFocus)
            own.append(next);
    }
    for (QWidget *widget : std::as_const(own)) {
        QWidget::setTabOrder(before, widget);
        before = widget;
    }
}

void LazyPage::setVisible(bool visible)
{
    if (visible)
        build();
    QWidget::setVisible(visible);
}

} // namespace oskavin::ui
