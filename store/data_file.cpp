#include "store/data_file.h"

#include "text/trace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <optional>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace oskavin {

namespace {

[[noreturn]] void fail(const std::string &what, int error)
{
    throw SaveError(what + ": " + std::strerror(error));
}

// A folder, a FIFO or a socket under the data file's name is no file to
// replace or to keep a copy of: nothing is moved.
[[noreturn]] void fail_not_a_file(const std::string &path, const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        fail("replace " + path, EISDIR);
    throw SaveError("replace " + path + ": not a regular file");
}

// Closes on every path out, unless released.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Whether the link at `path` may be followed: in a world-writable sticky
// folder (like /tmp) only a link owned by this user or by the folder's owner
// is, so that nobody else can plant one that points at this user's files.
bool may_follow(const std::string &path, const struct stat &link)
{
    struct stat folder {};
    if (::stat(directory_of(path).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file a chain of symlinks ends at; the path itself when it is no link.
// Nothing when a link on the way is not to be followed.
std::optional<std::string> final_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        if (!may_follow(path, link))
            return std::nullopt;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n <= 0)
            return path;
        std::string target(buffer, static_cast<std::size_t>(n));
        if (target.front() != '/' && path.find('/') != std::string::npos)
            target = directory_of(path) + '/' + target;
        path = std::move(target);
    }
    return path;
}

std::string followed_target(const std::string &path)
{
    auto target = final_target(path);
    if (!target)
        fail("follow the link " + path, EACCES);
    return *target;
}

FileIdentity identity(const struct stat &info)
{
    FileIdentity id;
    id.exists = true;
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    id.size = static_cast<std::int64_t>(info.st_size);
    id.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    id.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return id;
}

void write_all(int fd, std::string_view bytes, const std::string &name)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write " + name, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Makes a completed rename or link durable. The directory is synced where it
// can be opened; a folder without read permission cannot be, and syncing the
// file system that holds the file (through `file`, open on it) flushes its
// directory entries as well. Nothing here can undo what is done: the name is
// in place, so a failure to sync only leaves it as durable as the system
// makes it by itself.
void settle(const std::string &dir, int file)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
        ::close(fd);
        if (synced)
            return;
    }
    if (file >= 0)
        ::syncfs(file);
}

// A temporary file's name: ".<name>.saving-" and 32 hexadecimal digits,
// random, which no person types.
constexpr std::size_t TEMPORARY_DIGITS = 32;

bool is_temporary_suffix(std::string_view suffix)
{
    if (suffix.size() != TEMPORARY_DIGITS)
        return false;
    for (char c : suffix)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string temporary_prefix(const std::string &dir, bool bare, const std::string &base)
{
    return (bare ? std::string() : dir + '/') + '.' + base + ".saving-";
}

std::string hex(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

std::string random_digits()
{
    static std::mt19937_64 random(std::random_device{}());
    return hex(random()) + hex(random());
}

// A temporary file's 32 digits: 12 of the hash of the content its save
// expects to swap out, 12 of the hash of the content it brings, 8 random.
constexpr std::size_t HASH_DIGITS = 12;
constexpr std::uint64_t HASH_MASK = (std::uint64_t(1) << (4 * HASH_DIGITS)) - 1;

struct TemporaryHashes {
    const ContentHash &expected;
    const ContentHash &content;
};

std::string temporary_digits(const TemporaryHashes &hashes)
{
    return hex(hashes.expected.value()).substr(16 - HASH_DIGITS) + hex(hashes.content.value()).substr(16 - HASH_DIGITS)
        + random_digits().substr(0, TEMPORARY_DIGITS - 2 * HASH_DIGITS);
}

// The unnamed file of an O_TMPFILE open gets a name of the temporary form;
// -1 with errno set if it cannot.
int link_unnamed(int fd, const std::string &prefix, const TemporaryHashes &hashes, std::string &name)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + temporary_digits(hashes);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// A named temporary file that must be new; -1 with errno set if it cannot.
int create_named(const std::string &prefix, const TemporaryHashes &hashes, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + temporary_digits(hashes);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// An open file description lock on the whole file: `type` F_WRLCK for the
// save that writes it, F_RDLCK for a look at whether anybody does.
bool lock_whole(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The names of a file's extended attributes; nothing where the file system
// has none.
std::vector<std::string> attribute_names(const std::string &path, int fd)
{
    std::string list;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP || errno == ENOSYS)
                return {};
            fail("list the attributes of " + path, errno);
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                                    : ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            fail("list the attributes of " + path, errno);
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.emplace_back(list, at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return names;
}

std::optional<std::string> attribute(const std::string &path, int fd, const std::string &name)
{
    std::string value;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0)
                                     : ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP)
                return std::nullopt;
            fail("read the attribute " + name + " of " + path, errno);
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                                    : ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            fail("read the attribute " + name + " of " + path, errno);
    }
}

// Gives the new file (open as `to`) exactly the old file's extended
// attributes: its access ACL (system.posix_acl_access) and user.* ones
// among them. One that cannot be set, or a foreign one on the new file
// (an ACL it inherited from the folder) that cannot be removed, fails the
// save: the new file must not be more open than the old.
void copy_attributes(const std::string &from, int to, const std::string &temp)
{
    const std::vector<std::string> names = attribute_names(from, -1);
    for (const std::string &name : names) {
        const auto value = attribute(from, -1, name);
        if (!value)
            continue; // gone meanwhile
        if (attribute(temp, to, name) == value)
            continue; // already so: a label the system gave it
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            fail("keep the attribute " + name + " of " + from, errno);
    }
    for (const std::string &name : attribute_names(temp, to)) {
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA && !name.starts_with("security."))
            fail("remove the attribute " + name + " of " + temp, errno);
    }
}

