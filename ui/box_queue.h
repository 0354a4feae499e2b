#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QWidget;

namespace oskavin::ui {

// Warning boxes that wait their turn: each comes up when the handler running
// now has returned and every box before it has been closed, centred on its
// window, once that window is up and no other modal window is.
class BoxQueue : public QObject {
    Q_OBJECT
public:
    // `window` outlives the queue.
    explicit BoxQueue(QWidget *window, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BoxQueue)

    // `details` is the system's reason, shown on request.
    void show_later(const QString &title, const QString &message, const QString &details = {});
    bool empty() const { return waiting_.empty(); }
    // While held, no box comes up: the window is closing, with boxes of its
    // own. The boxes waiting stay.
    void hold(bool held) { held_ = held; }

Q_SIGNALS:
    // A box joined the queue or left it.
    void waiting_changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_next();

    QWidget *const window_;
    struct Pending {
        QString title;
        QString message;
        QString details;
    };
    std::deque<Pending> waiting_;
    bool box_up_ = false;
    bool held_ = false;
    // A modal window of someone else's that the next box waits for.
    QPointer<QWidget> waited_for_;
};

} // namespace oskavin::ui
