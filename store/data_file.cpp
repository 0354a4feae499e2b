#include "store/data_file.h"

#include <cerrno>
#include <climits>
#include <utility>
#include <cstring>
#include <fcntl.h>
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

// The file a chain of symlinks ends at; the path itself when it is no link.
std::string final_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n < 0)
            return path;
        std::string target(buffer, static_cast<std::size_t>(n));
        if (target.front() != '/' && path.find('/') != std::string::npos)
            target = directory_of(path) + '/' + target;
        path = std::move(target);
    }
    return path;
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

void sync_directory(const std::string &dir)
{
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        fail("open " + dir, errno);
    // Some file systems cannot sync a directory; the rename is then as
    // durable as they make it.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail("fsync " + dir, errno);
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
    // Not blocking: a FIFO under the data file's name must not hang the start.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        content.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
        return content;
    }
    content.status = ReadStatus::Unreadable;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return content;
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

void replace_file(const std::string &path, std::string_view bytes)
{
    replace_file(path, std::vector<std::string_view>{bytes});
}

void replace_file(const std::string &path, const std::vector<std::string_view> &pieces)
{
    const std::string target = final_target(path);
    const std::string dir = directory_of(target);
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp = (dir == "." && slash == std::string::npos ? std::string() : dir + '/')
        + '.' + base + ".tmp-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail("create temporary file in " + dir, errno);
    try {
        struct stat old {};
        const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode();
        if (::fchmod(fd.get(), mode) != 0)
            fail("chmod " + temp, errno);
        for (std::string_view piece : pieces)
            write_all(fd.get(), piece, temp);
        if (::fsync(fd.get()) != 0)
            fail("fsync " + temp, errno);
        if (::close(fd.release()) != 0)
            fail("close " + temp, errno);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            fail("rename " + temp, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    sync_directory(dir);
}

std::string set_aside_file(const std::string &path, const std::string &stamp)
{
    const std::string source = final_target(path);
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + ".unreadable-" + stamp;
        if (n > 1)
            name += '-' + std::to_string(n);
        // A hard link never replaces an existing name and copies nothing.
        if (::link(source.c_str(), name.c_str()) == 0) {
            sync_directory(directory_of(name));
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
        sync_directory(directory_of(name));
        return name;
    }
    fail("set aside " + path, EEXIST);
}

} // namespace oskavin