// Whether this user may give a file the group `gid`: root may, and so does a
// member of it.
bool may_give_group(gid_t gid)
{
    if (::geteuid() == 0 || gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Gives the new file `mode`. A file system that holds no modes (FAT through
// FUSE answers ENOSYS, vfat EPERM) leaves it with the one it gives every
// file: that is kept where it lets nobody read or write whom `mode` would not.
void set_mode(int fd, mode_t mode, const std::string &name)
{
    if (::fchmod(fd, mode) == 0)
        return;
    const int error = errno;
    struct stat info {};
    if ((error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) && ::fstat(fd, &info) == 0
        && (info.st_mode & 0666 & ~mode) == 0)
        return;
    fail("chmod " + name, error);
}

// Mode of a new file: what open(2) would give it under the process's umask.
mode_t new_file_mode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

} // namespace

void ContentHash::mix(std::uint64_t word)
{
    state_ = (state_ ^ (word * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
    state_ ^= state_ >> 29;
}

void ContentHash::add(std::string_view bytes)
{
    length_ += bytes.size();
    while (!bytes.empty() && held_ > 0 && held_ < 8) {
        pending_[held_++] = static_cast<unsigned char>(bytes.front());
        bytes.remove_prefix(1);
    }
    if (held_ == 8) {
        std::uint64_t word;
        std::memcpy(&word, pending_, 8);
        mix(word);
        held_ = 0;
    }
    while (bytes.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data(), 8);
        mix(word);
        bytes.remove_prefix(8);
    }
    for (char c : bytes)
        pending_[held_++] = static_cast<unsigned char>(c);
}

std::uint64_t ContentHash::value() const
{
    ContentHash end = *this;
    std::uint64_t word = 0;
    std::memcpy(&word, pending_, held_);
    end.mix(word ^ (static_cast<std::uint64_t>(held_) << 56));
    end.mix(length_);
    return end.state_;
}

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileContent read_whole_file(const std::string &path)
{
    FileContent content;
    const auto target = final_target(path);
    if (!target) {
        trace_failure("a file is not read through a link another user may change", path.c_str());
        content.status = ReadStatus::Forbidden;
        return content;
    }
    const auto unreadable = [&](const char *what, int error) {
        trace_system_failure((what + (": " + *target)).c_str(), error);
        content.bytes.clear();
        return content;
    };
    // Not blocking: a FIFO under the data file's name must not hang the start.
    Fd fd(::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            content.status = ReadStatus::Missing;
            return content;
        }
        content.status = error == EACCES || error == EPERM ? ReadStatus::Forbidden
            : error == ENXIO                   ? ReadStatus::NotAFile // a socket
                                               : ReadStatus::Unreadable;
        return unreadable("open", error);
    }
    content.status = ReadStatus::Unreadable;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return unreadable("fstat", errno);
    if (!S_ISREG(info.st_mode)) {
        trace_failure("not a regular file, so not read", target->c_str());
        content.status = ReadStatus::NotAFile;
        return content;
    }
    content.identity = identity(info);
    // Read into the bytes' own buffer, with room for one byte more than the
    // file holds so that its end is seen without growing it; a file that
    // grows meanwhile is read to its end.
    content.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == content.bytes.size())
            content.bytes.resize(2 * got);
        const ssize_t n = ::read(fd.get(), content.bytes.data() + got, content.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return unreadable("read", errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    content.bytes.resize(got);
    content.status = ReadStatus::Read;
    return content;
}

FileIdentity identity_of(const std::string &path)
{
    const auto target = final_target(path);
    struct stat info {};
    if (!target || ::stat(target->c_str(), &info) != 0)
        return {};
    return identity(info);
}

namespace {

std::string base_name(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The copy name's tail after "<name>.<why>-": a stamp "yyyyMMdd-HHmmss",
// then "-N" for the Nth of that second. Its place among the copies of a
// kind, or nothing for a name of another form.
std::optional<std::pair<std::string, long>> copy_order(std::string_view tail)
{
    if (tail.size() < 15 || tail[8] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && (tail[i] < '0' || tail[i] > '9'))
            return std::nullopt;
    long n = 1;
    if (tail.size() > 15) {
        if (tail[15] != '-' || tail.size() == 16 || tail.size() > 22)
            return std::nullopt;
        n = 0;
        for (char c : tail.substr(16)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
    }
    return std::pair(std::string(tail.substr(0, 15)), n);
}

// The newest copy "<path>.<why>-..." there is, or empty.
std::string newest_copy(const std::string &path, const std::string &why)
{
    const std::string dir = directory_of(path);
    const std::string prefix = base_name(path) + '.' + why + '-';
    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return {};
    std::string newest;
    std::pair<std::string, long> newest_order;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const auto order = copy_order(name.substr(prefix.size()));
        if (order && (newest.empty() || *order > newest_order)) {
            newest = std::string(name);
            newest_order = *order;
        }
    }
    ::closedir(folder);
    if (newest.empty())
        return {};
    return path.find('/') == std::string::npos ? newest : directory_of(path) + '/' + newest;
}

void write_new_file(const std::string &name, int fd, std::string_view bytes)
{
    try {
        write_all(fd, bytes, name);
        if (::fsync(fd) != 0)
            fail("fsync " + name, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        fail("close " + name, error);
    }
}

// Keeps `bytes` (the content of `source`) as "<path>.<why>-<stamp>[-N]",
// unless the newest copy of that kind holds them already; returns the name.
// `source` is linked where it is a file about to lose its own name, and
// copied otherwise: a second name on the data file would make it a file
// with two names, and move its change time on.
std::string keep_copy(const std::string &source, std::string_view bytes, bool link_source, const std::string &path,
                      const std::string &why, const std::string &stamp)
{
    if (const std::string newest = newest_copy(path, why); !newest.empty()) {
        const FileContent held = read_whole_file(newest);
        if (held.status == ReadStatus::Read && held.bytes == bytes)
            return newest;
    }
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + '.' + why + '-' + stamp;
        if (n > 1)
            name += '-' + std::to_string(n);
        if (link_source) {
            if (::link(source.c_str(), name.c_str()) == 0) {
                settle(directory_of(name), -1);
                return name;
            }
            if (errno == EEXIST)
                continue;
            if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK)
                fail("link " + name, errno);
        }
        const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            if (errno == EEXIST)
                continue;
            fail("create " + name, errno);
        }
        write_new_file(name, out, bytes);
        settle(directory_of(name), -1);
        return name;
    }
    fail("keep a copy of " + path, EEXIST);
}

std::string stamp_of(const ReplaceOptions &options)
{
    return options.stamp ? options.stamp() : std::string("00000000-000000");
}

void write_all_at(int fd, std::string_view bytes, off_t at, const std::string &name)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write " + name, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
}

// The file's old content kept durably as "<path>.previous-<stamp>[-N]"
// before a write in place, locked as a save's temporary file is until the
// write is over: a start in another program leaves a copy in use alone.
struct PreviousCopy {
    std::string name;
    Fd fd{-1};
};

void keep_previous(PreviousCopy &copy, const std::string &path, std::string_view bytes, const std::string &stamp)
{
    for (int n = 1; n < 1000; ++n) {
        copy.name = path + ".previous-" + stamp;
        if (n > 1)
            copy.name += '-' + std::to_string(n);
        copy.fd.reset(::open(copy.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (copy.fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            fail("create " + copy.name, errno);
        }
        (void)lock_whole(copy.fd.get(), F_WRLCK);
        try {
            write_all(copy.fd.get(), bytes, copy.name);
            if (::fsync(copy.fd.get()) != 0)
                fail("fsync " + copy.name, errno);
        } catch (...) {
            ::unlink(copy.name.c_str());
            throw;
        }
        settle(directory_of(copy.name), copy.fd.get());
        return;
    }
    fail("keep a copy of " + path, EEXIST);
}

// Writes `content` over the open file from its start, cuts it there and
// syncs it.
void put_in_place(int fd, const std::vector<std::string_view> &content, const std::string &name)
{
    off_t at = 0;
    for (std::string_view piece : content) {
        write_all_at(fd, piece, at, name);
        at += static_cast<off_t>(piece.size());
    }
    if (::ftruncate(fd, at) != 0)
        fail("truncate " + name, errno);
    if (::fsync(fd) != 0)
        fail("fsync " + name, errno);
}

// The new content written into the file itself, for a file with more than
// one name; see replace_file.
FileIdentity write_in_place(const std::string &path, const std::string &target,
                            const std::vector<std::string_view> &pieces, const ReplaceOptions &options)
{
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        fail("open " + target, errno);
    const FileContent old = read_whole_file(target);
    if (old.status != ReadStatus::Read)
        fail("read " + target, EIO);
    // A copy of its own for every write: the start that finds it takes it
    // for this write's, interrupted.
    PreviousCopy copy;
    keep_previous(copy, path, old.bytes, stamp_of(options));
    try {
        put_in_place(fd.get(), pieces, target);
    } catch (const SaveError &error) {
        // The old content goes back where the new would not fit; the copy
        // stays only if even that fails.
        try {
            put_in_place(fd.get(), {old.bytes}, target);
        } catch (const SaveError &) {
            throw SaveError(std::string(error.what()) + "; the old content is kept in " + copy.name);
        }
        ::unlink(copy.name.c_str());
        throw;
    }
    ::unlink(copy.name.c_str());
    settle(directory_of(copy.name), fd.get());
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0)
        fail("stat " + target, errno);
    return identity(written);
}

// Puts `temp` in `target`'s place, swapping the two where the file system
// can, so that whatever was there an instant before comes out under `temp`.
// True when something came out; false when the name was free or was taken
// by a plain rename.
bool swap_in(const std::string &temp, const std::string &target, bool exchange)
{
    while (exchange) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
            return true;
        if (errno == ENOENT) {
            // Nothing there to swap with: take the name only while it is free.
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                return false;
            if (errno == EEXIST)
                continue;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            fail("rename " + temp, errno);
        break;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0)
        fail("rename " + temp, errno);
    return false;
}

} // namespace

FileIdentity replace_file(const std::string &path, std::string_view bytes)
{
    return replace_file(path, std::vector<std::string_view>{bytes});
}

FileIdentity replace_file(const std::string &path, const std::vector<std::string_view> &pieces)
{
    return replace_file(path, pieces, ReplaceOptions{}).written;
}

Replaced replace_file(const std::string &path, const std::vector<std::string_view> &pieces,
                      const ReplaceOptions &options)
{
    ContentHash content;
    for (std::string_view piece : pieces)
        content.add(piece);
    const std::string target = followed_target(path);
    const std::string dir = directory_of(target);
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = temporary_prefix(dir, dir == "." && slash == std::string::npos, base);
    std::string temp = prefix + std::string(TEMPORARY_DIGITS, '0');

    struct stat old {};
    const bool replaces_file = ::stat(target.c_str(), &old) == 0;
    if (replaces_file && !S_ISREG(old.st_mode))
        fail_not_a_file(target, old);
    if (replaces_file) {
        // A rename needs only the folder's permission; the file's own say
        // whether it may be replaced. No write bit at all is a read-only file
        // for root as well.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            fail("write " + target, errno);
        if ((old.st_mode & 0222) == 0)
            fail("write " + target, EACCES);
        // Every name of a file with several must see the new content. A new
        // file that could not have the old one's group would have this
        // user's own, and its readers with it: the file is written in place.
        if (old.st_nlink > 1 || (old.st_uid == ::geteuid() && !may_give_group(old.st_gid)))
            return {write_in_place(path, target, pieces, options), content, {}};
    }
    const mode_t mode = replaces_file ? (old.st_mode & 07777) : new_file_mode();
    // An unnamed file first: a save killed before its rename leaves nothing
    // behind. Where the file system has no unnamed files, a named one.
    bool named = false;
    Fd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            fail("create temporary file in " + dir, errno);
        fd.reset(create_named(prefix, {options.expected_content, content}, temp));
        if (fd.get() < 0)
            fail("create temporary file in " + dir, errno);
        named = true;
    }
    // Held until the file has its name: a locked temporary file belongs to a
    // save under way and is never taken for a killed save's leftover, and
    // the file system can be synced through it.
    if (!lock_whole(fd.get(), F_WRLCK))
        trace_system_failure("a temporary file could not be locked; a clean-up may take it", errno);
    Fd kept(-1);
    bool swapped = false;
    try {
        // Another owner's file stays theirs, or is not replaced; the group
        // is kept where this user may keep it.
        if (replaces_file && old.st_uid != ::geteuid()) {
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
                fail("keep the owner of " + target, errno);
        } else if (replaces_file && old.st_gid != ::getegid()) {
            if (::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0)
                fail("keep the group of " + target, errno);
        }
        set_mode(fd.get(), mode, temp);
        if (replaces_file) {
            copy_attributes(target, fd.get(), temp);
            // Without an ACL of its own, the mode is all there is to it.
            if (!attribute(temp, fd.get(), "system.posix_acl_access"))
                set_mode(fd.get(), mode, temp);
        }
        for (std::string_view piece : pieces)
            write_all(fd.get(), piece, temp);
        if (::fsync(fd.get()) != 0)
            fail("fsync " + temp, errno);
        kept.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (kept.get() < 0)
            fail("dup " + temp, errno);
        if (!named) {
            if (link_unnamed(kept.get(), prefix, {options.expected_content, content}, temp) != 0)
                fail("link " + temp, errno);
            named = true;
        }
        if (::close(fd.release()) != 0)
            fail("close " + temp, errno);
        if (options.before_swap)
            options.before_swap();
        swapped = swap_in(temp, target, options.expected.has_value());
    } catch (...) {
        if (named)
            ::unlink(temp.c_str());
        throw;
    }
    // The new file has the name: from here on the save has succeeded.
    Replaced result;
    result.content = content;
    if (swapped) {
        // What came out is the file that was there: the one expected goes;
        // another, which someone put there meanwhile, is kept. A folder or
        // anything else that is no file goes back to its name, and the save
        // fails.
        struct stat out {};
        const bool came_out = ::lstat(temp.c_str(), &out) == 0;
        if (came_out && !S_ISREG(out.st_mode)) {
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
                throw SaveError("replace " + target + ": not a regular file; it is now named " + temp);
            ::unlink(temp.c_str());
            settle(dir, kept.get());
            fail_not_a_file(target, out);
        }
        const bool expected = came_out && options.expected->same_content(identity(out));
        if (!expected && S_ISREG(out.st_mode)) {
            const FileContent content = read_whole_file(temp);
            try {
                if (content.status == ReadStatus::Read)
                    result.kept_as = keep_copy(temp, content.bytes, true, path, "changed", stamp_of(options));
            } catch (const SaveError &error) {
                trace_failure("the version found in place could not be kept aside; it keeps a name of its own",
                              error.what());
            }
        }
        // A version that could not be kept elsewhere stays under a name no
        // clean-up takes.
        if (!expected && S_ISREG(out.st_mode) && result.kept_as.empty()) {
            const std::string name = path + ".changed-" + stamp_of(options) + "-" + random_digits().substr(0, 6);
            if (::rename(temp.c_str(), name.c_str()) == 0)
                result.kept_as = name;
            else
                trace_system_failure(("the version found in place stays as " + temp).c_str(), errno);
        }
        // Only what is kept elsewhere, or was expected, goes.
        if (expected || !S_ISREG(out.st_mode) || !result.kept_as.empty())
            ::unlink(temp.c_str());
    }
    settle(dir, kept.get());
    struct stat written {};
    if (::fstat(kept.get(), &written) == 0)
        result.written = identity(written);
    return result;
}

std::string set_aside_file(const std::string &path, const std::string &why, const std::string &stamp,
                           ContentHash *hash)
{
    const std::string source = followed_target(path);
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {}; // gone meanwhile: nothing left to keep
        fail("stat " + source, errno);
    }
    if (!S_ISREG(info.st_mode))
        fail_not_a_file(source, info);
    const FileContent content = read_whole_file(source);
    if (content.status == ReadStatus::Missing)
        return {};
    if (content.status != ReadStatus::Read)
        fail("read " + source, content.status == ReadStatus::Forbidden ? EACCES : EIO);
    if (hash) {
        *hash = {};
        hash->add(content.bytes);
    }
    return keep_copy(source, content.bytes, false, path, why, stamp);
}

