#pragma once

#include "reminder/away.h"
#include "reminder/break_desktop.h"
#include "reminder/countdown_run.h"
#include "ui/lazy_page.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace oskavin {

class BreakAlert;
class ClientStore;

// The lengths a running countdown can be paused for, as the pause button's
// menu and the tray's offer them.
struct PauseChoice {
    const char16_t *text;
    int minutes;
};
inline constexpr PauseChoice PAUSE_CHOICES[] = {{u"30 phút", 30}, {u"1 giờ", 60}, {u"2 giờ", 120}};

// The break reminder tab: minutes, the clock, start and stop, and the alert
// of a completed run. Each start makes a new run with a worker of its own;
// only the current run's calls reach the widgets. Closing an alert while
// "Lặp lại" is ticked starts the next run, and the alert's snooze starts a
// short one, each only when no run is going.
//
// While a run goes, "Tạm dừng" holds it for a while: the run's time left
// stays, and a new run of that time, held until the pause is over, takes
// its place; "Tiếp tục" ends the pause at once. Asked of the desktop, the
// tab also follows the user's absences while a run goes: an absence of
// NATURAL_BREAK or more was the break, and the count starts again. A run
// that ends while the user is away, or while a full-screen window is
// active, keeps its alert until that is over.
//
// Its widgets carry object names ("minutes_entry", "countdown_label",
// "timer_button", "repeat_box", "pause_button", "pause_menu",
// "break_status"). Made when_shown, they are made at the latest by the
// first start.

class TimerTab : public ui::LazyPage {
    Q_OBJECT
    Q_PROPERTY(bool timer_running READ timer_running)
    Q_PROPERTY(qint64 time_left READ time_left)
public:
    // `tick` is the length of one counted second on `clock`.
    TimerTab(ClientStore &store, std::chrono::nanoseconds tick,
             std::shared_ptr<CountdownClock> clock = system_countdown_clock(), QWidget *parent = nullptr,
             ui::PageBuild when = ui::PageBuild::now);
    ~TimerTab() override;
    Q_DISABLE_COPY_MOVE(TimerTab)

    // What the tab asks of the desktop; nothing at first. Given before the
    // first start.
    void use_desktop(BreakDesktop desktop);

    void toggle_timer();
    // True when a toggle now would be a start that the minutes refuse.
    bool start_refused() const;
    // A run held by a pause counts as running, with its time left.
    bool timer_running() const;
    std::int64_t time_left() const;
    // The run last started, or null before the first start.
    std::shared_ptr<const CountdownRun> current_run() const { return run_; }
    bool paused() const { return paused_; }
    // Holds the running countdown for `minutes` (one of PAUSE_CHOICES); does
    // nothing while none counts.
    void pause_for(int minutes);
    // Alerts of ended runs that wait for the user to come back or leave
    // full screen.
    int waiting_alerts() const { return waiting_alerts_; }

Q_SIGNALS:
    // Every text the clock is set to, in order.
    void clock_shown(const QString &text);

protected:
    void build_widgets() override;

private:
    // The minutes the field holds, or would hold once made.
    QString minutes_text() const;
    void start_timer();
    void stop_timer();
    void begin_run(std::int64_t seconds, const QString &log_entry);
    void alert_dismissed();
    void alert_snoozed();
    void resume();
    void deliver_posted();
    void show_time(const CountdownRun &run, std::int64_t seconds);
    void show_break_alert(const CountdownRun &run);
    // The run's worker could not go on: the tab is idle again, and says so.
    void show_failed_run(const CountdownRun &run);
    void show_resumed(const CountdownRun &run);
    void open_alert();
    // Opens the waiting alerts once the user is there and no full-screen
    // window is active.
    void open_waiting_alerts();
    void show_idle();
    void show_running();
    void show_status();
    void set_clock(const QString &text);
    // The open alerts offer their snooze only while no countdown runs.
    void offer_snooze();

    // Presence is asked while a run counts or an alert waits, and the
    // full-screen window while an alert waits for it; never otherwise.
    void watch_presence();
    void ask_presence();
    void presence_told(qint64 idle_ms, bool locked);
    void presence_unknown();
    void came_back(std::chrono::nanoseconds absence);

    ClientStore &store_;
    QLineEdit *minutes_entry_ = nullptr;
    QLabel *countdown_label_ = nullptr;
    QPushButton *timer_button_ = nullptr;
    // "Lặp lại": unticked at every start and never stored.
    QCheckBox *repeat_box_ = nullptr;
    QPushButton *pause_button_ = nullptr;
    QMenu *pause_menu_ = nullptr;
    // One line under the clock: the pause, else the wait for full screen to
    // end, else that the absences cannot be followed here.
    QLabel *status_line_ = nullptr;
    std::chrono::nanoseconds tick_;
    std::shared_ptr<CountdownClock> clock_;
    std::shared_ptr<CountdownLink> link_;
    std::shared_ptr<CountdownRun> run_;
    BreakDesktop desktop_;
    QList<QPointer<BreakAlert>> alerts_;

    bool paused_ = false;
    QString paused_until_;
    AwayWatch away_;
    QTimer *presence_timer_ = nullptr;
    QTimer *full_screen_timer_ = nullptr;
    bool asking_ = false;
    bool presence_known_ = false;
    // No source answered the first ask: the tab says so, and asks no more.
    bool presence_missing_ = false;
    int waiting_alerts_ = 0;
    bool full_screen_ = false;
};

} // namespace oskavin
