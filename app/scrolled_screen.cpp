#include "app/scrolled_screen.h"

#include "ui/look.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oskavin {

QWidget *add_scrolled_screen(QWidget *window, QWidget *screen)
{
    auto *scroll = new QScrollArea(window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area is no stop of its own for Tab; its screen's widgets are.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::fill_background(scroll->viewport(), ui::colour(ui::WINDOW_BACKGROUND));

    // The holder has its layout before it goes into the scroll area, so the
    // screen's size as it is filled reaches the scroll area.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    ui::fill_background(holder, ui::colour(ui::WINDOW_BACKGROUND));
    scroll->setWidget(holder);

    window->layout()->addWidget(scroll);
    return scroll;
}

} // namespace oskavin
