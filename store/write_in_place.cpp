#include "store/write_in_place.h"

#include "store/file_calls.h"
#include "store/kept_copies.h"
#include "store/save_error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

using namespace file_calls;

namespace {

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
        sync_folder(directory_of(copy.name), copy.fd.get());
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

} // namespace

namespace file_calls {

FileIdentity write_in_place(const std::string &path, const std::string &target,
                            const std::vector<std::string_view> &pieces, const std::string &stamp)
{
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        fail("open " + target, errno);
    const FileContent old = read_open_file(fd.get(), target);
    if (old.status != ReadStatus::Read)
        fail("read " + target, EIO);
    // A copy of its own for every write: the start that finds it takes it
    // for this write's, interrupted.
    PreviousCopy copy;
    keep_previous(copy, path, old.bytes, stamp);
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
    sync_folder(directory_of(copy.name), fd.get());
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0)
        fail("stat " + target, errno);
    return identity_from(written);
}

} // namespace file_calls

std::vector<std::string> interrupted_writes(const std::string &path)
{
    const std::string prefix = base_name(path) + ".previous-";
    std::vector<std::pair<std::pair<std::string, long>, std::string>> found;
    DIR *folder = ::opendir(directory_of(path).c_str());
    if (!folder)
        return {};
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        if (const auto order = copy_order(name.substr(prefix.size())))
            found.emplace_back(*order, sibling(path, name));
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

} // namespace oskavin
