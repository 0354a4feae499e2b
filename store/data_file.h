#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// A save that did not reach the disk; the file still holds what it held before.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ReadStatus { Missing, Read, Unreadable };

struct FileContent {
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
};

FileContent read_whole_file(const std::string &path);

// Replaces the file's content durably: a temporary file beside it, synced,
// renamed over it, and the directory synced. On any failure the old file is
// untouched, the temporary file is gone and SaveError is thrown. A symlink is
// followed and its final target replaced, so the link stays.
void replace_file(const std::string &path, std::string_view bytes);
// The same, for content given as consecutive pieces.
void replace_file(const std::string &path, const std::vector<std::string_view> &pieces);

// Keeps the file's current bytes under a new sibling name that no other file
// has, "<name>.unreadable-<stamp>" with "-2", "-3"... if needed, and returns
// that name. The file itself stays where it is. Throws SaveError.
std::string set_aside_file(const std::string &path, const std::string &stamp);

} // namespace oskavin
