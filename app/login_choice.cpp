/*
 * Ties the start-at-login setting to the autostart entry itself: the window's check box and the
 * tray's mark both show what read_login_start finds, and a click writes or removes the entry. Each
 * change ends by reading the entry again rather than trusting the click, so a change that failed
 * still shows the old state. The failure is then traced and told in a critical box over the
 * window, which bring_to_front raises first where it is set.
 */
#include "app/login_choice.h"

#include "app/desktop/login_start.h"
#include "app/tray_icon.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"

#include <QCheckBox>
#include <QDir>

#include <optional>
#include <utility>

namespace oskavin {

LoginChoice::LoginChoice(QWidget *window, QString entry, QString program, QString folder, QObject *parent)
    : QObject(parent), window_(window), entry_(std::move(entry)), program_(std::move(program)),
      folder_(std::move(folder))
{
}

QCheckBox *LoginChoice::make_box()
{
    box_ = new QCheckBox(QStringLiteral(u"Tự mở khi đăng nhập"));
    box_->setObjectName(QStringLiteral("login_box"));
    box_->setAccessibleName(box_->text());
    box_->setFont(ui::arial(10));
    box_->setBackgroundRole(QPalette::Window);
    ui::fill_background(box_, ui::colour(ui::WINDOW_BACKGROUND));
    // A click has toggled the box already; what it shows is the entry's,
    // also after a click dropped while a box is up.
    connect(box_, &QCheckBox::clicked, this, [this](bool on) {
        // taken tells whether ui::pressed ran the change; where it did not, show() undoes the
        // box's own toggle.
        bool taken = false;
        ui::pressed([this, on, &taken] {
            taken = true;
            set(on);
        });
        if (!taken)
            ui::guarded([this] { show(); });
    });
    return box_;
}

void LoginChoice::show_in_tray(TrayIcon *tray)
{
    tray_ = tray;
}

void LoginChoice::show()
{
    const LoginStart start = read_login_start(entry_, folder_);
    const bool here = start.kind == LoginStart::Here;
    if (box_) {
        box_->setChecked(here);
        // The tooltip names the other data folder only for an entry of the program's own that
        // starts it elsewhere.
        box_->setToolTip(start.kind == LoginStart::Elsewhere
                             ? QStringLiteral(u"Đang tự mở với tệp dữ liệu trong %1")
                                   .arg(QDir::toNativeSeparators(start.folder))
                             : QString());
    }
    if (tray_)
        tray_->set_login_start(here);
}

void LoginChoice::set(bool on)
{
    std::optional<QString> failure;
    if (on && read_login_start(entry_, folder_).kind == LoginStart::Foreign) {
        // The user's own entry is theirs to change.
        failure = QStringLiteral(u"Đã có mục tự mở khi đăng nhập do người dùng viết: %1")
                      .arg(QDir::toNativeSeparators(entry_));
    } else {
        failure = on ? write_login_start(entry_, program_, folder_) : remove_login_start(entry_);
    }
    // show() runs before any box, so the check box and the tray already show the entry's real
    // state while the failure is told.
    show();
    if (!failure)
        return;
    ui::trace_failure("the start at login was not changed", failure->toLocal8Bit().constData());
    // A choice made from the tray's menu is told over the window.
    if (bring_to_front)
        bring_to_front();
    ui::Box box(QMessageBox::Critical, on ? QStringLiteral(u"Không bật được") : QStringLiteral(u"Không tắt được"),
                on ? QStringLiteral(u"Không ghi được mục tự mở khi đăng nhập.")
                   : QStringLiteral(u"Không xóa được mục tự mở khi đăng nhập."),
                window_);
    ui::add_close_button(box);
    ui::set_details(box, *failure);
    box.exec();
}

} // namespace oskavin
