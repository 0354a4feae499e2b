#pragma once

#include <stdexcept>
#include <string>

namespace oskavin {

// A save that did not reach the disk; the file still holds what it held before.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // The folder the file lives in, when no folder is at its path any more.
    std::string missing_folder;
};

} // namespace oskavin
