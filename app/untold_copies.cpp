/*
 * Tracks kept-aside copies of the data file that a later start must still report. Each copy is
 * marked with an extended attribute or, where the file system refuses one, with a line in a hidden
 * list file beside the data file. mark_untold sets one mark and, when falling back, rewrites the
 * whole list through replace_file. take_untold_copies gathers copies by either mark, clears their
 * attributes and deletes the list. The two share no state but the file system.
 */
#include "app/untold_copies.h"

#include "store/data_file.h"
#include "text/trace.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace oskavin {

namespace {

std::string name_of(const std::string &path)
{
    // Only the last path component is kept: "/home/u/data.json" gives "data.json", and a path with
    // no slash is returned whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string list_path(const std::string &data_path)
{
    const std::string dir = directory_of(data_path);
    const std::string name = '.' + name_of(data_path) + UNTOLD_LIST_SUFFIX;
    // A bare name stays relative to the working folder, as the data path does: "data.json" gives
    // ".data.json.untold".
    return data_path.find('/') == std::string::npos ? name : dir + '/' + name;
}

std::vector<std::string> listed(const std::string &data_path)
{
    std::vector<std::string> names;
    const FileContent list = read_whole_file(list_path(data_path));
    if (list.status != ReadStatus::Read)
        return names;
    std::string_view rest = list.bytes;
    while (!rest.empty()) {
        // find gives npos on a last line without a newline, so the min ends that line at the
        // text's end.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0)
            names.emplace_back(rest.substr(0, end));
        // The min stops at the end when the last line had no newline to skip.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return names;
}

bool mark_untold(const std::string &copy, const std::string &data_path)
{
    struct stat kept {};
    struct stat data {};
    // lstat keeps a symbolic link from counting as a copy.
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
    // The list is rewritten whole, old names first; a name already listed is added again.
    for (const std::string &name : listed(data_path))
        list += name + '\n';
    list += name_of(copy) + '\n';
    try {
        replace_file(list_path(data_path), list);
        return true;
    } catch (const SaveError &failure) {
        trace_failure(("a copy could not be marked to be told at the next start: " + copy).c_str(), failure.what());
        return false;
    }
}

std::vector<std::string> take_untold_copies(const std::string &data_path)
{
    std::vector<std::string> untold;
    const std::string dir = directory_of(data_path);
    const std::string prefix = name_of(data_path) + ".changed-";
    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return untold;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // With data file "data.json", only names that start with "data.json.changed-" and are
        // longer than it pass.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string full = data_path.find('/') == std::string::npos ? name : dir + '/' + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        char value[8];
        // Any failure to read the attribute, its absence included, leaves the file to the list
        // pass.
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
    const std::vector<std::string> names = listed(data_path);
    for (const std::string &name : names) {
        // A name with a slash is refused, so a list line cannot reach outside the data file's
        // folder.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name.find('/') != std::string::npos)
            continue;
        const std::string full = data_path.find('/') == std::string::npos ? name : dir + '/' + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            untold.push_back(full);
    }
    if (!names.empty())
        ::unlink(list_path(data_path).c_str());
    std::sort(untold.begin(), untold.end());
    // A copy found both by its attribute and in the list is here twice; sorting brings the two
    // together so unique keeps one.
    untold.erase(std::unique(untold.begin(), untold.end()), untold.end());
    return untold;
}

} // namespace oskavin
