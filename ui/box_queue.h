#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class QMessageBox;
class QWidget;

namespace oskavin::ui {

// Warning boxes that wait their turn: each comes up when the handler running
// now has returned and every box before it has been closed, centred on its
// window, once that window is up and no other modal window is. None goes
// without a trace line.
class BoxQueue : public QObject {
    Q_OBJECT
public:
    // `window` outlives the queue.
    explicit BoxQueue(QWidget *window, QObject *parent = nullptr);
    // A box still waiting is left with a trace line, after its `untold`.
    ~BoxQueue() override;
    Q_DISABLE_COPY_MOVE(BoxQueue)

    // A box that matters only while the program runs (a save failed, which
    // the next save may mend); `details` is the system's reason, shown on
    // request.
    void show_later(const QString &title, const QString &message, const QString &details = {});
    // A box the user must know even if the program ends first: it is shown
    // by show_before_end(), and where nobody can read it, `untold` (if any)
    // keeps it for the next start to tell.
    void tell_later(const QString &title, const QString &message, std::function<void()> untold = {});
    // The window closes for good: each box still waiting that the user
    // must know comes up now over it, one after another, unless
    // `nobody_there` (which a signal may set while a box is up; `box` is
    // the box up meanwhile, which the signal closes). The others, and one
    // nobody read, leave as the destructor has them leave.
    void show_before_end(const bool &nobody_there, QPointer<QMessageBox> &box);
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
        bool must_know = false;
        std::function<void()> untold;
    };
    void queue(Pending pending);
    static void leave_unshown(const Pending &pending) noexcept;

    std::deque<Pending> waiting_;
    bool box_up_ = false;
    bool held_ = false;
    // A modal window of someone else's that the next box waits for.
    QPointer<QWidget> waited_for_;
};

} // namespace oskavin::ui
