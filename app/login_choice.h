#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QWidget;

namespace oskavin {

class TrayIcon;

// "Tự mở khi đăng nhập", in the window and in the tray's menu: the choice
// writes or removes the autostart entry, and both show what the entry then
// says. A failure is told in a box over `window`, brought to the front first.
class LoginChoice : public QObject {
public:
    // `entry` is the autostart entry's path, `program` the program it
    // starts, `folder` the one it starts in, which names the data file.
    LoginChoice(QWidget *window, QString entry, QString program, QString folder, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LoginChoice)

    // The window's box for the choice; it belongs to the caller.
    QCheckBox *make_box();
    void show_in_tray(TrayIcon *tray);
    // Shows what the entry says, in the box and in the tray's menu.
    void show();
    void set(bool on);

    // Brings the window to the front, before a box is shown over it.
    std::function<void()> bring_to_front;

private:
    QWidget *const window_;
    const QString entry_;
    const QString program_;
    const QString folder_;
    QPointer<QCheckBox> box_;
    QPointer<TrayIcon> tray_;
};

} // namespace oskavin
