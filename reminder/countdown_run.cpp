#include "reminder/countdown_run.h"

#include <QMetaObject>
#include <QObject>

#include <stdexcept>
#include <thread>
#include <utility>

namespace oskavin {

CountdownLink::CountdownLink(QObject *receiver, const char *deliver) : receiver_(receiver)
{
    const QMetaObject *meta = receiver->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(deliver).constData());
    if (index < 0)
        throw std::invalid_argument("no such method to deliver to");
    deliver_ = meta->method(index);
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
        deliver_.invoke(receiver_, Qt::QueuedConnection);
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
               std::chrono::nanoseconds tick) noexcept
{
    // A failure here (out of memory) ends this worker; its run then shows
    // the running look until the user stops it.
    try {
        while (run->running()) {
            const std::int64_t left = run->time_left.load();
            if (left <= 0)
                break;
            if (!link->post({RunEvent::Clock, run, left}))
                return;
            std::this_thread::sleep_for(tick);
            run->time_left.fetch_sub(1);
        }
        if (run->complete())
            link->post({RunEvent::Alert, run});
    } catch (...) {
    }
}

} // namespace oskavin
