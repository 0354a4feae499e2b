/*
 * Keeps copies of the data file beside it, named "<path>.<why>-<stamp>" with an optional "-n", and
 * tracks which "changed-" copies are still to be told at the next start. set_aside_file follows
 * the name's links, reads and optionally hashes the file, then calls keep_copy. keep_copy reuses
 * the newest copy if it holds the same bytes; otherwise it makes a hard link or writes a new file
 * with O_EXCL, then syncs the folder. mark_untold marks a copy with an extended attribute or,
 * where the file system has none, adds its name to a hidden list file. take_untold_copies collects
 * both, clears the marks and deletes the list.
 */
#include "store/kept_copies.h"

#include "store/file_calls.h"
#include "store/replace_file.h"
#include "store/save_error.h"
#include "text/trace.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace oskavin {

using namespace file_calls;

namespace {

// The newest copy "<path>.<why>-..." there is, or empty.
std::string newest_copy(const std::string &path, const std::string &why)
{
    // For the data file with why "changed" this is "oskavin_client_data.json.changed-".
    const std::string prefix = base_name(path) + '.' + why + '-';
    DIR *folder = ::opendir(directory_of(path).c_str());
    if (!folder)
        return {};
    std::string newest;
    std::pair<std::string, long> newest_order;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const auto order = copy_order(name.substr(prefix.size()));
        // Names that copy_order rejects are ignored. Copies are ordered by the 15-character stamp
        // as text, then by the number after it.
        if (order && (newest.empty() || *order > newest_order)) {
            newest = std::string(name);
            newest_order = *order;
        }
    }
    ::closedir(folder);
    return newest.empty() ? std::string() : sibling(path, newest);
}

void write_new_file(const std::string &name, int fd, std::string_view bytes)
{
    // On any failure the file is closed, its partial content is removed and the error is thrown
    // again.
    try {
        write_all(fd, bytes, name);
        if (::fsync(fd) != 0)
            fail("fsync " + name, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
    // A failed close also removes the file, because its content may not be on disk.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        fail("close " + name, error);
    }
}

std::string untold_list_path(const std::string &data_path)
{
    return sibling(data_path, '.' + base_name(data_path) + UNTOLD_LIST_SUFFIX);
}

std::vector<std::string> untold_listed(const std::string &data_path)
{
    std::vector<std::string> names;
    const FileContent list = read_whole_file(untold_list_path(data_path));
    // A list that is missing or unreadable counts as no names.
    if (list.status != ReadStatus::Read)
        return names;
    std::string_view rest = list.bytes;
    while (!rest.empty()) {
        // Lines split on newlines, and empty lines are skipped; a last line without a newline
        // still counts.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0)
            names.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return names;
}

} // namespace

namespace file_calls {

std::optional<std::pair<std::string, long>> copy_order(std::string_view tail)
{
    // A valid tail is 8 digits, a dash and 6 digits, optionally followed by a dash and 1 to 6 more
    // digits: "12345678-123456-3" gives that stamp and 3.
    if (tail.size() < 15 || tail[8] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && (tail[i] < '0' || tail[i] > '9'))
            return std::nullopt;
    // A name without a number counts as 1, matching keep_copy, whose first name carries no number.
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

std::string keep_copy(const std::string &source, CopySource kind, std::string_view bytes, const std::string &path,
                      const std::string &why, const std::string &stamp)
{
    // Only the newest copy is compared. If it holds the same bytes, it is returned and no new copy
    // is made.
    if (const std::string newest = newest_copy(path, why); !newest.empty()) {
        const FileContent held = read_whole_file(newest);
        if (held.status == ReadStatus::Read && held.bytes == bytes)
            return newest;
    }
    // Up to 999 names are tried: first without a number, then "-2" onward, moving on at EEXIST.
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + '.' + why + '-' + stamp;
        if (n > 1)
            name += '-' + std::to_string(n);
        // When the source is about to lose its name, a hard link keeps that very file without
        // copying it. A file system that cannot link falls through to writing a copy.
        if (kind == CopySource::LosesItsName) {
            if (::link(source.c_str(), name.c_str()) == 0) {
                sync_folder(directory_of(name), -1);
                return name;
            }
            if (errno == EEXIST)
                continue;
            if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK)
                fail("link " + name, errno);
        }
        // O_EXCL never overwrites an existing name, and the copy is readable only by its owner.
        const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            if (errno == EEXIST)
                continue;
            fail("create " + name, errno);
        }
        write_new_file(name, out, bytes);
        sync_folder(directory_of(name), -1);
        return name;
    }
    // All 999 names are taken.
    fail("keep a copy of " + path, EEXIST);
}

} // namespace file_calls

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
    // The file can disappear between the stat and the read; that leaves nothing to keep.
    if (content.status == ReadStatus::Missing)
        return {};
    if (content.status != ReadStatus::Read)
        fail("read " + source, content.status == ReadStatus::Forbidden ? EACCES : EIO);
    if (hash) {
        *hash = {};
        hash->add(content.bytes);
    }
    // The data file keeps its name, so its bytes are written to a new file rather than linked.
    return keep_copy(source, CopySource::KeepsItsName, content.bytes, path, why, stamp);
}

