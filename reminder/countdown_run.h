#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;

namespace oskavin {

// The monotonic clock a countdown is counted against, and the worker's sleep
// on it. Times are nanoseconds from a fixed point of the clock's own. Called
// from the workers' threads; tests give one that they move themselves.
class CountdownClock {
public:
    CountdownClock() = default;
    virtual ~CountdownClock() = default;
    Q_DISABLE_COPY_MOVE(CountdownClock)

    virtual std::chrono::nanoseconds now() = 0;
    // Returns once now() has reached `time`, or later: how much later is the
    // system's to say, and a wake may come minutes late.
    virtual void sleep_until(std::chrono::nanoseconds time) = 0;
};

// The system's monotonic clock that also counts the time the machine was
// suspended, so that a run still ends when its time is up.
std::shared_ptr<CountdownClock> system_countdown_clock();

// One countdown, from its start to its stop or its end. The tab and the
// run's one worker share it; no other run ever reads or changes it, so a
// worker that wakes after its run was stopped cannot count a newer one.
class CountdownRun {
public:
    // A run held until `held_until` (on its worker's clock) counts from then:
    // the rest of a paused countdown.
    explicit CountdownRun(std::int64_t seconds, std::optional<std::chrono::nanoseconds> held_until = {})
        : seconds(seconds), held_until(held_until), time_left(seconds)
    {
    }
    Q_DISABLE_COPY_MOVE(CountdownRun)

    // The whole length of the run.
    const std::int64_t seconds;
    const std::optional<std::chrono::nanoseconds> held_until;
    // Whole seconds left to the run's end, as its worker last counted them;
    // only the worker writes it.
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
    // Resumed: a held run's hold is over and it counts from now.
    // Failed: the worker could not go on and has stopped its run.
    enum Kind { Clock, Alert, Resumed, Failed };
    Kind kind;
    std::shared_ptr<CountdownRun> run;
    std::int64_t seconds = 0; // the clock's time, for Clock
};

// The one way from the workers to the UI thread. A worker adds an event to
// the mailbox and, when it was empty, has `deliver` called queued on the
// receiver's thread, which then takes every event in the order posted. The receiver's
// owner calls close() before the receiver goes: from then on nothing is
// posted, and since posting happens under the same lock, no worker can be
// inside a call on the receiver once close() has returned. Workers and owner
// share the link, so it outlives both.
class CountdownLink {
public:
    // `deliver` runs on the receiver's thread, and never once the receiver
    // is gone.
    CountdownLink(QObject *receiver, std::function<void()> deliver);
    Q_DISABLE_COPY_MOVE(CountdownLink)

    // From any thread; false once the link is closed.
    bool post(RunEvent event);
    // On the UI thread: the events posted since the last take, oldest first.
    std::vector<RunEvent> take();
    void close();

private:
    std::mutex mutex_;
    QObject *receiver_;
    std::function<void()> deliver_;
    std::vector<RunEvent> mailbox_;
};

// The body of a run's worker. A held run's worker first sleeps until the
// hold is over and, unless the run was stopped meanwhile, posts Resumed. The
// run ends `seconds` ticks after the worker begins counting, on `clock`. While the run is running and that end is still ahead,
// the worker posts the whole ticks left to it and sleeps until one fewer is
// left; a wake that comes late shows what is left then, and one at or past the
// end completes the run at once and posts its alert, unless it was stopped.
// A worker whose link has closed ends at its next wake, posting nothing.
// One that fails (its clock throws, memory runs out) traces why, stops its
// run and posts Failed, unless the run was stopped meanwhile.
// `tick` is above zero. Never throws.
void run_timer(std::shared_ptr<CountdownRun> run, std::shared_ptr<CountdownLink> link,
               std::shared_ptr<CountdownClock> clock, std::chrono::nanoseconds tick) noexcept;

} // namespace oskavin
