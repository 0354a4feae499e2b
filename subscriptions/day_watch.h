#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace oskavin {

// Calls `new_day` when the clock's date is no longer the day last shown: at
// the next local midnight, when the wall clock is set, soon after the machine
// wakes from sleep, and when the program becomes active again on another day
// (as after a change of time zone). Between those it does not wake: it waits
// on a wall-clock alarm for midnight, which runs on across a suspend. Where
// the system gives no such alarm, a timer waits at most `longest_wait` at a
// time instead, because time asleep does not count towards a timer.
class DayWatch : public QObject {
    Q_OBJECT
public:
    DayWatch(QObject *parent, std::function<QDateTime()> clock, std::function<void()> new_day,
             std::chrono::milliseconds longest_wait = std::chrono::minutes(1));
    ~DayWatch() override;

    // The day the caller has just shown; the watch re-arms for its end.
    void shown(const QDate &day);
    // The local midnight that ends the day shown.
    QDateTime due() const;
    // Compares the clock's date with the day shown, as the alarm does.
    void check();

    // Whether the watch waits on the wall-clock alarm, not on `timer()`.
    bool on_alarm() const { return alarm_ >= 0; }
    // How long until the watch next wakes of its own accord; none when it
    // is not armed.
    std::optional<std::chrono::milliseconds> remaining() const;
    // The bounded timer, running only where there is no alarm.
    const QTimer &timer() const { return timer_; }

private:
    void open_alarm();
    void close_alarm();
    void alarm_rang();
    void arm();

    std::function<QDateTime()> clock_;
    std::function<void()> new_day_;
    std::chrono::milliseconds longest_wait_;
    QDate shown_;
    QTimer timer_;
    int alarm_ = -1;
    QSocketNotifier *alarm_notifier_ = nullptr;
};

} // namespace oskavin