bool mark_untold(const std::string &copy, const std::string &data_path)
{
    struct stat kept {};
    struct stat data {};
    // lstat looks at the copy's own name, which must be a regular file.
    if (::lstat(copy.c_str(), &kept) != 0 || !S_ISREG(kept.st_mode))
        return false;
    // The data file's name through its links, as the save followed them.
    if (::stat(data_path.c_str(), &data) == 0 && data.st_dev == kept.st_dev && data.st_ino == kept.st_ino)
        return false;
    if (::lsetxattr(copy.c_str(), UNTOLD_ATTRIBUTE, "1", 1, 0) == 0)
        return true;
    // A file system without user attributes (FAT, exFAT, ramfs): the copy's
    // name goes into the list beside the data file.
    std::string list;
    // The whole list is rewritten with the new name added at its end; take_untold_copies drops any
    // duplicates.
    for (const std::string &name : untold_listed(data_path))
        list += name + '\n';
    list += base_name(copy) + '\n';
    try {
        replace_file(untold_list_path(data_path), list);
        return true;
    } catch (const SaveError &failure) {
        trace_failure(("a copy could not be marked to be told at the next start: " + copy).c_str(), failure.what());
        return false;
    }
}

std::vector<std::string> take_untold_copies(const std::string &data_path)
{
    std::vector<std::string> untold;
    // Only "changed-" copies are collected, whatever why they were kept under.
    const std::string prefix = base_name(data_path) + ".changed-";
    DIR *folder = ::opendir(directory_of(data_path).c_str());
    if (!folder)
        return untold;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string full = sibling(data_path, name);
        struct stat info {};
        // Only regular files that this user owns are counted.
        if (::lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        char value[8];
        // Any failure to read the mark, including a missing mark, skips the file.
        if (::lgetxattr(full.c_str(), UNTOLD_ATTRIBUTE, value, sizeof value) < 0)
            continue;
        // Told even where the mark cannot come off (a folder made read-only
        // meanwhile): then it is told again at the next start.
        if (::lremovexattr(full.c_str(), UNTOLD_ATTRIBUTE) != 0)
            trace_system_failure(("a told copy keeps its mark: " + full).c_str(), errno);
        untold.push_back(full);
    }
    ::closedir(folder);
    // And those in the list, kept where attributes could not be.
    const std::vector<std::string> names = untold_listed(data_path);
    for (const std::string &name : names) {
        // Listed names must carry the prefix and contain no slash, so they stay in the data file's
        // folder.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name.find('/') != std::string::npos)
            continue;
        const std::string full = sibling(data_path, name);
        struct stat info {};
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            untold.push_back(full);
    }
    // The list is removed once read, whether or not its copies still exist.
    if (!names.empty())
        ::unlink(untold_list_path(data_path).c_str());
    // A copy can be both marked and listed, so sorting and unique keep it only once.
    std::sort(untold.begin(), untold.end());
    untold.erase(std::unique(untold.begin(), untold.end()), untold.end());
    return untold;
}

} // namespace oskavin
