#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// A save that did not reach the disk; the file still holds what it held before.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ReadStatus { Missing, Read, Unreadable };

struct FileContent {
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
};

FileContent read_whole_file(const std::string &path);

// Replaces the file's content durably: a temporary file beside it (unnamed
// until it is complete, where the file system allows), synced, renamed over
// it, and the directory synced (or, where the directory cannot be opened, the
// file system that holds it). On any failure up to the rename the old file is
// untouched, the temporary file is gone and SaveError is thrown; once the
// rename is done the save has succeeded, whatever the sync after it says. A
// symlink is followed and its final target replaced, so the link stays.
void replace_file(const std::string &path, std::string_view bytes);
// The same, for content given as consecutive pieces.
void replace_file(const std::string &path, const std::vector<std::string_view> &pieces);

// Keeps the file's current bytes under a new sibling name that no other file
// has, "<name>.unreadable-<stamp>" with "-2", "-3"... if needed, and returns
// that name. The file itself stays where it is. Throws SaveError.
std::string set_aside_file(const std::string &path, const std::string &stamp);

// Removes what killed saves left beside the file: temporary files of the
// form ".<name>.tmp-XXXXXX", owned by this user, last changed before
// `started` and open in no process. Returns how many were removed.
int remove_stale_temporaries(const std::string &path, std::chrono::system_clock::time_point started);

} // namespace oskavin
