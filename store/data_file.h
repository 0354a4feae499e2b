#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// A save that did not reach the disk; the file still holds what it held before.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // The folder the file lives in, when no folder is at its path any more.
    std::string missing_folder;
};

// Which file a name stood for when it was last read or written. A save
// checks that nobody has put another in its place meanwhile, nor written it
// in place: the change time moves on every write and cannot be set back, so
// an edit that puts the modification time back is seen as well.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity &) const = default;
    // The same file with the same content, whatever its change time: a
    // rename moves that time on for the file it moves.
    bool same_content(const FileIdentity &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && modified_ns == other.modified_ns;
    }
    // False where the file system keeps coarse times (FAT, exFAT): there the
    // change time is the modification time, in whole hundredths or coarser,
    // and an edit that puts that time back leaves no trace in them.
    bool times_tell_edits() const { return !(changed_ns == modified_ns && modified_ns % 10'000'000 == 0); }
};

// A hash of a file's content, the same for the same bytes however they are
// split into pieces; it tells a changed file from one whose change time
// moved for its attributes (a chmod, a link) alone.
class ContentHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    bool operator==(const ContentHash &other) const { return value() == other.value(); }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t length_ = 0;
    unsigned char pending_[8] = {};
    std::size_t held_ = 0;
    void mix(std::uint64_t word);
};

// Missing: no file by that name. Forbidden: a file this user may not read,
// or one behind a link that is not to be followed; it is no damaged file, and
// it must not be replaced. NotAFile: a folder (or a link to one), a FIFO, a
// socket or a device under the name; no save moves it. Unreadable: anything
// else that cannot be read.
enum class ReadStatus { Missing, Read, Forbidden, NotAFile, Unreadable };

struct FileContent {
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
    FileIdentity identity;
};

FileContent read_whole_file(const std::string &path);
// The folder that holds the file `path` names: "." for a bare name.
std::string directory_of(const std::string &path);
// The file the name stands for now, through the links a save would follow.
FileIdentity identity_of(const std::string &path);

// Replaces the file's content durably: a temporary file beside it (unnamed
// until it is complete, where the file system allows), synced, put in the
// file's place, and the directory synced (or, where the directory cannot be
// opened, the file system that holds it). On any failure up to that the old
// file is untouched, the temporary file is gone and SaveError is thrown; once
// the new file has the name the save has succeeded, whatever the sync after
// it says. A symlink is followed and its final target replaced, so the link
// stays; in a world-writable sticky folder only a link of this user's or of
// the folder's owner is followed, as the kernel's protected_symlinks does,
// and any other fails the save. Only a regular file is replaced: a folder, a
// FIFO or anything else under the name fails the save and stays where it is,
// even one put there in the moment of the save.
//
// The file's protections hold: a file this user may not write, or one with
// no write permission for anybody, is not replaced; a file of another owner
// is replaced only by one of the same owner and group. The new file gets the
// old one's mode and every extended attribute, its access ACL included; one
// that cannot be set fails the save, so that no save widens access.
//
// A file with more than one name (a hard link) is written in place, so that
// every name sees the new content: first its old content is copied durably
// to "<name>.previous-<stamp>", then the new content is written over it and
// synced, then the copy is removed. A failed write puts the old content back;
// only a crash in the middle leaves the copy, beside a file that may be cut.
struct ReplaceOptions {
    // The file the caller last read, wrote or kept a copy of. The new file
    // is swapped into place atomically where the file system can do that,
    // and what comes out of the swap is looked at: another file (one an
    // editor saved in the moment before) is kept as "<name>.changed-<stamp>".
    // Without it, or where the file system cannot swap, a rename replaces
    // whatever is there.
    std::optional<FileIdentity> expected;
    // The time for the names of copies, "yyyyMMdd-HHmmss", asked for only
    // when one is made.
    std::function<std::string()> stamp;
    // Runs just before the new file takes the name.
    std::function<void()> before_swap;
    // The content of the file expected, hashed (of no bytes where none is
    // expected). The temporary file's name carries it with the new
    // content's, so that the clean-up after a kill tells those two from
    // another that came out of the swap.
    ContentHash expected_content;
};
struct Replaced {
    FileIdentity written;
    // The new content, hashed.
    ContentHash content;
    // Where an outside version that came out of the swap is kept, or empty.
    std::string kept_as;
};
Replaced replace_file(const std::string &path, const std::vector<std::string_view> &pieces,
                      const ReplaceOptions &options);
// Without a check of what is replaced. Returns the new file's identity.
FileIdentity replace_file(const std::string &path, std::string_view bytes);
FileIdentity replace_file(const std::string &path, const std::vector<std::string_view> &pieces);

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

// The copies "<name>.previous-<stamp>[-N]" beside the file that writes in
// place made and were ended before they removed them (a kill, a power
// cut), oldest first: this user's own, and none that a write under way
// holds. Each means its write may have cut the file short.
std::vector<std::string> interrupted_writes(const std::string &path);

// Writes `bytes` over the file itself, from its start, and syncs it, so
// that every name of a file with several sees them. Throws SaveError.
void overwrite_in_place(const std::string &path, std::string_view bytes);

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
