#pragma once

#include <string>
#include <vector>

namespace oskavin {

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

} // namespace oskavin
