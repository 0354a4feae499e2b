#pragma once

#include "reminder/break_desktop.h"
#include "reminder/countdown_run.h"
#include "store/document_fwd.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

class QCloseEvent;
class QMessageBox;
class QTabWidget;
class QWidget;

namespace oskavin {

class AttentionLine;
class LoginChoice;
class SaveReports;
class DesktopNotifications;
class TimerTab;
class TrayIcon;

namespace ui {
class BoxQueue;
}

// What the program takes from its surroundings; tests replace each of these.
struct ClientOptions {
    std::string data_path = CLIENT_DATA_FILE;
    WallClock clock = &QDateTime::currentDateTime;
    // One counted second of the break reminder, on the clock below.
    std::chrono::nanoseconds tick = std::chrono::seconds(1);
    std::shared_ptr<CountdownClock> countdown_clock = system_countdown_clock();
    // What the break reminder asks of the desktop; the program gives the
    // real one, tests their own or none.
    BreakDesktop break_desktop;
    // Packages near their expiry are told on the desktop as well. The
    // program turns this on; tests and tools leave the user's desktop alone
    // unless they ask for it.
    bool desktop_notifications = false;
    // The icon in the desktop's tray, where the desktop has one; off for
    // tests and tools unless they ask for it, like the notifications.
    bool tray = false;
    // The start at login: only the tray icon shows (where there is none,
    // the window opens minimised).
    bool quiet = false;
    // Where the start at login's entry goes (empty: the user's autostart
    // folder), and the program it starts (empty: this one).
    QString autostart_dir;
    QString program_path;
};

// The application: the document, the main window's current screen and the
// operations of every screen and tab. The window is the caller's and must
// outlive the application; the screen shown in it is the application's own
// and goes before the document does. A QObject for its connections and its
// event filter; it has no signals, slots or properties of its own.
class OskavinClient : public QObject {
public:
    explicit OskavinClient(QWidget *root, ClientOptions options = {});
    ~OskavinClient() override;
    Q_DISABLE_COPY_MOVE(OskavinClient)

    QWidget *const root;

    // The whole document, as a new value.
    Document data() const;
    ClientStore &store() { return *store_; }

    void clear_root();
    void show_eula_screen();
    void show_main_app();

    // Shows the main window as the start asks: at once, or for a quiet
    // start of the main screen only once the tray has been looked for.
    void show_at_start();
    // The tray icon, once the main screen has been built with one asked for.
    TrayIcon *tray() const { return tray_; }

    // A signal asks the program to end: the main window closes as the user
    // closes it, with one try of the last save and no box.
    void end_for_signal();

    // True when the data file is there but this user may not read it. No
    // screen is built: nothing done in such a run could be kept. The start
    // tells it with tell_cannot_read() and ends with status 1.
    bool cannot_read() const;
    // The box that names the file and says what to do; it belongs to no window.
    void tell_cannot_read();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tabs of the main screen, each a page of its own.
    QWidget *setup_subscriptions_tab();
    QWidget *setup_timer_tab();
    QWidget *setup_logs_tab();
    // Shows `screen` in the main window in place of the one before; it is
    // the application's until the next switch.
    QWidget *new_screen(QWidget *screen);
    // Every close of the main window comes here: the last save, the box
    // that offers to try it again, and the status the program ends with.
    void close_main_window(QCloseEvent *event);
    // Commits an edit left open in a cell; false when its text was refused
    // and its editor, with the box that says why, stays open.
    bool commit_open_edit();
    // A change whose save failed gets one more chance to reach the file, and
    // while that fails a box lets the user free space and try again. False
    // when the change is lost.
    bool save_before_exit();
    // While the window closes, the saves are told by its own boxes.
    void set_exiting(bool exiting);
    // The desktop notification of the packages that need attention, if any.
    void tell_of_expiries();
    // The notification's "Mở": the main window comes to the front on the
    // subscriptions tab.
    void open_subscriptions();
    // The main window shown, raised and focused, on the tab it had.
    void bring_to_front();
    // What is chosen outside the window (the tray's menu and icon, a
    // notification) follows the window's own rule: while one of the
    // program's boxes is up, the choice is dropped and the box comes to the
    // front, over its window, to be answered first. True when it was dropped.
    bool box_in_the_way();
    void make_tray();
    void update_tray();
    // The tray's start or stop: the break tab's own handler, with the
    // window shown first when a box will refuse the start.
    void toggle_timer_from_tray();

    // Declared first, so that it goes last: the screen and its tabs read it.
    std::unique_ptr<ClientStore> store_;
    // Before the screen too: what its tabs save as they go is still told.
    std::unique_ptr<ui::BoxQueue> boxes_;
    std::unique_ptr<SaveReports> reports_;
    std::chrono::nanoseconds tick_;
    std::shared_ptr<CountdownClock> countdown_clock_;
    BreakDesktop break_desktop_;
    // The screen shown in the main window, with everything on it.
    std::unique_ptr<QWidget> screen_;
    QPointer<QTabWidget> tabs_;
    DesktopNotifications *notifications_ = nullptr;
    bool tray_wanted_ = false;
    bool quiet_ = false;
    TrayIcon *tray_ = nullptr;
    QPointer<TimerTab> timer_tab_;
    QPointer<AttentionLine> attention_line_;
    LoginChoice *const login_choice_;
    bool expiries_told_ = false;
    bool exiting_ = false;
    bool ending_by_signal_ = false;
    QPointer<QMessageBox> exit_box_;
};

} // namespace oskavin
