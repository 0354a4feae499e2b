#include "reminder/break_alert.h"

#include "ui/guarded.h"
#include "ui/look.h"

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

namespace oskavin {

namespace {

constexpr char16_t ALERT_YELLOW[] = u"#f1c40f";

} // namespace

BreakAlert::BreakAlert(QWidget *main_window)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint)
{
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

void BreakAlert::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted() || answered_)
        return;
    answered_ = true;
    if (snoozing_)
        emit snoozed();
    else
        emit dismissed();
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
        // The frame's size where the window system already tells it.
        const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        QRect frame(QPoint(0, 0), size().grownBy(margins));
        frame.moveCenter(screen->availableGeometry().center());
        if (windowHandle())
            windowHandle()->setScreen(screen);
        move(frame.topLeft());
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
