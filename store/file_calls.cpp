/*
 * Wraps the system calls that the store's other files share, and turns every failure into a
 * SaveError carrying the system's own words for the error. identity_from turns a stat result into
 * the FileIdentity that saves compare. base_name and sibling split and join names while keeping a
 * bare name bare. write_all and sync_folder write bytes and make a rename durable. lock_whole
 * takes a non-blocking lock on the whole file. The hex helpers build random names; the only state
 * here is the generator in random_digits, seeded once per process.
 */
#include "store/file_calls.h"

#include "store/save_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>

namespace oskavin::file_calls {

void fail(const std::string &what, int error)
{
    throw SaveError(what + ": " + std::strerror(error));
}

void fail_not_a_file(const std::string &path, const struct stat &info)
{
    // A folder is reported through EISDIR, so the message carries the system's words for it; any
    // other kind gets a plain message.
    if (S_ISDIR(info.st_mode))
        fail("replace " + path, EISDIR);
    throw SaveError("replace " + path + ": not a regular file");
}

FileIdentity identity_from(const struct stat &info)
{
    FileIdentity id;
    id.exists = true;
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    id.size = static_cast<std::int64_t>(info.st_size);
    // The cast comes before the multiply, so the product is worked out in 64 bits: 2 s and 500 ns
    // give 2000000500.
    id.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    id.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return id;
}

std::string followed_target(const std::string &path)
{
    auto target = final_target(path);
    // An empty result means a link on the way lies in a shared sticky folder and belongs to
    // someone else; the save reports this as EACCES.
    if (!target)
        fail("follow the link " + path, EACCES);
    return *target;
}

std::string base_name(const std::string &path)
{
    const auto slash = path.rfind('/');
    // "data/x.json" gives "x.json", and a bare "x.json" comes back unchanged.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string sibling(const std::string &path, std::string_view name)
{
    // For "data/x.json" and "y" this gives "data/y"; for a bare "x.json" it gives just "y".
    return path.find('/') == std::string::npos ? std::string(name) : directory_of(path) + '/' + std::string(name);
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
        // A short write moves the view past what was written, and the loop sends the rest; a call
        // that EINTR interrupts is made again.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void sync_folder(const std::string &dir, int file)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // A file system that cannot fsync a folder answers EINVAL or ENOTSUP, and that counts as
        // synced.
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
        ::close(fd);
        if (synced)
            return;
    }
    // The result of syncfs is not checked.
    if (file >= 0)
        ::syncfs(file);
}

bool lock_whole(int fd, short type)
{
    // The zeroed start and length cover the whole file. F_OFD_SETLK does not wait, so a lock that
    // someone else holds gives false at once.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string hex_digits(std::uint64_t value, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(count, '0');
    // Digits are filled from the last one, with the value shifted 4 bits per digit: 0x1a3 with
    // count 4 gives "01a3", and any digits above count are dropped.
    for (std::size_t i = count; i-- > 0; value >>= 4)
        text[i] = digits[value & 15];
    return text;
}

std::string random_digits(std::size_t count)
{
    static std::mt19937_64 random(std::random_device{}());
    std::string text;
    text.reserve(count);
    while (text.size() < count)
        text += hex_digits(random(), std::min<std::size_t>(16, count - text.size()));
    return text;
}

} // namespace oskavin::file_calls
