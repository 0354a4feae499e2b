#pragma once

#include "store/document.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace oskavin {

// The text a JSON string literal stands for (`literal` with its quotes);
// nothing when it is not a well-formed one. Escapes and \u surrogate pairs
// are decoded as the parser decodes them.
std::optional<std::string> decode_json_string(std::string_view literal);

// One member of a record as a reader gets it: the document's own value, or
// one read from a record's text for that reader alone. Empty when the record
// has no such member.
class Member {
public:
    Member() = default;
    explicit Member(const Document *at) : at_(at) {}
    explicit Member(Document value) : owned_(std::move(value)), own_(true) {}

    explicit operator bool() const { return own_ || at_; }
    const Document &operator*() const { return own_ ? owned_ : *at_; }
    const Document *operator->() const { return &**this; }

private:
    const Document *at_ = nullptr;
    Document owned_;
    bool own_ = false;
};

// A subscription record as the readers of its members take it: a document,
// or the record's written text (write_list_element's form). A member is read
// from the text itself, with no document made for the whole record: the
// text is the program's own form, each top-level member on a line of its own
// at the same indent, so its members are found by their lines. A view holds
// no state beyond what it was made with: views of one text may be used on
// any number of threads.
class RecordView {
public:
    RecordView(const Document &record) : doc_(&record) {}
    // `text` must stay while the view is used.
    static RecordView written(std::string_view text);

    bool is_object() const;
    // The member named `key`, or nothing when there is none or the record is
    // not an object.
    Member member(std::string_view key) const;
    // The whole record as a document.
    Document document() const;

private:
    RecordView() = default;
    struct Found {
        std::string_view key;   // as written, without its quotes
        std::string_view value; // as written
    };
    // The members found one after another from `at`, just past a member (or
    // past the object's opening brace); false at the end of the object, or
    // where the text is not in the written form.
    bool next_member(std::size_t &at, Found &found) const;
    std::optional<Member> search(std::string_view key) const;

    const Document *doc_ = nullptr;
    std::string_view text_;
    bool object_ = false;
    // The text is not in the form expected: members are read from its parse.
    bool parse_ = false;
    // The first members, found once; a longer record is searched on from
    // `rest_`.
    static constexpr std::size_t INDEXED = 12;
    std::array<Found, INDEXED> members_{};
    std::uint8_t count_ = 0;
    std::size_t rest_ = std::string_view::npos;
};

// The value a member's written text stands for.
Document member_value(std::string_view written);

} // namespace oskavin
