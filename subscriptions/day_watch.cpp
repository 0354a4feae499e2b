#include "subscriptions/day_watch.h"

#include "ui/guarded.h"

#include <QGuiApplication>

#include <algorithm>

namespace oskavin {

DayWatch::DayWatch(QObject *parent, std::function<QDateTime()> clock, std::function<void()> new_day,
                   std::chrono::milliseconds longest_wait)
    : QObject(parent), clock_(std::move(clock)), new_day_(std::move(new_day)), longest_wait_(longest_wait)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { ui::guarded([this] { check(); }); });
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                ui::guarded([this] { check(); });
        });
}

void DayWatch::shown(const QDate &day)
{
    shown_ = day;
    arm();
}

QDateTime DayWatch::due() const
{
    // The start of the next day in local time, also where a change of
    // daylight saving time skips midnight.
    return shown_.addDays(1).startOfDay();
}

void DayWatch::check()
{
    if (clock_().date() != shown_)
        new_day_(); // which shows the new day and so re-arms
    else
        arm();
}

void DayWatch::arm()
{
    const qint64 to_due = std::max<qint64>(clock_().msecsTo(due()), 0);
    // A moment past midnight, so the clock reads the new day when it fires.
    timer_.start(std::chrono::milliseconds(std::min<qint64>(to_due + 50, longest_wait_.count())));
}

} // namespace oskavin
