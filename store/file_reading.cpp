/*
 * Reads the data file and describes it. final_target follows a chain of symlinks up to 40 hops,
 * but stops at a link that may_follow refuses. read_whole_file resolves the name, opens the target
 * without blocking and passes the descriptor to read_open_file. That function checks for a regular
 * file, takes the FileIdentity from the same fstat and reads to the end with pread. identity_of
 * gives the same identity for a later comparison. ContentHash runs bytes through four lanes in
 * 32-byte stripes and buffers a partial stripe in pending_, so input split into pieces hashes the
 * same as input given whole.
 */
#include "store/file_reading.h"

#include "store/file_calls.h"
#include "text/trace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

using namespace file_calls;

namespace {

// A link is refused only when its folder is sticky and world-writable and the link belongs to
// neither this user nor the folder's owner. A folder that cannot be stat'ed refuses every link.
bool may_follow(const std::string &path, const struct stat &link)
{
    struct stat folder {};
    if (::stat(directory_of(path).c_str(), &folder) != 0)
        return false;
    // A folder with mode 1777 has both bits set.
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

constexpr std::uint64_t PRIME_1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t PRIME_2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t PRIME_3 = 0x165667B19E3779F9ull;

// Every caller passes a constant between 1 and 31, so neither shift is 0 or 64.
constexpr std::uint64_t rotated(std::uint64_t word, int bits)
{
    return (word << bits) | (word >> (64 - bits));
}

// One word into one lane: the multiply of the word does not wait for the
// lane, so the lanes' chains run side by side.
inline std::uint64_t round_in(std::uint64_t lane, std::uint64_t word)
{
    return rotated(lane + word * PRIME_2, 31) * PRIME_1;
}

inline std::uint64_t word_at(const unsigned char *bytes)
{
    std::uint64_t word;
    // memcpy reads a word that need not be aligned, in the machine's own byte order.
    std::memcpy(&word, bytes, 8);
    return word;
}

inline std::uint64_t folded(std::uint64_t hash, std::uint64_t word)
{
    return rotated(hash ^ round_in(0, word), 27) * PRIME_1 + PRIME_3;
}

} // namespace

std::size_t ContentHash::take_stripes(const unsigned char *bytes, std::size_t size)
{
    // The lanes are kept in locals for the loop and written back once at the end.
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    std::size_t taken = 0;
    // The loop stops with fewer than 32 bytes left: a size of 70 takes two stripes and returns 64.
    for (; size - taken >= STRIPE; taken += STRIPE) {
        const unsigned char *at = bytes + taken;
        a = round_in(a, word_at(at));
        b = round_in(b, word_at(at + 8));
        c = round_in(c, word_at(at + 16));
        d = round_in(d, word_at(at + 24));
    }
    lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
    return taken;
}

void ContentHash::add(std::string_view text)
{
    if (text.empty())
        return;
    // The length counts every byte, including those only buffered so far.
    length_ += text.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t size = text.size();
    // A half-filled stripe is topped up first. With 20 bytes held, adding 5 makes 25 and returns.
    // Adding 40 instead completes the stripe with 12, and the 28 left are too few for another
    // stripe, so they are held.
    if (held_ > 0) {
        const std::size_t fill = std::min(STRIPE - held_, size);
        std::memcpy(pending_ + held_, bytes, fill);
        held_ += fill, bytes += fill, size -= fill;
        if (held_ < STRIPE)
            return;
        take_stripes(pending_, STRIPE);
        held_ = 0;
    }
    const std::size_t taken = take_stripes(bytes, size);
    // Here held_ is known to be 0, so the remainder of under 32 bytes goes to the start of
    // pending_.
    std::memcpy(pending_, bytes + taken, size - taken);
    held_ = size - taken;
}

std::uint64_t ContentHash::value() const
{
    // value works on copies of the state, so more add calls can follow it.
    std::uint64_t hash = rotated(lanes_[0], 1) + rotated(lanes_[1], 7) + rotated(lanes_[2], 12) + rotated(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_)
        hash = folded(hash, lane);
    std::size_t at = 0;
    // held_ is below 32, so at most three whole words are folded before the rest.
    for (; held_ - at >= 8; at += 8)
        hash = folded(hash, word_at(pending_ + at));
    std::uint64_t rest = 0;
    std::memcpy(&rest, pending_ + at, held_ - at);
    // The count of leftover bytes goes into the top byte, so "ab" and "ab" followed by a zero byte
    // fold in different words.
    hash = folded(hash, rest ^ (static_cast<std::uint64_t>(held_ - at) << 56));
    hash = folded(hash, length_);
    // Every bit of the state reaches every bit of the value.
    hash ^= hash >> 33;
    hash *= PRIME_2;
    hash ^= hash >> 29;
    hash *= PRIME_3;
    return hash ^ (hash >> 32);
}

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "x" gives ".", "/x" gives "/", and "a/b/x" gives "a/b".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> final_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        // A name that is missing or is no link ends the walk, so the returned target need not
        // exist.
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        if (!may_follow(path, link))
            return std::nullopt;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        // If readlink fails, the link's own name is returned.
        if (n <= 0)
            return path;
        std::string target(buffer, static_cast<std::size_t>(n));
        // A relative target is resolved against the link's folder: "data/x.json" pointing to
        // "../y.json" becomes "data/../y.json". A bare name's target stays relative to the same
        // working folder.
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
        // A missing file is no failure and is not traced.
        if (error == ENOENT) {
            content.status = ReadStatus::Missing;
            return content;
        }
        content.status = error == EACCES || error == EPERM ? ReadStatus::Forbidden
            : error == ENXIO                   ? ReadStatus::NotAFile // a socket
                                               : ReadStatus::Unreadable;
        return unreadable("open", error);
    }
    // fd stays open for the read and is closed by Fd when this returns.
    return read_open_file(fd.get(), *target);
}

FileContent read_open_file(int fd, const std::string &name)
{
    FileContent content;
    const auto unreadable = [&](const char *what, int error) {
        trace_system_failure((what + (": " + name)).c_str(), error);
        content.bytes.clear();
        return content;
    };
    // The status starts as Unreadable, so every early return through unreadable carries it.
    content.status = ReadStatus::Unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unreadable("fstat", errno);
    // A FIFO, which opens without blocking, and a folder both end here.
    if (!S_ISREG(info.st_mode)) {
        trace_failure("not a regular file, so not read", name.c_str());
        content.status = ReadStatus::NotAFile;
        return content;
    }
    // The identity comes from the same fstat as the content, so it names the file that was read
    // even if another file takes the name later.
    content.identity = identity_from(info);
    // Read into the bytes' own buffer, with room for one byte more than the
    // file holds so that its end is seen without growing it; a file that
    // grows meanwhile is read to its end.
    content.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // When the buffer is full it doubles: a 10-byte file gets 11 bytes, and if it grows past
        // that the buffer becomes 22.
        if (got == content.bytes.size())
            content.bytes.resize(2 * got);
        // pread reads at offset got, whatever the descriptor's position, so the file is read from
        // its start.
        const ssize_t n = ::pread(fd, content.bytes.data() + got, content.bytes.size() - got, static_cast<off_t>(got));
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
    // A refused link, a missing file or a failed stat all give the default identity, with exists
    // false.
    if (!target || ::stat(target->c_str(), &info) != 0)
        return {};
    return identity_from(info);
}

} // namespace oskavin
