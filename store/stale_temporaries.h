#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace oskavin {

// Removes what killed saves left beside the file: temporary files of the
// form ".<name>.saving-" and 32 hexadecimal digits, a name only a save
// makes, owned by this user and last changed before `started`, whose lock no
// process holds. Every save holds a lock on its open temporary file (an open
// file description lock, seen across PID namespaces) until it has taken the
// file's name.
//
// A save killed just after its swap leaves what came out under the
// temporary name. The name's digits begin with hashes of the content the
// save expected to swap out and of the content it brought: a whole document
// that is neither is an editor's version that landed in the moment of the
// save, and it is kept as "<name>.changed-<stamp>", not removed.
// `is_document` tells a whole document.
struct StaleTemporaries {
    int removed = 0;
    std::vector<std::string> kept;
};
StaleTemporaries remove_stale_temporaries(const std::string &path, std::chrono::system_clock::time_point started,
                                          const std::string &stamp,
                                          const std::function<bool(const std::string &)> &is_document);

} // namespace oskavin