std::vector<std::string> interrupted_writes(const std::string &path)
{
    const std::string dir = directory_of(path);
    const std::string prefix = base_name(path) + ".previous-";
    std::vector<std::pair<std::pair<std::string, long>, std::string>> found;
    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return {};
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        if (const auto order = copy_order(name.substr(prefix.size())))
            found.emplace_back(*order, path.find('/') == std::string::npos ? std::string(name) : dir + '/' + std::string(name));
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    std::vector<std::string> copies;
    for (const auto &[order, name] : found) {
        Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // This user's own, and no write in place under way holds it.
        if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && lock_whole(fd.get(), F_RDLCK))
            copies.push_back(name);
    }
    return copies;
}

void overwrite_in_place(const std::string &path, std::string_view bytes)
{
    const std::string target = followed_target(path);
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        fail("open " + target, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail("stat " + target, errno);
    if (!S_ISREG(info.st_mode))
        fail_not_a_file(target, info);
    put_in_place(fd.get(), {bytes}, target);
}

StaleTemporaries remove_stale_temporaries(const std::string &path, std::chrono::system_clock::time_point started,
                                          const std::string &stamp,
                                          const std::function<bool(const std::string &)> &is_document)
{
    StaleTemporaries result;
    const auto followed = final_target(path);
    if (!followed)
        return result;
    const std::string &target = *followed;
    const std::string dir = directory_of(target);
    const std::string prefix = '.' + base_name(target) + ".saving-";
    const auto started_seconds = std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count();

    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return result;
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix) && is_temporary_suffix(name.substr(prefix.size())))
            stale.push_back(dir + '/' + std::string(name));
    }
    ::closedir(folder);
    for (const std::string &name : stale) {
        Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Only this user's own files, written before this start.
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
            || info.st_mtim.tv_sec >= started_seconds)
            continue;
        // A save under way holds its lock, in whatever process or namespace
        // it runs; a killed one holds none.
        if (!lock_whole(fd.get(), F_RDLCK)) {
            if (errno != EAGAIN && errno != EACCES)
                trace_system_failure(("a leftover temporary file could not be locked: " + name).c_str(), errno);
            continue;
        }
        struct stat named {};
        if (::lstat(name.c_str(), &named) != 0 || named.st_dev != info.st_dev || named.st_ino != info.st_ino)
            continue;
        // The expected file swapped out, the new one of a save killed before
        // its swap, or no document at all: nothing of anybody's goes with it.
        const std::string digits = name.substr(name.size() - TEMPORARY_DIGITS);
        const std::uint64_t expected = std::stoull(digits.substr(0, HASH_DIGITS), nullptr, 16);
        const std::uint64_t brought = std::stoull(digits.substr(HASH_DIGITS, HASH_DIGITS), nullptr, 16);
        const FileContent content = read_whole_file(name);
        ContentHash hash;
        hash.add(content.bytes);
        const std::uint64_t held = hash.value() & HASH_MASK;
        const bool outside = content.status == ReadStatus::Read && held != expected && held != brought
            && is_document(content.bytes);
        if (outside) {
            try {
                result.kept.push_back(keep_copy(name, content.bytes, true, path, "changed", stamp));
            } catch (const SaveError &error) {
                trace_failure(("a version a killed save swapped out stays as " + name).c_str(), error.what());
                continue; // for the next start
            }
        }
        if (::unlink(name.c_str()) == 0 && !outside)
            ++result.removed;
    }
    return result;
}

} // namespace oskavin
