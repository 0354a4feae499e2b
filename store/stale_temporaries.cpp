#include "store/stale_temporaries.h"

#include "store/file_calls.h"
#include "store/kept_copies.h"
#include "store/save_error.h"
#include "store/temporary_names.h"
#include "text/trace.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

using namespace file_calls;

StaleTemporaries remove_stale_temporaries(const std::string &path, std::chrono::system_clock::time_point started,
                                          const std::string &stamp,
                                          const std::function<bool(const std::string &)> &is_document)
{
    StaleTemporaries result;
    const auto followed = final_target(path);
    if (!followed)
        return result;
    const std::string &target = *followed;
    const std::string dir = directory_of(target);
    const std::string prefix = base_name(temporary_prefix(target));
    const auto started_seconds = std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count();

    DIR *folder = ::opendir(dir.c_str());
    if (!folder)
        return result;
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix) && is_temporary_suffix(name.substr(prefix.size())))
            stale.push_back(dir + '/' + std::string(name));
    }
    ::closedir(folder);
    for (const std::string &name : stale) {
        Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Only this user's own files, written before this start.
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
            || info.st_mtim.tv_sec >= started_seconds)
            continue;
        // A save under way holds its lock, in whatever process or namespace
        // it runs; a killed one holds none.
        if (!lock_whole(fd.get(), F_RDLCK)) {
            if (errno != EAGAIN && errno != EACCES)
                trace_system_failure(("a leftover temporary file could not be locked: " + name).c_str(), errno);
            continue;
        }
        struct stat named {};
        if (::lstat(name.c_str(), &named) != 0 || named.st_dev != info.st_dev || named.st_ino != info.st_ino)
            continue;
        // The expected file swapped out, the new one of a save killed before
        // its swap, or no document at all: nothing of anybody's goes with it.
        const CarriedHashes carried = carried_hashes(name);
        const FileContent content = read_open_file(fd.get(), name);
        ContentHash hash;
        hash.add(content.bytes);
        const auto carries = [&carried](std::uint64_t digits) {
            return digits == carried.expected || digits == carried.brought;
        };
        // Named by this build's save or by an older one's, whose hash differs:
        // that one is worked out only for a name this build's does not fit.
        const bool named_for_it = carries(as_carried(hash)) || carries(as_carried_by_older_saves(content.bytes));
        const bool outside = content.status == ReadStatus::Read && !named_for_it && is_document(content.bytes);
        if (outside) {
            try {
                result.kept.push_back(keep_copy(name, CopySource::LosesItsName, content.bytes, path, "changed", stamp));
            } catch (const SaveError &error) {
                trace_failure(("a version a killed save swapped out stays as " + name).c_str(), error.what());
                continue; // for the next start
            }
        }
        if (::unlink(name.c_str()) == 0 && !outside)
            ++result.removed;
    }
    return result;
}

} // namespace oskavin
