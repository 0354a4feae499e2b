#pragma once

#include "store/file_reading.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// Replaces the file's content durably: a temporary file beside it (unnamed
// until it is complete, where the file system allows), synced, put in the
// file's place, and the directory synced (or, where the directory cannot be
// opened, the file system that holds it). On any failure up to that the old
// file is untouched, the temporary file is gone and SaveError is thrown; once
// the new file has the name the save has succeeded, whatever the sync after
// it says. A symlink is followed and its final target replaced, so the link
// stays; a link that final_target() does not follow fails the save. Only a
// regular file is replaced: a folder, a FIFO or anything else under the name
// fails the save and stays where it is, even one put there in the moment of
// the save.
//
// The file's protections hold: a file this user may not write, or one with
// no write permission for anybody, is not replaced; a file of another owner
// is replaced only by one of the same owner and group. The new file gets the
// old one's mode and every extended attribute, its access ACL included; one
// that cannot be set fails the save, so that no save widens access.
//
// A file with more than one name (a hard link) is written in place, so that
// every name sees the new content: first its old content is copied durably
// to "<name>.previous-<stamp>", then the new content is written over it and
// synced, then the copy is removed. A failed write puts the old content back;
// only a crash in the middle leaves the copy, beside a file that may be cut.
struct ReplaceOptions {
    // The file the caller last read, wrote or kept a copy of. The new file
    // is swapped into place atomically where the file system can do that,
    // and what comes out of the swap is looked at: another file (one an
    // editor saved in the moment before) is kept as "<name>.changed-<stamp>".
    // Without it, or where the file system cannot swap, a rename replaces
    // whatever is there.
    std::optional<FileIdentity> expected;
    // The time for the names of copies, "yyyyMMdd-HHmmss", asked for only
    // when one is made.
    std::function<std::string()> stamp;
    // Runs just before the new file takes the name.
    std::function<void()> before_swap;
    // The content of the file expected, hashed (of no bytes where none is
    // expected). The temporary file's name carries it with the new
    // content's, so that the clean-up after a kill tells those two from
    // another that came out of the swap.
    ContentHash expected_content;
};
struct Replaced {
    FileIdentity written;
    // The new content, hashed.
    ContentHash content;
    // Where an outside version that came out of the swap is kept, or empty.
    std::string kept_as;
};
Replaced replace_file(const std::string &path, const std::vector<std::string_view> &pieces,
                      const ReplaceOptions &options);
// Without a check of what is replaced. Returns the new file's identity.
FileIdentity replace_file(const std::string &path, std::string_view bytes);
FileIdentity replace_file(const std::string &path, const std::vector<std::string_view> &pieces);

} // namespace oskavin
