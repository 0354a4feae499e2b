#pragma once

#include "store/document.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

class RecordTexts;

// Deeper nesting than this is refused on reading: the document never needs
// it, and writing such a value back would recurse that deep.
inline constexpr int MAX_NESTING_DEPTH = 512;

// The document as the data file holds it: two-space indent, raw UTF-8, a line
// feed between lines and none at the end.
std::string write_client_data(const Document &doc);

// One element of a list of the document (a log entry, a subscription) as the
// file writes it, two levels deep: every line indented by four spaces.
std::string write_list_element(const Document &element);

// `rest`, a document written whole whose member `key` holds an empty list,
// with that list written as holding `elements`, each in its written form.
// No elements leave `rest` as it is.
std::string splice_list(std::string_view rest, std::string_view key, const std::vector<std::string_view> &elements);

// The file's pieces, in order, for a document written as `rest` whose log
// holds an empty list in its place, and whose entries are `entries` (their
// lines, joined by ",\n", given as two consecutive pieces). The pieces point
// into those texts.
std::vector<std::string_view> splice_log(std::string_view rest, std::array<std::string_view, 2> entries);

// What a reading found besides the document.
struct ReadNotes {
    // Some object in the file names a member twice; the document keeps the
    // last value, so a save would drop the others.
    bool duplicate_keys = false;
    // Some number would be written with another exact value than its text
    // has: an integer beyond 64 bits, more digits than a double keeps, or a
    // value out of a double's reach (1e-400 becomes 0.0). A respelling of
    // the same value (1E5 as 100000.0) is none.
    bool inexact_numbers = false;

    // Where the name of each member of the top-level object ends in the
    // bytes (just past its closing quote), in the file's order.
    std::vector<std::size_t> member_name_ends;

    // Why the bytes could not be read, when they could not.
    std::string problem;

    bool lossy() const { return duplicate_keys || inexact_numbers; }
};

// The document a file's bytes hold, with the default keys it lacks appended;
// nothing when the bytes are not a JSON object this program can read. Bytes
// after the document, a NUL among them, make it unreadable.
//
// With `records`, the elements of the top-level list `subscriptions` go
// there as their written text, each as soon as it is read, and the document
// holds an empty list in its place: a long list is never held whole as JSON.
// What is read and noted is the same either way. `records` is left as the
// reading left it when the bytes cannot be read.
std::optional<Document> read_client_data(std::string_view bytes, ReadNotes *notes = nullptr,
                                         RecordTexts *records = nullptr);

} // namespace oskavin
