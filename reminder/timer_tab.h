#pragma once

#include "reminder/break_desktop.h"
#include "reminder/countdown_run.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oskavin {

class BreakAlert;
class ClientStore;

// The break reminder tab: minutes, the clock, start and stop, and the alert
// of a completed run. Each start makes a new run with a worker of its own;
// only the current run's calls reach the widgets. Closing an alert while
// "Lặp lại" is ticked starts the next run, and the alert's snooze starts a
// short one, each only when no run is going. Its widgets carry object names
// ("minutes_entry", "countdown_label", "timer_button", "repeat_box").
class TimerTab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool timer_running READ timer_running)
    Q_PROPERTY(qint64 time_left READ time_left)
public:
    // `tick` is the length of one counted second on `clock`.
    TimerTab(ClientStore &store, std::chrono::nanoseconds tick,
             std::shared_ptr<CountdownClock> clock = system_countdown_clock(), QWidget *parent = nullptr);
    ~TimerTab() override;
    Q_DISABLE_COPY_MOVE(TimerTab)

    // What the tab asks of the desktop; none at first.
    void use_desktop(BreakDesktop desktop) { desktop_ = std::move(desktop); }

    void toggle_timer();
    // True when a toggle now would be a start that the minutes refuse.
    bool start_refused() const;
    bool timer_running() const;
    std::int64_t time_left() const;
    // The run last started, or null before the first start.
    std::shared_ptr<const CountdownRun> current_run() const { return run_; }

Q_SIGNALS:
    // Every text the clock is set to, in order.
    void clock_shown(const QString &text);

private:
    void start_timer();
    void stop_timer();
    void begin_run(std::int64_t seconds, const QString &log_entry);
    void alert_dismissed();
    void alert_snoozed();
    Q_INVOKABLE void deliver_posted();
    void show_time(const CountdownRun &run, std::int64_t seconds);
    void show_break_alert(const CountdownRun &run);
    // The run's worker could not go on: the tab is idle again, and says so.
    void show_failed_run(const CountdownRun &run);
    void show_idle();
    void show_running();
    void set_clock(const QString &text);
    // The open alerts offer their snooze only while no countdown runs.
    void offer_snooze();

    ClientStore &store_;
    QLineEdit *minutes_entry_ = nullptr;
    QLabel *countdown_label_ = nullptr;
    QPushButton *timer_button_ = nullptr;
    // "Lặp lại": unticked at every start and never stored.
    QCheckBox *repeat_box_ = nullptr;
    std::chrono::nanoseconds tick_;
    std::shared_ptr<CountdownClock> clock_;
    std::shared_ptr<CountdownLink> link_;
    std::shared_ptr<CountdownRun> run_;
    BreakDesktop desktop_;
    QList<QPointer<BreakAlert>> alerts_;
};

} // namespace oskavin
