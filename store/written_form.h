#pragma once

#include "store/product.h"

#include <optional>
#include <string>
#include <string_view>

namespace oskavin {

// Deeper nesting than this is refused on reading: the document never needs
// it, and writing such a value back would recurse that deep.
inline constexpr int MAX_NESTING_DEPTH = 512;

// The document as the data file holds it: two-space indent, raw UTF-8, the
// platform's line break, no line break at the end.
std::string write_client_data(const Document &doc);

// The document a file's bytes hold, with the default keys it lacks appended;
// nothing when the bytes are not a JSON object this program can read.
std::optional<Document> read_client_data(std::string_view bytes);

} // namespace oskavin
