#pragma once

#include <functional>
#include <vector>

class QObject;

namespace oskavin {

// How the program meets the signals a desktop sends it. A write past the
// file-size limit fails with EFBIG, as a full disk does, instead of killing
// the process (SIGXFSZ is ignored), and a write to a closed pipe or socket
// fails with EPIPE (SIGPIPE is ignored). Every other signal whose default
// action ends the process (SIGTERM at a logout, SIGHUP for a closed terminal,
// SIGINT, SIGQUIT, SIGPWR, the user and timer signals, the real-time ones...)
// calls `end` through the event loop, on `context`'s thread, for as long as
// `context` lives: the program closes its main window as the user does, so
// the same last save runs, with one try and no box. The signals that report a fault
// of the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS,
// SIGTRAP) keep their default action, so a crash stays a crash. A signal
// that was ignored when the program started (nohup) stays ignored.
void handle_exit_signals(QObject *context, std::function<void()> end);

// The signals that close the program as SIGTERM does.
std::vector<int> closing_signals();

} // namespace oskavin
