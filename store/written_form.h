#pragma once

#include "store/product.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// Deeper nesting than this is refused on reading: the document never needs
// it, and writing such a value back would recurse that deep.
inline constexpr int MAX_NESTING_DEPTH = 512;

// The document as the data file holds it: two-space indent, raw UTF-8, the
// platform's line break, no line break at the end.
std::string write_client_data(const Document &doc);

// Writes the document in its written form again and again, keeping the text of
// the log entries it has already written: the log only grows at its end, so a
// save serialises the new entries and the rest of the document, not the whole
// log. The text is exactly write_client_data()'s.
class ClientDataWriter {
public:
    // Pieces whose concatenation is the written form; valid until the next
    // call. The document is left as it was, also when this throws.
    const std::vector<std::string_view> &write(Document &doc);
    // Forgets the kept text, for a document whose log may have changed.
    void reset();
    // Starts from the written text of `count` log entries that come before
    // the entries of the document's own log (a log read as text): the text
    // from `begin` to the end of `buffer`.
    void keep(std::string buffer, std::size_t begin, std::size_t count);
    // The document's log now holds those entries itself.
    void release_kept() { kept_ = 0; }
    // The written text of the entries written so far, the kept ones first.
    std::string_view entries_text() const { return std::string_view(entries_).substr(entries_begin_); }

private:
    std::string text_;
    std::string entries_;
    std::size_t entries_begin_ = 0; // where the entries' text begins in entries_
    std::size_t entry_count_ = 0;
    std::size_t kept_ = 0; // entries in entries_ that the document's log does not hold
    std::vector<std::string_view> pieces_;
};

// How deep arrays and objects nest in JSON text, outside strings: at its end
// and at the deepest point. Malformed text gives some numbers; the parser
// refuses such text anyway.
struct Nesting {
    int at_end = 0;
    int deepest = 0;
};
Nesting nesting_of(std::string_view text);

// The document a file's bytes hold, with the default keys it lacks appended;
// nothing when the bytes are not a JSON object this program can read.
std::optional<Document> read_client_data(std::string_view bytes);

} // namespace oskavin
