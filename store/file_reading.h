#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oskavin {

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
    // The same file, of the same size and modification time, whatever its
    // change time: a rename moves that time on for the file it moves.
    bool same_except_change_time(const FileIdentity &other) const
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
// moved for its attributes (a chmod, a link) alone. Four lanes take turns
// over the words, so that a processor works on them side by side.
class ContentHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    bool operator==(const ContentHash &other) const { return value() == other.value(); }

private:
    static constexpr std::size_t LANES = 4;
    static constexpr std::size_t STRIPE = 8 * LANES;
    std::uint64_t lanes_[LANES] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                   0x85EBCA77C2B2AE63ull};
    std::uint64_t length_ = 0;
    // The bytes of a stripe begun and not yet whole.
    unsigned char pending_[STRIPE] = {};
    std::size_t held_ = 0;
    // Takes the whole stripes of `bytes` and returns how many bytes they were.
    std::size_t take_stripes(const unsigned char *bytes, std::size_t size);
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
// The same for a file already open as `fd` (named `name` in messages), read
// from its start: what is read is the file open, whatever takes its name
// meanwhile.
FileContent read_open_file(int fd, const std::string &name);
// The folder that holds the file `path` names: "." for a bare name.
std::string directory_of(const std::string &path);
// The file the name stands for now, through the links a save would follow.
FileIdentity identity_of(const std::string &path);

// The file a chain of symlinks under the name ends at; the name itself when
// it is no link. The target need not exist. Nothing when a link on the way is
// not to be followed: in a world-writable sticky folder (like /tmp) only a
// link owned by this user or by the folder's owner is, as the kernel's
// protected_symlinks has it, so that nobody else can plant one that points
// at this user's files.
std::optional<std::string> final_target(std::string path);

} // namespace oskavin
