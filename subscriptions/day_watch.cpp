#include "subscriptions/day_watch.h"

#include "ui/guarded.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace oskavin {

namespace {

// A moment past midnight, so the clock reads the new day when the watch wakes.
constexpr qint64 past_due_ms = 50;

} // namespace

DayWatch::DayWatch(QObject *parent, std::function<QDateTime()> clock, std::function<void()> new_day,
                   std::chrono::milliseconds longest_wait)
    : QObject(parent), clock_(std::move(clock)), new_day_(std::move(new_day)), longest_wait_(longest_wait)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { ui::guarded([this] { check(); }); });
    open_alarm();
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                ui::guarded([this] { check(); });
        });
}

DayWatch::~DayWatch()
{
    close_alarm();
}

void DayWatch::open_alarm()
{
    alarm_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (alarm_ < 0) {
        ui::trace_system_failure("no wall-clock alarm for midnight, a timer checks the day instead", errno);
        return;
    }
    alarm_notifier_ = new QSocketNotifier(alarm_, QSocketNotifier::Read, this);
    connect(alarm_notifier_, &QSocketNotifier::activated, this, [this] { ui::guarded([this] { alarm_rang(); }); });
}

void DayWatch::close_alarm()
{
    if (alarm_ < 0)
        return;
    // Possibly from the notifier's own signal: it goes once that returns.
    alarm_notifier_->setEnabled(false);
    alarm_notifier_->deleteLater();
    alarm_notifier_ = nullptr;
    ::close(alarm_);
    alarm_ = -1;
}

void DayWatch::alarm_rang()
{
    std::uint64_t expirations = 0;
    // ECANCELED: the wall clock was set (by hand, by time sync, on waking
    // from sleep), so midnight may have passed or moved.
    if (::read(alarm_, &expirations, sizeof expirations) < 0 && errno != ECANCELED) {
        if (errno == EAGAIN || errno == EINTR)
            return;
        ui::trace_system_failure("the wall-clock alarm could not be read", errno);
    }
    check();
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
    const qint64 to_due = std::max<qint64>(clock_().msecsTo(due()), 0) + past_due_ms;
    if (alarm_ >= 0) {
        // The due time on the system's wall clock: the same instant when
        // the watch's clock is the real one, and as far ahead as the
        // watch's clock says when it is not.
        const qint64 at = QDateTime::currentMSecsSinceEpoch() + to_due;
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(at / 1000);
        when.it_value.tv_nsec = static_cast<long>(at % 1000) * 1000000L;
        if (::timerfd_settime(alarm_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0)
            return;
        ui::trace_system_failure("the wall-clock alarm could not be set, a timer checks the day instead", errno);
        close_alarm();
    }
    timer_.start(std::chrono::milliseconds(std::min<qint64>(to_due, longest_wait_.count())));
}

std::optional<std::chrono::milliseconds> DayWatch::remaining() const
{
    if (alarm_ < 0) {
        if (!timer_.isActive())
            return std::nullopt;
        return std::chrono::milliseconds(timer_.remainingTime());
    }
    itimerspec left{};
    if (::timerfd_gettime(alarm_, &left) != 0 || (left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0))
        return std::nullopt;
    return std::chrono::milliseconds(qint64(left.it_value.tv_sec) * 1000 + left.it_value.tv_nsec / 1000000);
}

} // namespace oskavin
