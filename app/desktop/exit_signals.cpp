/*
 * Moves the closing signals into the Qt event loop through a socket pair. The handler only writes
 * a byte to one end. A QSocketNotifier on the other end drains it and runs `end` on the context's
 * thread.
 */
#include "app/desktop/exit_signals.h"

#include "ui/guarded.h"
#include "ui/trace.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace oskavin {

namespace {

// The handler may do almost nothing: it writes the signal's number into a
// socket whose other end the event loop watches.
int signal_socket[2] = {-1, -1};

void on_exit_signal(int number)
{
    // write may change errno, and the code the signal interrupted may be reading it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full socket already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(signal_socket[0], &byte, 1);
    errno = saved;
}

} // namespace

std::vector<int> closing_signals()
{
    std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT, SIGALRM,   SIGTERM, SIGUSR1, SIGUSR2,
                                SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGSTKFLT, SIGPWR};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        numbers.push_back(number);
    return numbers;
}

void handle_exit_signals(QObject *context, std::function<void()> end)
{
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    // The pair is made once; a later call reuses it and adds another notifier. Both ends are
    // non-blocking, so the handler's write never stalls.
    if (signal_socket[0] < 0
        && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signal_socket) != 0) {
        ui::trace_system_failure("no socket pair for the signals that end the program; they end it unsaved", errno);
        return;
    }
    auto *notifier = new QSocketNotifier(signal_socket[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [end = std::move(end)] {
        ui::guarded([&end] {
            unsigned char bytes[64];
            // Reads until the socket is empty, so several signals that arrive together lead to one
            // call of `end`.
            while (::read(signal_socket[1], bytes, sizeof bytes) > 0) {
            }
            end();
        });
    });
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes the system calls the handler interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : closing_signals()) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace oskavin
