#pragma once

#include "store/document.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskavin {

// The action log as the file holds it: the written text of each entry, in
// order, joined by ",\n". This is the log's only form while the program runs.
// The log is most of a long-used file and only grows at its end, so a save
// writes this text as it is, a new entry is the only one ever serialised, and
// the log tab parses just the entries it shows. The text comes in two pieces,
// the entries read from the file (in the file's own buffer) and those
// appended since, so that an add never copies or regrows the long first one.
class WrittenLog {
public:
    WrittenLog() = default;
    // The entries of a list read as JSON.
    explicit WrittenLog(const Document &entries);

    // Where a file's log stands when it is written exactly as this program
    // writes it: a non-empty list of objects whose members are all text,
    // each member once. Such text reads back as the same text when written.
    // Nothing for a log written any other way. The member found is the
    // first "logs" written as the top-level one is; it is the log only if
    // the JSON reading of the file names a top-level member that ends at
    // `name_end`.
    struct Place {
        std::size_t name_end = 0;    // just past the quote that ends "logs"
        std::size_t value_begin = 0; // the log's '['
        std::size_t value_end = 0;   // just past its ']'
        std::vector<std::size_t> starts; // where each entry begins, from the first
    };
    static std::optional<Place> find(std::string_view bytes);
    // The log at `place` in a file's bytes, keeping their buffer.
    WrittenLog(std::string bytes, Place place);

    void append(const Document &entry);
    std::size_t size() const { return starts_.size(); }
    Document entry(std::size_t index) const;
    // The whole text, as consecutive pieces.
    std::array<std::string_view, 2> text() const { return {read(), appended_}; }

private:
    std::string_view read() const { return std::string_view(buffer_).substr(begin_); }

    // Text before begin_ in the buffer belongs to no entry (the file's bytes
    // before its log).
    std::string buffer_;
    std::size_t begin_ = 0;
    // The entries appended since the file was read, each after its separator
    // when an entry comes before it.
    std::string appended_;
    std::vector<std::size_t> starts_; // where each entry begins in the whole text
};

} // namespace oskavin
