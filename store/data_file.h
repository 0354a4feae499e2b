#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// A save that did not reach the disk; the file still holds what it held before.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which file a name stood for when it was last read or written. A save
// checks that nobody has put another in its place meanwhile.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileIdentity &) const = default;
};

// Missing: no file by that name. Forbidden: a file this user may not read,
// or one behind a link that is not to be followed; it is no damaged file, and
// it must not be replaced. Unreadable: anything else that cannot be read.
enum class ReadStatus { Missing, Read, Forbidden, Unreadable };

struct FileContent {
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
    FileIdentity identity;
};

FileContent read_whole_file(const std::string &path);
// The file the name stands for now, through the links a save would follow.
FileIdentity identity_of(const std::string &path);

// Replaces the file's content durably: a temporary file beside it (unnamed
// until it is complete, where the file system allows), synced, renamed over
// it, and the directory synced (or, where the directory cannot be opened, the
// file system that holds it). On any failure up to the rename the old file is
// untouched, the temporary file is gone and SaveError is thrown; once the
// rename is done the save has succeeded, whatever the sync after it says. A
// symlink is followed and its final target replaced, so the link stays; in a
// world-writable sticky folder only a link of this user's or of the folder's
// owner is followed, as the kernel's protected_symlinks does, and any other
// fails the save.
//
// The file's protections hold: a file this user may not write, or one with
// no write permission for anybody, is not replaced; a file of another owner
// is replaced only by one of the same owner and group. A file that takes the
// place of something else (a socket, a FIFO) gets the mode a new file gets.
// Returns the new file's identity.
FileIdentity replace_file(const std::string &path, std::string_view bytes);
// The same, for content given as consecutive pieces.
FileIdentity replace_file(const std::string &path, const std::vector<std::string_view> &pieces);

// Keeps the file's current bytes under a new sibling name that no other file
// has, "<name>.<why>-<stamp>" with "-2", "-3"... if needed, and returns that
// name (empty if the file is gone). The file itself stays where it is.
// Throws SaveError.
std::string set_aside_file(const std::string &path, const std::string &why, const std::string &stamp);

// Removes what killed saves left beside the file: temporary files of the
// form ".<name>.tmp-XXXXXX", owned by this user, last changed before
// `started` and open in no process. Returns how many were removed.
int remove_stale_temporaries(const std::string &path, std::chrono::system_clock::time_point started);

} // namespace oskavin
