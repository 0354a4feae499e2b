#include "ui/box_queue.h"

#include "ui/boxes.h"
#include "ui/guarded.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace oskavin::ui {

BoxQueue::BoxQueue(QWidget *window, QObject *parent) : QObject(parent), window_(window)
{
    window_->installEventFilter(this);
}

BoxQueue::~BoxQueue()
{
    for (const Pending &pending : waiting_)
        leave_unshown(pending);
}

void BoxQueue::show_later(const QString &title, const QString &message, const QString &details)
{
    queue({title, message, details, false, {}});
}

void BoxQueue::tell_later(const QString &title, const QString &message, std::function<void()> untold)
{
    queue({title, message, {}, true, std::move(untold)});
}

void BoxQueue::queue(Pending pending)
{
    // Shown once the action that asked for it has run to its end (fields
    // cleared, worker started, alert open), so that nothing waits for the box.
    waiting_.push_back(std::move(pending));
    Q_EMIT waiting_changed();
    QMetaObject::invokeMethod(this, &BoxQueue::show_next, Qt::QueuedConnection);
}

void BoxQueue::show_before_end(const bool &nobody_there, QPointer<QMessageBox> &box)
{
    // Held meanwhile, so that no box comes up a second way; one that joins
    // meanwhile is taken too.
    const bool held = std::exchange(held_, true);
    while (!waiting_.empty()) {
        const Pending next = std::move(waiting_.front());
        waiting_.pop_front();
        Q_EMIT waiting_changed();
        if (next.must_know && !nobody_there) {
            show_box(window_, QMessageBox::Warning, next.title, next.message, &box, next.details);
            // A signal that closed the box may have come before anyone read it.
            if (!nobody_there)
                continue;
        }
        leave_unshown(next);
    }
    held_ = held;
}

void BoxQueue::leave_unshown(const Pending &pending) noexcept
{
    guarded([&pending] {
        if (pending.untold)
            pending.untold();
        trace_failure(pending.must_know ? "a box the user must know went unread"
                                        : "a box was not shown before the program ended",
                      pending.title.toLocal8Bit().constData());
    });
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
