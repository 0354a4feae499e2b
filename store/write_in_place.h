#pragma once

#include "store/file_reading.h"

#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// The copies "<name>.previous-<stamp>[-N]" beside the file that writes in
// place made and were ended before they removed them (a kill, a power
// cut), oldest first: this user's own, and none that a write under way
// holds. Each means its write may have cut the file short.
std::vector<std::string> interrupted_writes(const std::string &path);

// Writes `bytes` over the file itself, from its start, and syncs it, so
// that every name of a file with several sees them. Throws SaveError.
void overwrite_in_place(const std::string &path, std::string_view bytes);

namespace file_calls {

// The save of a file with more than one name (see replace_file): `pieces`
// written into the file `target` itself, which `path` names, its old content
// first kept durably as "<path>.previous-<stamp>" until the write is over.
// Returns the file's identity after the write.
FileIdentity write_in_place(const std::string &path, const std::string &target,
                            const std::vector<std::string_view> &pieces, const std::string &stamp);

} // namespace file_calls

} // namespace oskavin
