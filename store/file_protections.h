#pragma once

#include <string>

#include <sys/stat.h>

// What a save keeps of the file it replaces: who may replace it, its owner
// and group, its mode, and its extended attributes with its access ACL.
// Only the store's own files include this.
namespace oskavin::file_calls {

// The file at the name a save replaces, as the save found it.
struct ReplacedFile {
    bool exists = false;
    struct stat info {};
};

// Looks at the file under `target` before a save. Throws SaveError where
// the save must not replace it: it is no regular file, this user may not
// write it, or nobody may.
ReplacedFile file_to_replace(const std::string &target);

// Every name of a file with several must see the new content. A new file
// that could not have the old one's group would have this user's own, and
// its readers with it. Such a file is written in place.
bool must_write_in_place(const ReplacedFile &old);

// The mode the new file is made with: the old file's, or for a new one what
// open(2) would give it under the process's umask.
mode_t mode_for(const ReplacedFile &old);

// Gives the new file (open as `fd`, named `temp` in messages) the old one's
// owner and group, its mode and exactly its extended attributes. One that
// cannot be given fails the save: the new file must not be more open than
// the old.
void give_protections(int fd, const std::string &temp, const std::string &target, const ReplacedFile &old);

} // namespace oskavin::file_calls
