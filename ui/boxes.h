#pragma once

// The message boxes every screen shows.

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace oskavin::ui {

inline void show_error(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox::critical(parent, title, message);
}

inline void show_warning(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox::warning(parent, title, message);
}

// A warning box with two buttons of its own, "Thử lại" (try again, also
// Escape) and "Đóng" (close anyway); true when the user chose to try again.
// `box` points at the box while it is up, so it can be closed from outside.
inline bool ask_retry(QWidget *parent, const QString &title, const QString &message, QPointer<QMessageBox> &box)
{
    QMessageBox shown(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    QPushButton *retry = shown.addButton(QStringLiteral(u"Thử lại"), QMessageBox::AcceptRole);
    QPushButton *close = shown.addButton(QStringLiteral(u"Đóng"), QMessageBox::DestructiveRole);
    retry->setAccessibleName(retry->text());
    close->setAccessibleName(close->text());
    shown.setDefaultButton(retry);
    shown.setEscapeButton(retry);
    box = &shown;
    shown.exec();
    box = nullptr;
    return shown.clickedButton() == retry;
}

} // namespace oskavin::ui
