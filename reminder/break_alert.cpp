#include "reminder/break_alert.h"

#include "ui/guarded.h"
#include "ui/look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace oskavin {

namespace {

constexpr char16_t ALERT_YELLOW[] = u"#f1c40f";
// How far each alert opens from one still open, down and to the right.
constexpr int CASCADE_STEP = 32;

// Assistive technology meets the alert as an alert, named by its title and
// described by its message, as it meets a message box.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(BreakAlert *alert) : QAccessibleWidget(alert, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *alert = static_cast<const BreakAlert *>(widget());
        if (t == QAccessible::Name)
            return alert->windowTitle();
        if (t == QAccessible::Description && alert->message)
            return alert->message->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *alert_accessible(const QString &, QObject *object)
{
    if (auto *alert = qobject_cast<BreakAlert *>(object))
        return new AlertAccessible(alert);
    return nullptr;
}

// Whether an alert whose frame stands at `frame` holds `place`: any frame
// nearer to it than half a step does, so that a border the window manager
// drew otherwise than expected does not free a place.
bool holds(const QPoint &frame, const QPoint &place)
{
    return std::abs(frame.x() - place.x()) < CASCADE_STEP / 2 && std::abs(frame.y() - place.y()) < CASCADE_STEP / 2;
}

// Where the frame of a new alert goes: centred in `area`, or, where open
// alerts' frames already are, the first step of a cascade down and to the
// right that none of them holds. A cascade that would leave the area starts
// again at the centre's height, further right, so every alert stays inside
// the area.
QPoint cascade_place(const QRect &area, const QSize &frame, const QList<QPoint> &taken)
{
    QRect centred(QPoint(0, 0), frame);
    centred.moveCenter(area.center());
    const int room_down = std::max(0, area.bottom() - centred.bottom()) / CASCADE_STEP;
    const int room_right = std::max(0, area.right() - centred.right()) / CASCADE_STEP;
    const int steps = std::min(room_down, room_right) + 1;
    const int columns = std::max(1, (room_right + 1) / steps);
    QList<QPoint> places;
    for (int column = 0; column < columns; ++column)
        for (int step = 0; step < steps; ++step)
            places.append(centred.topLeft() + QPoint((column * steps + step) * CASCADE_STEP, step * CASCADE_STEP));
    for (const QPoint &place : places)
        if (std::none_of(taken.begin(), taken.end(), [&place](const QPoint &held) { return holds(held, place); }))
            return place;
    // Every place is taken: the places are used again in turn.
    return places[taken.size() % places.size()];
}

} // namespace

BreakAlert::BreakAlert(QWidget *main_window)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint)
{
    static const bool factory_installed = (QAccessible::installFactory(alert_accessible), true);
    (void)factory_installed;
    setAttribute(Qt::WA_DeleteOnClose);
    // The alert comes up while the user may be typing elsewhere; it stays on
    // top without taking the keyboard, so a key meant for another window
    // does not close it unseen.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral(u"OSKAVIN - Nhắc nghỉ"));
    resize(460, 230);
    const QColor yellow = ui::colour(ALERT_YELLOW);
    const QColor dark = ui::colour(ui::HEADING_COLOUR);
    ui::fill_background(this, yellow);

    heading = ui::make_label(QStringLiteral(u"Đã đến giờ nghỉ giải lao"), this, ui::arial(18, true), yellow, dark);
    message = ui::make_label(QStringLiteral(u"Hãy đứng dậy, uống nước và rời mắt khỏi màn hình vài phút."),
                             this, ui::arial(11), yellow, dark);
    message->setAlignment(Qt::AlignCenter);
    snooze_button = new QPushButton(QStringLiteral(u"Nhắc lại sau 5 phút"), this);
    // Wide enough for its longer text.
    ui::style_button(snooze_button, ui::colour(ui::ACTION_BLUE), ui::arial(11, true), 20);
    close_button = new QPushButton(QStringLiteral(u"Đã hiểu"), this);
    // The button is as dark as the usual focus frame, so its frame is white.
    ui::style_button(close_button, ui::colour(ui::CLOSE_DARK), ui::arial(11, true), 15,
                     ui::colour(ui::PAGE_WHITE));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto add = [column](QWidget *widget, int margin) {
        column->addSpacing(margin);
        column->addWidget(widget, 0, Qt::AlignHCenter);
        column->addSpacing(margin);
    };
    add(heading, 25);
    add(message, 10);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(snooze_button);
    buttons->addWidget(close_button);
    buttons->addStretch(1);
    column->addSpacing(15);
    column->addLayout(buttons);
    column->addSpacing(15);
    column->addStretch(1);

    // It belongs to the main window, and goes with it, without being its
    // transient: window managers hide transients with their minimised main
    // window, and the alert must come up over everything even then.
    create();
    windowHandle()->setTransientParent(nullptr);

    // Closing the main window ends the program, which closes this alert in
    // turn; that close is not the user's answer.
    if (main_window)
        main_window->installEventFilter(this);

    close_button->setFocus();
    connect(close_button, &QPushButton::clicked, this, [this] { ui::guarded([this] { close(); }); });
    connect(snooze_button, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            snoozing_ = true;
            close();
        });
    });
    // Outside a dialog a button has no Enter or Escape of its own: Escape
    // closes the alert, Enter presses the button that has the focus.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { ui::guarded([this] { close(); }); });
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            ui::guarded([this] {
                if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
                    button->click();
                else
                    close();
            });
        });
    }
}

void BreakAlert::offer_snooze(bool offered)
{
    // Hidden, it also leaves the keyboard's order.
    if (!offered && snooze_button->hasFocus())
        close_button->setFocus();
    snooze_button->setVisible(offered);
}

void BreakAlert::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted() || answered_)
        return;
    answered_ = true;
    if (snoozing_)
        Q_EMIT snoozed();
    else
        Q_EMIT dismissed();
}

bool BreakAlert::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Close)
        answered_ = true;
    return QWidget::eventFilter(watched, event);
}

void BreakAlert::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (placed_ || event->spontaneous())
        return;
    placed_ = true;
    // Placed before the window is mapped, so the window manager takes the
    // position as the program's own instead of putting it where it likes.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Places are worked out for frames, but a frame is known only once
        // the window manager has made it, and where it stands then is the
        // window manager's to say. So every alert is counted by its window,
        // which the program places itself, and one frame's borders (an open
        // alert's, else what the window system already knows) turn windows
        // into frames: open alerts and the new one are then compared alike.
        QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        QList<const BreakAlert *> open;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *other = qobject_cast<const BreakAlert *>(window);
                other && other != this && other->placed_ && other->isVisible() && other->screen() == screen)
                open.append(other);
        for (const BreakAlert *other : open)
            if (const QRect frame = other->frameGeometry(), inside = other->geometry();
                frame.height() > inside.height() && frame.contains(inside))
                margins = QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                                   frame.right() - inside.right(), frame.bottom() - inside.bottom());
        const QPoint border(margins.left(), margins.top());
        QList<QPoint> taken;
        for (const BreakAlert *other : open)
            taken.append(other->geometry().topLeft() - border);
        const QPoint place = cascade_place(screen->availableGeometry(), size().grownBy(margins), taken);
        if (windowHandle())
            windowHandle()->setScreen(screen);
        // The window's own place, without its frame.
        setGeometry(QRect(place + border, size()));
    }
    raise();
    // Once mapped: the window manager marks it as asking for attention.
    QMetaObject::invokeMethod(this, [this] {
        ui::guarded([this] {
            raise();
            QApplication::alert(this);
        });
    }, Qt::QueuedConnection);
}

} // namespace oskavin
