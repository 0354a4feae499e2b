#include "ui/box_queue.h"

#include "ui/boxes.h"
#include "ui/guarded.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace oskavin::ui {

BoxQueue::BoxQueue(QWidget *window, QObject *parent) : QObject(parent), window_(window)
{
    window_->installEventFilter(this);
}

void BoxQueue::show_later(const QString &title, const QString &message, const QString &details)
{
    // Shown once the action that asked for it has run to its end (fields
    // cleared, worker started, alert open), so that nothing waits for the box.
    waiting_.push_back({title, message, details});
    Q_EMIT waiting_changed();
    QMetaObject::invokeMethod(this, &BoxQueue::show_next, Qt::QueuedConnection);
}

bool BoxQueue::eventFilter(QObject *watched, QEvent *event)
{
    // A box waiting for the window to be up, or for another modal window to go.
    if ((watched == window_ && event->type() == QEvent::Show)
        || (watched == waited_for_ && watched != window_ && event->type() == QEvent::Hide)) {
        if (watched != window_) {
            watched->removeEventFilter(this);
            waited_for_ = nullptr;
        }
        QMetaObject::invokeMethod(this, &BoxQueue::show_next, Qt::QueuedConnection);
    }
    return false;
}

void BoxQueue::show_next()
{
    guarded([this] {
        if (box_up_ || held_)
            return;
        while (!waiting_.empty()) {
            // A box is centred on its window: it waits for the window to be
            // up (the event filter sees it shown), and for any other modal
            // window to close.
            if (!window_->isVisible())
                return;
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (modal != waited_for_) {
                    waited_for_ = modal;
                    modal->installEventFilter(this);
                }
                return;
            }
            const Pending next = waiting_.front();
            waiting_.pop_front();
            Q_EMIT waiting_changed();
            box_up_ = true;
            show_box(window_, QMessageBox::Warning, next.title, next.message, nullptr, next.details);
            box_up_ = false;
            if (held_)
                return;
        }
    });
}

} // namespace oskavin::ui
