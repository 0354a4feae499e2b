#include "store/replace_file.h"

#include "store/file_calls.h"
#include "store/file_protections.h"
#include "store/kept_copies.h"
#include "store/save_error.h"
#include "store/temporary_names.h"
#include "store/write_in_place.h"
#include "text/trace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

using namespace file_calls;

namespace {

// The new file while the save makes it. Its lock is held until the file has
// its name: a locked temporary file belongs to a save under way and is never
// taken for a killed save's leftover.
struct Temporary {
    // The name it has, or will have once it is linked.
    std::string name;
    bool named = false;
    Fd fd{-1};
    // Open on the file after `fd` is closed, for the file system's sync and
    // the new file's identity.
    Fd kept{-1};
};

// What a temporary file's name carries: the hashes of the content the save
// expects to swap out and of the content it brings.
struct Hashes {
    const ContentHash &expected;
    const ContentHash &brought;
};

std::string stamp_of(const ReplaceOptions &options)
{
    return options.stamp ? options.stamp() : std::string("00000000-000000");
}

// A named temporary file that must be new; -1 with errno set if it cannot.
int create_named(const std::string &prefix, const Hashes &hashes, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(prefix, hashes.expected, hashes.brought);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The unnamed file of an O_TMPFILE open gets a name of the temporary form;
// -1 with errno set if it cannot.
int link_unnamed(int fd, const std::string &prefix, const Hashes &hashes, std::string &name)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(prefix, hashes.expected, hashes.brought);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// An unnamed file first: a save killed before its rename leaves nothing
// behind. Where the file system has no unnamed files, a named one.
void open_temporary(Temporary &temp, const std::string &target, mode_t mode, const Hashes &hashes)
{
    const std::string dir = directory_of(target);
    const std::string prefix = temporary_prefix(target);
    temp.name = prefix + std::string(TEMPORARY_DIGITS, '0');
    temp.fd.reset(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (temp.fd.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            fail("create temporary file in " + dir, errno);
        temp.fd.reset(create_named(prefix, hashes, temp.name));
        if (temp.fd.get() < 0)
            fail("create temporary file in " + dir, errno);
        temp.named = true;
    }
    if (!lock_whole(temp.fd.get(), F_WRLCK))
        trace_system_failure("a temporary file could not be locked; a clean-up may take it", errno);
}

// The cache of the version about to be replaced is let go before the new
// one is written, so that the new content goes into memory just given back
// rather than into memory the system may first have to fetch again.
// Nothing depends on it: the version stays whole on the disk.
void release_cache_of(const std::string &target)
{
    const Fd fd(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode))
        static_cast<void>(::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED));
}

void write_and_sync(Temporary &temp, const std::vector<std::string_view> &pieces)
{
    for (std::string_view piece : pieces)
        write_all(temp.fd.get(), piece, temp.name);
    if (::fsync(temp.fd.get()) != 0)
        fail("fsync " + temp.name, errno);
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

// The complete file gets its temporary name, if it has none yet, and takes
// the target's name. True when something came out of the swap.
bool swap_into_place(Temporary &temp, const std::string &target, const Hashes &hashes, const ReplaceOptions &options)
{
    temp.kept.reset(::fcntl(temp.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (temp.kept.get() < 0)
        fail("dup " + temp.name, errno);
    if (!temp.named) {
        if (link_unnamed(temp.kept.get(), temporary_prefix(target), hashes, temp.name) != 0)
            fail("link " + temp.name, errno);
        temp.named = true;
    }
    if (::close(temp.fd.release()) != 0)
        fail("close " + temp.name, errno);
    if (options.before_swap)
        options.before_swap();
    return swap_in(temp.name, target, options.expected.has_value());
}

// What came out of the swap is the file that was there: the one expected
// goes; another, which someone put there meanwhile, is kept, and its name
// comes back. A folder or anything else that is no file goes back to its
// name, and the save fails.
std::string keep_what_came_out(const Temporary &temp, const std::string &target, const std::string &path,
                               const ReplaceOptions &options)
{
    std::string kept_as;
    struct stat out {};
    const bool came_out = ::lstat(temp.name.c_str(), &out) == 0;
    if (came_out && !S_ISREG(out.st_mode)) {
        if (::renameat2(AT_FDCWD, temp.name.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            throw SaveError("replace " + target + ": not a regular file; it is now named " + temp.name);
        ::unlink(temp.name.c_str());
        sync_folder(directory_of(target), temp.kept.get());
        fail_not_a_file(target, out);
    }
    const bool expected = came_out && options.expected->same_except_change_time(identity_from(out));
    if (!expected && S_ISREG(out.st_mode)) {
        const FileContent content = read_whole_file(temp.name);
        try {
            if (content.status == ReadStatus::Read)
                kept_as = keep_copy(temp.name, CopySource::LosesItsName, content.bytes, path, "changed",
                                    stamp_of(options));
        } catch (const SaveError &error) {
            trace_failure("the version found in place could not be kept aside; it keeps a name of its own",
                          error.what());
        }
        // A version that could not be kept elsewhere stays under a name no
        // clean-up takes.
        if (kept_as.empty()) {
            const std::string name = path + ".changed-" + stamp_of(options) + "-" + random_digits(6);
            if (::rename(temp.name.c_str(), name.c_str()) == 0)
                kept_as = name;
            else
                trace_system_failure(("the version found in place stays as " + temp.name).c_str(), errno);
        }
    }
    // Only what is kept elsewhere, or was expected, goes.
    if (expected || !S_ISREG(out.st_mode) || !kept_as.empty())
        ::unlink(temp.name.c_str());
    return kept_as;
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
    Replaced result;
    for (std::string_view piece : pieces)
        result.content.add(piece);
    const std::string target = followed_target(path);
    const ReplacedFile old = file_to_replace(target);
    if (must_write_in_place(old)) {
        result.written = write_in_place(path, target, pieces, stamp_of(options));
        return result;
    }
    const Hashes hashes{options.expected_content, result.content};
    Temporary temp;
    open_temporary(temp, target, mode_for(old), hashes);
    bool swapped = false;
    try {
        give_protections(temp.fd.get(), temp.name, target, old);
        if (old.exists)
            release_cache_of(target);
        write_and_sync(temp, pieces);
        swapped = swap_into_place(temp, target, hashes, options);
    } catch (...) {
        if (temp.named)
            ::unlink(temp.name.c_str());
        throw;
    }
    // The new file has the name: from here on the save has succeeded.
    if (swapped)
        result.kept_as = keep_what_came_out(temp, target, path, options);
    sync_folder(directory_of(target), temp.kept.get());
    struct stat written {};
    if (::fstat(temp.kept.get(), &written) == 0)
        result.written = identity_from(written);
    return result;
}

} // namespace oskavin
