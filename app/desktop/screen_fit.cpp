#include "app/desktop/screen_fit.h"

#include "ui/guarded.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace oskavin {

namespace {

QScreen *pointer_screen()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

QMargins frame_margins(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

// Shrinks and moves the window until its frame lies inside `area`; a window
// already inside is left alone.
void keep_inside(QWidget *window, const QRect &area)
{
    const QMargins margins = frame_margins(window);
    const QSize size = window->size().boundedTo(area.size().shrunkBy(margins)).expandedTo(QSize(1, 1));
    QRect frame(window->frameGeometry().topLeft(), size.grownBy(margins));
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    if (size != window->size())
        window->resize(size);
    if (frame.topLeft() != window->frameGeometry().topLeft())
        window->move(frame.topLeft());
}

// Watches the window while it comes up: the window system frames it (and
// tells the frame's size) some moments after it is shown.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget *window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && !shown_) {
            shown_ = true;
            margins_ = frame_margins(window_);
            fit();
            // Past this the window's place and size are the user's.
            QTimer::singleShot(3000, this, [this] { deleteLater(); });
        } else if (shown_ && (type == QEvent::Move || type == QEvent::Resize)) {
            // Only the frame's arrival moves the window; a move or resize
            // of the user's or the program's own is left as it is.
            const QMargins now = frame_margins(window_);
            if (now != margins_) {
                margins_ = now;
                fit();
            }
        }
        return false;
    }

private:
    void fit()
    {
        ui::guarded([this] {
            if (QScreen *screen = window_->screen(); screen && window_->isVisible())
                keep_inside(window_, screen->availableGeometry());
        });
    }

    QPointer<QWidget> window_;
    bool shown_ = false;
    QMargins margins_;
};

} // namespace

void open_within_screen(QWidget *window, QSize wanted)
{
    QScreen *screen = pointer_screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), wanted);
    if (area.width() >= wanted.width() && area.height() >= wanted.height()) {
        window->resize(wanted);
    } else {
        window->setScreen(screen);
        window->resize(wanted.boundedTo(area.size()));
        window->move(area.topLeft());
    }
    new FrameWatch(window);
}

void bring_to_front(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace oskavin
