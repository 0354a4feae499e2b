#pragma once

#include "store/file_reading.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

// The system calls the store's files share, each wrapped once. Only the
// store's own files include this.
namespace oskavin::file_calls {

// Throws SaveError "what: the system's words for `error`".
[[noreturn]] void fail(const std::string &what, int error);

// A folder, a FIFO or a socket under the data file's name is no file to
// replace or to keep a copy of: nothing is moved.
[[noreturn]] void fail_not_a_file(const std::string &path, const struct stat &info);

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

FileIdentity identity_from(const struct stat &info);

// The file a save follows the name's links to; throws SaveError where a
// link on the way is not to be followed.
std::string followed_target(const std::string &path);

// The name after the last slash.
std::string base_name(const std::string &path);
// `name`, a file in the folder of `path`, as a path in the form `path` has:
// bare where `path` is a bare name.
std::string sibling(const std::string &path, std::string_view name);

// Writes all of `bytes` at the file's offset; throws SaveError naming `name`.
void write_all(int fd, std::string_view bytes, const std::string &name);

// Makes a completed rename or link durable. The folder is synced where it
// can be opened; a folder without read permission cannot be, and syncing the
// file system that holds the file (through `file`, open on it, or -1 for
// none) flushes its entries as well. Nothing here can undo what is done: the
// name is in place, so a failure to sync only leaves it as durable as the
// system makes it by itself.
void sync_folder(const std::string &dir, int file);

// An open file description lock on the whole file: `type` F_WRLCK for the
// write that holds it, F_RDLCK for a look at whether anybody does.
bool lock_whole(int fd, short type);

// The low `count` hexadecimal digits of `value`, lower-case, the highest first.
std::string hex_digits(std::uint64_t value, std::size_t count);
// Lower-case hexadecimal digits, random.
std::string random_digits(std::size_t count);

} // namespace oskavin::file_calls
