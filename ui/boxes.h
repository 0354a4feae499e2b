#pragma once

// The message boxes every screen shows.

#include "ui/descriptor_reserve.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace oskavin::ui {

// A message box that comes up on the middle of the window it belongs to;
// without a window it stays where Qt puts it, the middle of the screen. Qt
// guesses the frame of a box it has not shown yet; the box is placed again
// once its size is final.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString &title, const QString &message, QWidget *parent)
        : QMessageBox(icon, title, message, NoButton, parent)
    {
        // A box holds up its own window only. A break alert is a window of
        // its own, kept above every other, and it may cover the box: were it
        // held up too, its buttons would do nothing while the box that holds
        // them sits out of sight beneath it.
        if (parent)
            setWindowModality(Qt::WindowModal);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        centre();
    }

    // A box sets its size again once its text is laid out.
    void resizeEvent(QResizeEvent *event) override
    {
        QMessageBox::resizeEvent(event);
        if (isVisible())
            centre();
    }

private:
    void centre()
    {
        if (!parentWidget())
            return;
        const QRect window = parentWidget()->window()->frameGeometry();
        const QSize size = frameGeometry().size();
        move(window.x() + (window.width() - size.width()) / 2, window.y() + (window.height() - size.height()) / 2);
    }
};

// Closes its box with the one button it has.
inline QPushButton *add_close_button(QMessageBox &box, const QString &text = QStringLiteral(u"Đóng"))
{
    QPushButton *close = box.addButton(text, QMessageBox::AcceptRole);
    close->setAccessibleName(text);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    return close;
}

// The system's reason for a failure, shown under the message on request:
// Qt adds the button that shows and hides it ("Hiện chi tiết..."), which
// closes nothing. Assistive technology reads that button by its text, which
// says what the next press does.
inline void set_details(QMessageBox &box, const QString &details)
{
    if (!details.isEmpty())
        box.setDetailedText(details);
}

// A modal box with one button, "Đóng", centred on the window of `parent`;
// with `details`, also the toggle that shows them. `shown` points at the box
// while it is up, so it can be closed from outside.
inline void show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &message,
                     QPointer<QMessageBox> *shown = nullptr, const QString &details = {})
{
    Box box(icon, title, message, parent);
    add_close_button(box);
    set_details(box, details);
    if (shown)
        *shown = &box;
    const ReserveForBox reserve;
    box.exec();
    if (shown)
        *shown = nullptr;
}

inline void show_error(QWidget *parent, const QString &title, const QString &message)
{
    show_box(parent, QMessageBox::Critical, title, message);
}

inline void show_warning(QWidget *parent, const QString &title, const QString &message)
{
    show_box(parent, QMessageBox::Warning, title, message);
}

// A warning box with two buttons of its own, "Thử lại" (try again, also
// Escape) and "Vẫn đóng" (close anyway); true when the user chose to try
// again. `box` points at the box while it is up, so it can be closed from
// outside. `details` as for show_box().
inline bool ask_retry(QWidget *parent, const QString &title, const QString &message, QPointer<QMessageBox> &box,
                      const QString &details = {})
{
    Box shown(QMessageBox::Warning, title, message, parent);
    QPushButton *retry = shown.addButton(QStringLiteral(u"Thử lại"), QMessageBox::AcceptRole);
    QPushButton *close = shown.addButton(QStringLiteral(u"Vẫn đóng"), QMessageBox::DestructiveRole);
    retry->setAccessibleName(retry->text());
    close->setAccessibleName(close->text());
    shown.setDefaultButton(retry);
    shown.setEscapeButton(retry);
    set_details(shown, details);
    box = &shown;
    const ReserveForBox reserve;
    shown.exec();
    box = nullptr;
    return shown.clickedButton() == retry;
}

} // namespace oskavin::ui
