#pragma once

#include "store/file_reading.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oskavin {

// Keeps the file's current bytes under a new sibling name that no other file
// has, "<name>.<why>-<stamp>" with "-2", "-3"... if needed, and returns that
// name (empty if the file is gone). Where the newest copy of that kind
// already holds the same bytes, no other is made and that one's name comes
// back. The copy is a file of its own, readable by this user only; the file
// itself stays where it is. Throws SaveError, also for a name that holds no
// regular file: it has no content to keep.
// `hash`, where given, gets the content's hash.
std::string set_aside_file(const std::string &path, const std::string &why, const std::string &stamp,
                           ContentHash *hash = nullptr);

// A copy of the data file that a save kept aside when nobody could be told
// (the program was ending on a signal) carries this extended attribute until
// a later start has told it. The copy keeps its name; the attribute marks it
// as the program's own, not yet told.
inline constexpr char UNTOLD_ATTRIBUTE[] = "user.oskavin.untold";
// Where the file system keeps no such attributes, the copy's name is a line
// of the list ".<data file's name>.untold" beside the data file instead.
inline constexpr char UNTOLD_LIST_SUFFIX[] = ".untold";

// Marks `copy` as not yet told. Not done where the copy is still the data
// file itself (a save that failed after keeping it: the file holds that
// version, so there is nothing to tell). True when the mark is on.
bool mark_untold(const std::string &copy, const std::string &data_path);

// The copies beside `data_path` ("<name>.changed-…", this user's own) that
// carry the mark or are in the list, oldest first; the mark is taken off
// each and the list removed, so that each is told once.
std::vector<std::string> take_untold_copies(const std::string &data_path);

namespace file_calls {

// What becomes of the file a copy is kept of.
enum class CopySource {
    // It keeps its name (the data file itself), so it is copied: a second
    // name would make it a file with two names and move its change time on.
    KeepsItsName,
    // It is about to lose its name (what came out of a swap, a killed save's
    // leftover), so it is linked where the file system allows.
    LosesItsName,
};

// Keeps `bytes` (the content of `source`) as "<path>.<why>-<stamp>[-N]",
// unless the newest copy of that kind holds them already; returns the name.
std::string keep_copy(const std::string &source, CopySource kind, std::string_view bytes, const std::string &path,
                      const std::string &why, const std::string &stamp);

// The copy name's tail after "<name>.<why>-": a stamp "yyyyMMdd-HHmmss",
// then "-N" for the Nth of that second. Its place among the copies of a
// kind, or nothing for a name of another form.
std::optional<std::pair<std::string, long>> copy_order(std::string_view tail);

} // namespace file_calls

} // namespace oskavin
