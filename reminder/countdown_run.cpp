#include "reminder/countdown_run.h"

#include "text/trace.h"

#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include <time.h>

namespace oskavin {

namespace {

using std::chrono::nanoseconds;

// CLOCK_BOOTTIME goes on while the machine is suspended, where
// CLOCK_MONOTONIC (the steady clock) stands still: after a resume the count
// has the suspended time behind it, as the user has.
class SystemClock final : public CountdownClock {
public:
    nanoseconds now() override
    {
        timespec time{};
        clock_gettime(CLOCK_BOOTTIME, &time);
        return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
    }

    void sleep_until(nanoseconds time) override
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
        const timespec until{static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
        for (;;) {
            // A signal handled on this thread cuts the sleep short.
            const int error = clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &until, nullptr);
            if (error == 0)
                return;
            if (error != EINTR)
                break;
        }
        // A kernel that cannot sleep on this clock: the rest of the time on
        // the steady clock, which at worst ends a suspended run one tick late.
        const nanoseconds left = time - now();
        if (left > nanoseconds::zero())
            std::this_thread::sleep_for(left);
    }
};

// A worker that cannot go on ends its run, so that the tab does not show it
// running for ever, and tells the tab, unless the run was stopped meanwhile.
void end_failed_run(CountdownRun &run, const std::shared_ptr<CountdownRun> &shared, CountdownLink &link,
                    const char *why) noexcept
{
    trace_failure("a countdown ended early", why);
    if (!run.stop())
        return;
    try {
        link.post({RunEvent::Failed, shared});
    } catch (...) {
        trace_failure("a countdown ended early", "its end could not be told");
    }
}

} // namespace

std::shared_ptr<CountdownClock> system_countdown_clock()
{
    static const std::shared_ptr<CountdownClock> clock = std::make_shared<SystemClock>();
    return clock;
}

CountdownLink::CountdownLink(QObject *receiver, std::function<void()> deliver)
    : receiver_(receiver), deliver_(std::move(deliver))
{
}

bool CountdownLink::post(RunEvent event)
{
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    const bool was_empty = mailbox_.empty();
    mailbox_.push_back(std::move(event));
    // The call carries nothing: what it delivers travels through the
    // mailbox, under this lock, so both threads agree on it.
    if (was_empty)
        QMetaObject::invokeMethod(receiver_, deliver_, Qt::QueuedConnection);
    return true;
}

std::vector<RunEvent> CountdownLink::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(mailbox_, {});
}

void CountdownLink::close()
{
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    mailbox_.clear();
}

void run_timer(std::shared_ptr<CountdownRun> run, std::shared_ptr<CountdownLink> link,
               std::shared_ptr<CountdownClock> clock, std::chrono::nanoseconds tick) noexcept
{
    try {
        // A hold ends at its time, however late the wake that ends it: the
        // count goes on from then, as it would have while the worker slept.
        if (run->held_until) {
            clock->sleep_until(*run->held_until);
            if (!run->running() || !link->post({RunEvent::Resumed, run}))
                return;
        }
        // Every step is counted from the run's beginning, never from the
        // last wake, so the time a sleep oversleeps does not add up.
        const nanoseconds begun = run->held_until ? *run->held_until : clock->now();
        while (run->running()) {
            const nanoseconds since = clock->now() - begun;
            const std::int64_t passed = since > nanoseconds::zero() ? since / tick : 0;
            const std::int64_t left = passed < run->seconds ? run->seconds - passed : 0;
            run->time_left.store(left);
            if (left == 0)
                break;
            if (!link->post({RunEvent::Clock, run, left}))
                return;
            // No overflow: (passed + 1) ticks are at most one tick past `since`.
            clock->sleep_until(begun + (passed + 1) * tick);
        }
        if (run->complete())
            link->post({RunEvent::Alert, run});
    } catch (const std::exception &error) {
        end_failed_run(*run, run, *link, error.what());
    } catch (...) {
        end_failed_run(*run, run, *link, "an unknown exception");
    }
}

} // namespace oskavin
