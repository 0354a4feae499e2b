#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace oskavin {

// Calls `new_day` when the clock's date is no longer the day last shown: at
// the next local midnight, and soon after the machine wakes from sleep or the
// program becomes active again on another day. The timer waits at most
// `longest_wait` at a time, because time asleep does not count towards it.
class DayWatch : public QObject {
    Q_OBJECT
public:
    DayWatch(QObject *parent, std::function<QDateTime()> clock, std::function<void()> new_day,
             std::chrono::milliseconds longest_wait = std::chrono::minutes(1));

    // The day the caller has just shown; the watch re-arms for its end.
    void shown(const QDate &day);
    // The local midnight that ends the day shown.
    QDateTime due() const;
    // Compares the clock's date with the day shown, as the timer does.
    void check();

    const QTimer &timer() const { return timer_; }

private:
    void arm();

    std::function<QDateTime()> clock_;
    std::function<void()> new_day_;
    std::chrono::milliseconds longest_wait_;
    QDate shown_;
    QTimer timer_;
};

} // namespace oskavin
