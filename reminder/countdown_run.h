#pragma once

#include <QMetaMethod>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace oskavin {

// One countdown, from its start to its stop or its end. The tab and the
// run's one worker share it; no other run ever reads or changes it, so a
// worker that wakes after its run was stopped cannot count a newer one.
class CountdownRun {
public:
    explicit CountdownRun(std::int64_t seconds) : time_left(seconds) {}
    Q_DISABLE_COPY_MOVE(CountdownRun)

    // Seconds still to count; only the worker decrements it.
    std::atomic<std::int64_t> time_left;

    bool running() const { return state_.load() == State::Running; }
    bool stopped() const { return state_.load() == State::Stopped; }
    // Stop and completion race for a running run; exactly one of them wins,
    // so a run that is stopped never alerts and one that has completed can
    // no longer be stopped.
    bool stop() { return leave_running(State::Stopped); }
    bool complete() { return leave_running(State::Completed); }

private:
    enum class State { Running, Stopped, Completed };
    bool leave_running(State next)
    {
        State expected = State::Running;
        return state_.compare_exchange_strong(expected, next);
    }

    std::atomic<State> state_{State::Running};
};

// What a worker asks the UI thread to do for its run.
struct RunEvent {
    enum Kind { Clock, Alert };
    Kind kind;
    std::shared_ptr<CountdownRun> run;
    std::int64_t seconds = 0; // the clock's time, for Clock
};

// The one way from the workers to the UI thread. A worker adds an event to
// the mailbox and, when it was empty, has `deliver` invoked queued on the
// receiver, which then takes every event in the order posted. The receiver's
// owner calls close() before the receiver goes: from then on nothing is
// posted, and since posting happens under the same lock, no worker can be
// inside a call on the receiver once close() has returned. Workers and owner
// share the link, so it outlives both.
class CountdownLink {
public:
    // `deliver` names a method of the receiver without arguments, e.g.
    // "deliver_posted()"; throws std::invalid_argument when there is none.
    CountdownLink(QObject *receiver, const char *deliver);
    Q_DISABLE_COPY_MOVE(CountdownLink)

    // From any thread; false once the link is closed.
    bool post(RunEvent event);
    // On the UI thread: the events posted since the last take, oldest first.
    std::vector<RunEvent> take();
    void close();

private:
    std::mutex mutex_;
    QObject *receiver_;
    QMetaMethod deliver_;
    std::vector<RunEvent> mailbox_;
};

// The body of a run's worker: while the run is running and has time left,
// posts the clock's time, sleeps one tick and counts a second down; a run
// that reaches zero unstopped is completed and its alert posted. A worker
// whose link has closed ends at its next tick, posting nothing. Never throws.
void run_timer(std::shared_ptr<CountdownRun> run, std::shared_ptr<CountdownLink> link,
               std::chrono::nanoseconds tick) noexcept;

} // namespace oskavin
