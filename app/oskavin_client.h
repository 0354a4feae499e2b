#pragma once

#include "agreement/eula_screen.h"
#include "reminder/timer_tab.h"
#include "store/client_store.h"
#include "subscriptions/subscriptions_tab.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QMessageBox;
class QLineEdit;
class QPushButton;
#include <QTabWidget>
class QTableView;
class QWidget;

namespace oskavin {

class DesktopNotifications;

// What the program takes from its surroundings; tests replace each of these.
struct ClientOptions {
    std::string data_path = CLIENT_DATA_FILE;
    WallClock clock = &QDateTime::currentDateTime;
    // One counted second of the break reminder, on the clock below.
    std::chrono::nanoseconds tick = std::chrono::seconds(1);
    std::shared_ptr<CountdownClock> countdown_clock = system_countdown_clock();
    // Packages near their expiry are told on the desktop as well. The
    // program turns this on; tests and tools leave the user's desktop alone
    // unless they ask for it.
    bool desktop_notifications = false;
};

// The application: the document, the main window's current screen and the
// operations of every screen, tab and button.
class OskavinClient : public QObject {
    Q_OBJECT
public:
    explicit OskavinClient(QWidget *root, ClientOptions options = {});
    ~OskavinClient() override;
    Q_DISABLE_COPY_MOVE(OskavinClient)

    QWidget *const root;

    // The whole document, as a new value.
    Document data() const { return store_.document(); }
    ClientStore &store() { return store_; }

    void clear_root();
    void show_eula_screen();
    void show_main_app();
    void setup_subscriptions_tab(QWidget *parent);
    void setup_timer_tab(QWidget *parent);
    void setup_logs_tab(QWidget *parent);

    void add_subscription();
    void delete_subscription();
    void refresh_subscriptions();
    void toggle_timer();
    void accept_eula();

    bool timer_running() const;
    std::int64_t time_left() const;
    bool agree_var() const;

    // The widgets of the screen shown; null while another screen is up.
    QTabWidget *tabs() const { return tabs_; }
    QLineEdit *service_entry() const;
    QLineEdit *expiry_entry() const;
    QLineEdit *note_entry() const;
    QTableView *subs_tree() const;
    QLineEdit *minutes_entry() const;
    QLabel *countdown_label() const;
    QPushButton *timer_button() const;

    // Called when the main window closes: a change whose save failed gets one
    // more chance to reach the file, and while that fails a box lets the user
    // free space and try again. False when the change is lost.
    bool save_before_exit();
    // A signal asks the program to end: the main window closes as the user
    // closes it, with one try of the last save and no box.
    void end_for_signal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *new_screen();
    void told_of_save(const SaveError *error);
    void told_of_change(const std::string &kept_as);
    // A warning box, shown when the handler running now has returned.
    void show_later(const QString &title, const QString &message);
    // The desktop notification of the packages that need attention, if any.
    void tell_of_expiries();
    // The notification's "Mở": the main window comes to the front on the
    // subscriptions tab.
    void open_subscriptions();

    ClientStore store_;
    std::chrono::nanoseconds tick_;
    std::shared_ptr<CountdownClock> countdown_clock_;
    QPointer<QTabWidget> tabs_;
    QPointer<SubscriptionsTab> subscriptions_;
    QPointer<TimerTab> timer_;
    QPointer<EulaScreen> eula_;
    DesktopNotifications *notifications_ = nullptr;
    bool expiries_told_ = false;
    // A run of failed saves is told once; the first save that works ends it.
    bool failure_told_ = false;
    // Another program's change to the file is told the first time only.
    bool change_told_ = false;
    bool exiting_ = false;
    bool ending_by_signal_ = false;
    QPointer<QMessageBox> exit_box_;
};

} // namespace oskavin
