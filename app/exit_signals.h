#pragma once

namespace oskavin {

class OskavinClient;

// How the program meets the signals a desktop sends it. A write past the
// file-size limit fails with EFBIG, as a full disk does, instead of killing
// the process (SIGXFSZ is ignored). SIGTERM (a logout), SIGHUP (a closed
// terminal) and SIGINT close the main window through the event loop, as the
// user does, so the same last save runs: one try and no box. A signal that
// was ignored when the program started (nohup) stays ignored.
void handle_exit_signals(OskavinClient &client);

} // namespace oskavin
