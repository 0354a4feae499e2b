#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace oskavin {

class XembedWatch;

// What the tray icon tells.
struct TrayState {
    bool timer_running = false;
    bool paused = false;
    std::int64_t time_left = 0;
    // The warning line's text, empty while no package needs attention, and
    // the colours of its most urgent part.
    QString attention;
    QColor attention_fill;
    QColor attention_outline;
    // A box waits for the window to be shown.
    bool box_waiting = false;
    bool operator==(const TrayState &) const = default;
};

// The countdown as the icon draws it: the minutes left, rounded up, or in
// the last minute the seconds with "s"; empty while no countdown runs.
QString tray_clock(const TrayState &state);
// "Nghỉ giải lao sau {n} phút", "... {s} giây" or "Bộ nhắc nghỉ đang dừng";
// then the warning line or "Không có gói nào cần gia hạn"; then, while a box
// waits, a line that says so.
QString tray_tooltip(const TrayState &state);
// The program's icon at `size` pixels, with the clock drawn across its lower
// half and the urgent mark in its upper right corner.
QImage tray_image(const QIcon &base, int size, const TrayState &state);

// The icon in the desktop's tray, with its menu. Qt decides once per process,
// the first time an icon is made or the tray is asked for, whether the
// desktop has a StatusNotifierItem host; so the icon is made only once one
// is there (or, without one, an XEmbed tray is): a host that comes later is
// watched for on the session bus, an XEmbed tray that comes later on the X
// server, and the icon, once made, follows a host that restarts by itself.
// Where the desktop has no tray, nothing is shown.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;
    Q_DISABLE_COPY_MOVE(TrayIcon)

    void set_state(const TrayState &state);
    const TrayState &state() const { return state_; }
    // True once the icon is in a tray.
    bool shown() const;
    // True once the first look for a tray has ended, shown or not.
    bool settled() const { return settled_; }
    // The menu, built in one place (build_menu); its actions are the
    // signals below.
    QMenu *menu() const { return menu_; }
    void set_login_start(bool on);

Q_SIGNALS:
    void open_requested();
    void toggle_timer_requested();
    // One of the pause's lengths was chosen, in minutes.
    void pause_requested(int minutes);
    void login_start_toggled(bool on);
    void quit_requested();
    // The first look for a tray has ended; `shown` tells whether the icon is in one.
    void first_look_done(bool shown);

private Q_SLOTS:
    void host_registered();

private:
    void build_menu();
    void watch_hosts();
    void ask_for_host();
    void host_appeared();
    // While no icon is made, hears of an XEmbed tray coming, and makes the
    // icon if one is there already.
    void watch_xembed();
    void xembed_tray_came();
    void make_icon();
    void settle();
    void update_icon();
    // Whether a countdown runs, as the start/stop item says, and whether it
    // can be paused.
    void update_timer_item();

    QMenu *menu_ = nullptr;
    QAction *timer_action_ = nullptr;
    QMenu *pause_menu_ = nullptr;
    QAction *login_action_ = nullptr;
    QSystemTrayIcon *icon_ = nullptr;
    QDBusServiceWatcher *watcher_ = nullptr;
    std::unique_ptr<XembedWatch> xembed_watch_;
    TrayState state_;
    QString shown_clock_;
    QString shown_tooltip_;
    bool drawn_ = false;
    bool settled_ = false;
};

} // namespace oskavin
