#pragma once

#include "reminder/countdown_run.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace oskavin {

class ClientStore;

// The break reminder tab: minutes, the clock, start and stop, and the alert
// of a completed run. Lives as long as its page. Each start makes a new run
// with a worker of its own; only the current run's calls reach the widgets.
class TimerTab : public QObject {
    Q_OBJECT
public:
    TimerTab(QWidget *page, ClientStore &store, std::chrono::nanoseconds tick);
    ~TimerTab() override;
    Q_DISABLE_COPY_MOVE(TimerTab)

    void toggle_timer();
    bool timer_running() const;
    std::int64_t time_left() const;
    // The run last started, or null before the first start.
    std::shared_ptr<const CountdownRun> current_run() const { return run_; }

    QLineEdit *minutes_entry = nullptr;
    QLabel *countdown_label = nullptr;
    QPushButton *timer_button = nullptr;

signals:
    // Every text the clock is set to, in order.
    void clock_shown(const QString &text);

private:
    void start_timer();
    void stop_timer();
    Q_INVOKABLE void deliver_posted();
    void show_time(const CountdownRun &run, std::int64_t seconds);
    void show_break_alert(const CountdownRun &run);
    void show_idle();
    void show_running();
    void set_clock(const QString &text);

    QWidget *page_;
    ClientStore &store_;
    std::chrono::nanoseconds tick_;
    std::shared_ptr<CountdownLink> link_;
    std::shared_ptr<CountdownRun> run_;
};

} // namespace oskavin
