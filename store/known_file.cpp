/*
 * Tells a save whether the data file was rewritten outside, hashing its content only when the
 * times alone cannot tell.
 */
#include "store/known_file.h"

namespace oskavin {

bool KnownFile::changed_outside(const std::string &path, FileIdentity &now)
{
    bool edited = false;
    if (now.exists && (now != file_ || !now.times_tell_edits()) && now.same_except_change_time(file_)) {
        const FileContent file = read_whole_file(path);
        ContentHash hash;
        hash.add(file.bytes);
        // Same bytes: the file is known by the identity just read; different bytes under an
        // identical identity count as an edit.
        if (file.status == ReadStatus::Read && file.identity.same_except_change_time(now) && hash == content_)
            file_ = now = file.identity;
        else
            edited = now == file_;
    }
    return now.exists && (now != file_ || edited) && now != outside_version_kept_;
}

} // namespace oskavin
