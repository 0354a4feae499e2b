#include "store/data_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

namespace {

[[noreturn]] void fail(const std::string &what, int error)
{
    throw SaveError(what + ": " + std::strerror(error));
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

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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

bool is_temporary_suffix(std::string_view suffix)
{
    if (suffix.size() != 6)
        return false;
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A name for a temporary file beside the data file, the form mkostemp makes.
std::string temporary_pattern(const std::string &dir, bool bare, const std::string &base)
{
    return (bare ? std::string() : dir + '/') + '.' + base + ".tmp-XXXXXX";
}

// The unnamed file of an O_TMPFILE open gets a name of the temporary form;
// -1 with errno set if it cannot.
int link_unnamed(int fd, std::string &name)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    static std::mt19937_64 random(std::random_device{}());
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = letters[random() % (sizeof letters - 1)];
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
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

FileContent read_whole_file(const std::string &path)
{
    FileContent content;
    const auto target = final_target(path);
    if (!target) {
        content.status = ReadStatus::Forbidden;
        return content;
    }
    // Not blocking: a FIFO under the data file's name must not hang the start.
    Fd fd(::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        content.status = errno == ENOENT ? ReadStatus::Missing
            : errno == EACCES || errno == EPERM ? ReadStatus::Forbidden
                                                : ReadStatus::Unreadable;
        return content;
    }
    content.status = ReadStatus::Unreadable;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return content;
    content.identity = identity(info);
    content.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            content.bytes.clear();
            return content;
        }
        if (n == 0)
            break;
        content.bytes.append(buffer, static_cast<std::size_t>(n));
    }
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

FileIdentity replace_file(const std::string &path, std::string_view bytes)
{
    return replace_file(path, std::vector<std::string_view>{bytes});
}

FileIdentity replace_file(const std::string &path, const std::vector<std::string_view> &pieces)
{
    const std::string target = followed_target(path);
    const std::string dir = directory_of(target);
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = temporary_pattern(dir, dir == "." && slash == std::string::npos, base);

    struct stat old {};
    const bool replaces_file = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replaces_file) {
        // A rename needs only the folder's permission; the file's own say
        // whether it may be replaced. No write bit at all is a read-only file
        // for root as well.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            fail("write " + target, errno);
        if ((old.st_mode & 0222) == 0)
            fail("write " + target, EACCES);
    }
    const mode_t mode = replaces_file ? (old.st_mode & 07777) : new_file_mode();
    // An unnamed file first: a save killed before its rename leaves nothing
    // behind. Where the file system has no unnamed files, a named one.
    bool named = false;
    Fd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            fail("create temporary file in " + dir, errno);
        fd.reset(::mkostemp(temp.data(), O_CLOEXEC));
        if (fd.get() < 0)
            fail("create temporary file in " + dir, errno);
        named = true;
    }
    // Held until the rename is done: a temporary file that is open is never
    // taken for a killed save's leftover, and the file system can be synced
    // through it.
    Fd kept(-1);
    try {
        // Another owner's file stays theirs, or is not replaced; the group
        // is kept where this user may keep it.
        if (replaces_file && old.st_uid != ::geteuid()) {
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
                fail("keep the owner of " + target, errno);
        } else if (replaces_file && old.st_gid != ::getegid()) {
            (void)::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid);
        }
        if (::fchmod(fd.get(), mode) != 0)
            fail("chmod " + temp, errno);
        for (std::string_view piece : pieces)
            write_all(fd.get(), piece, temp);
        if (::fsync(fd.get()) != 0)
            fail("fsync " + temp, errno);
        kept.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (kept.get() < 0)
            fail("dup " + temp, errno);
        if (!named) {
            if (link_unnamed(kept.get(), temp) != 0)
                fail("link " + temp, errno);
            named = true;
        }
        if (::close(fd.release()) != 0)
            fail("close " + temp, errno);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            fail("rename " + temp, errno);
    } catch (...) {
        if (named)
            ::unlink(temp.c_str());
        throw;
    }
    // The rename is done: from here on the save has succeeded.
    settle(dir, kept.get());
    struct stat written {};
    return ::fstat(kept.get(), &written) == 0 ? identity(written) : FileIdentity{};
}

std::string set_aside_file(const std::string &path, const std::string &why, const std::string &stamp)
{
    const std::string source = followed_target(path);
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + '.' + why + '-' + stamp;
        if (n > 1)
            name += '-' + std::to_string(n);
        // A hard link never replaces an existing name and copies nothing.
        if (::link(source.c_str(), name.c_str()) == 0) {
            settle(directory_of(name), -1);
            return name;
        }
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT)
            return {}; // gone meanwhile: nothing left to keep
        // File systems without hard links: copy into a file that must be new.
        if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK)
            fail("link " + name, errno);
        const FileContent content = read_whole_file(source);
        if (content.status != ReadStatus::Read)
            fail("read " + source, EIO);
        Fd out(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.get() < 0) {
            if (errno == EEXIST)
                continue;
            fail("create " + name, errno);
        }
        try {
            write_all(out.get(), content.bytes, name);
            if (::fsync(out.get()) != 0)
                fail("fsync " + name, errno);
            if (::close(out.release()) != 0)
                fail("close " + name, errno);
        } catch (...) {
            ::unlink(name.c_str());
            throw;
        }
        settle(directory_of(name), -1);
        return name;
    }
    fail("set aside " + path, EEXIST);
}

namespace {

// The files open in the processes this user can see, as device and inode.
std::vector<std::pair<dev_t, ino_t>> open_files()
{
    std::vector<std::pair<dev_t, ino_t>> files;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return files;
    while (const dirent *process = ::readdir(proc)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR *dir = ::opendir(fds.c_str());
        if (!dir)
            continue;
        while (const dirent *fd = ::readdir(dir)) {
            struct stat info {};
            if (fd->d_name[0] != '.' && ::stat((fds + '/' + fd->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
                files.emplace_back(info.st_dev, info.st_ino);
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return files;
}

} // namespace

int remove_stale_temporaries(const std::string &path, std::chrono::system_clock::time_point started)
{
    const auto followed = final_target(path);
    if (!followed)
        return 0;
    const std::string &target = *followed;
    const std::string dir = directory_of(target);
    const auto slash = target.rfind('/');
    const std::string prefix = '.' + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
    const auto started_seconds = std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count();

    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return 0;
    std::vector<std::pair<std::string, struct stat>> stale;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !is_temporary_suffix(name.substr(prefix.size())))
            continue;
        const std::string full = dir + '/' + std::string(name);
        struct stat info {};
        // Only this user's own files: their writers run as this user, so
        // /proc shows whether one of them still has the file open.
        if (::lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (info.st_mtim.tv_sec >= started_seconds)
            continue;
        stale.emplace_back(full, info);
    }
    ::closedir(folder);
    if (stale.empty())
        return 0;
    const auto open = open_files();
    int removed = 0;
    for (const auto &[name, info] : stale) {
        const bool in_use = std::find(open.begin(), open.end(), std::pair(info.st_dev, info.st_ino)) != open.end();
        if (!in_use && ::unlink(name.c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace oskavin
