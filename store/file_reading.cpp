#include "store/file_reading.h"

#include "store/file_calls.h"
#include "text/trace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

using namespace file_calls;

namespace {

bool may_follow(const std::string &path, const struct stat &link)
{
    struct stat folder {};
    if (::stat(directory_of(path).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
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
    content.identity = identity_from(info);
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
    return identity_from(info);
}

} // namespace oskavin
