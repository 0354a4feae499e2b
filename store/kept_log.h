#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace oskavin {

// Where a data file in its own written form keeps its log: the log is most of
// a long-used file, and reading it as text instead of as JSON values is what
// makes a start with a long log fast.
struct KeptLog {
    std::size_t value_begin = 0;  // the log's '[' in the file
    std::size_t value_end = 0;    // just past its ']'
    std::string_view entries;     // the entries' lines, without the brackets' lines
    std::vector<std::size_t> starts; // where each entry begins in `entries`
};

// Finds the top-level log of a file whose log is written exactly as the
// writer writes it: a non-empty list of objects whose members are all text.
// Nothing when the log is written any other way; the caller then reads the
// file as plain JSON. A log found here holds valid JSON that reads back as the
// same text when written.
std::optional<KeptLog> find_kept_log(std::string_view bytes);

} // namespace oskavin
