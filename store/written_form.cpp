#include "store/written_form.h"

#include "store/record_texts.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace oskavin {

std::string write_client_data(const Document &doc)
{
    return doc.dump(2, ' ', false);
}

std::string write_list_element(const Document &element)
{
    const std::string text = element.dump(2, ' ', false);
    std::string indented;
    indented.reserve(text.size() + 64);
    indented += "    ";
    // Line breaks only stand between lines: inside strings they are escaped.
    for (char c : text) {
        indented += c;
        if (c == '\n')
            indented += "    ";
    }
    return indented;
}

namespace {

// Just past the '[' of the top-level member `key` written as an empty list
// in `rest`, or npos. Deeper members are indented further, and quotes inside
// strings are escaped, so the text found is the document's own member.
std::size_t empty_list_open_end(std::string_view rest, std::string_view key)
{
    std::string member;
    member.append("\n  \"").append(key).append("\": []");
    const std::size_t at = rest.find(member);
    return at == std::string_view::npos ? at : at + member.size() - 1;
}

} // namespace

std::string splice_list(std::string_view rest, std::string_view key, const std::vector<std::string_view> &elements)
{
    const std::size_t open_end = elements.empty() ? std::string_view::npos : empty_list_open_end(rest, key);
    if (open_end == std::string_view::npos)
        return std::string(rest);
    std::size_t size = rest.size() + 4;
    for (const std::string_view element : elements)
        size += element.size() + 2;
    std::string spliced;
    spliced.reserve(size);
    spliced.append(rest.substr(0, open_end)).append("\n");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            spliced.append(",\n");
        spliced.append(elements[i]);
    }
    spliced.append("\n  ]").append(rest.substr(open_end + 1));
    return spliced;
}

std::vector<std::string_view> splice_log(std::string_view rest, std::array<std::string_view, 2> entries)
{
    const bool no_entries = entries[0].empty() && entries[1].empty();
    const std::size_t open_end = no_entries ? std::string_view::npos : empty_list_open_end(rest, "logs");
    if (open_end == std::string_view::npos)
        return {rest};
    return {rest.substr(0, open_end), "\n", entries[0], entries[1], "\n  ]", rest.substr(open_end + 1)};
}

namespace {

// The exact value of a decimal number's text: its significant digits, with
// no zeros at either end, times ten to `exponent`. Zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
    bool operator==(const Decimal &) const = default;
};

Decimal decimal_of(std::string_view text)
{
    Decimal value;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        value.negative = true;
        ++i;
    }
    long long fraction = 0;
    bool in_fraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            in_fraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (c != '0' || !value.digits.empty())
            value.digits += c;
        if (in_fraction)
            ++fraction;
    }
    long long exponent = 0;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative_exponent = text[i++] == '-';
        // Beyond this no double and no other number's text comes near.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    }
    value.exponent = (negative_exponent ? -exponent : exponent) - fraction;
    while (!value.digits.empty() && value.digits.back() == '0') {
        value.digits.pop_back();
        ++value.exponent;
    }
    if (value.digits.empty())
        value = Decimal{};
    return value;
}

// Builds the document as Document::parse does (the last value of a name
// given twice, at the first one's place), in one pass: it notes names given
// twice and numbers that would be written with another value, and refuses
// nesting deeper than MAX_NESTING_DEPTH.
class Builder {
public:
    using string_t = Document::string_t;

    Builder(const char *begin, RecordTexts *records) : read(begin), records_(records), begin_(begin) {}

    // How far the parser has read, kept by TellingIterator.
    const char *read;
    Document root;
    bool duplicates = false;
    bool inexact = false;
    std::vector<std::size_t> member_name_ends;
    // Why the parse was refused, in the parser's words.
    std::string problem;

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Document::number_integer_t value) { return put(value); }
    bool number_unsigned(Document::number_unsigned_t value) { return put(value); }
    bool number_float(Document::number_float_t value, const string_t &text)
    {
        // Integers beyond 64 bits come here too, as doubles.
        if (!inexact) {
            char written[64];
            char *end = ::nlohmann::detail::to_chars(written, written + sizeof written, value);
            inexact = decimal_of(text) != decimal_of(std::string_view(written, static_cast<std::size_t>(end - written)));
        }
        return put(value);
    }
    bool string(string_t &value) { return put(std::move(value)); }
    bool binary(Document::binary_t &value) { return put(std::move(value)); }
    bool start_object(std::size_t) { return open(Document::value_t::object); }
    bool start_array(std::size_t) { return open(Document::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t &name)
    {
        if (open_.size() == 1) {
            member_name_ends.push_back(static_cast<std::size_t>(read - begin_));
            // A name given twice keeps its last value.
            list_next_ = records_ && name == "subscriptions";
            if (list_next_)
                records_->clear();
        }
        Document &object = *open_.back();
        const std::size_t before = object.size();
        slot_ = &object[std::move(name)];
        duplicates = duplicates || object.size() == before;
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        problem = error.what();
        return false;
    }

private:
    template <class Value>
    Document *place(Value &&value)
    {
        if (open_.empty()) {
            root = Document(std::forward<Value>(value));
            return &root;
        }
        Document &parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(Document(std::forward<Value>(value)));
            return &parent.back();
        }
        *slot_ = Document(std::forward<Value>(value));
        return slot_;
    }
    template <class Value>
    bool put(Value &&value)
    {
        if (!open_.empty() && open_.back() == list_)
            records_->push_back(write_list_element(Document(std::forward<Value>(value))));
        else
            place(std::forward<Value>(value));
        list_next_ = false;
        return true;
    }
    bool open(Document::value_t type)
    {
        if (open_.size() >= static_cast<std::size_t>(MAX_NESTING_DEPTH)) {
            problem = "nested deeper than " + std::to_string(MAX_NESTING_DEPTH) + " at byte "
                + std::to_string(read - begin_);
            return false;
        }
        open_.push_back(place(type));
        if (std::exchange(list_next_, false) && type == Document::value_t::array)
            list_ = open_.back();
        return true;
    }
    bool close()
    {
        const Document *closed = open_.back();
        open_.pop_back();
        if (closed == list_) {
            list_ = nullptr;
        } else if (!open_.empty() && open_.back() == list_) {
            // An element of the list is read whole: its text goes, and it
            // leaves the list, which holds at most the one being read.
            records_->push_back(write_list_element(*closed));
            list_->get_ref<Document::array_t &>().pop_back();
        }
        return true;
    }

    // The containers open, outermost first; their places do not move while
    // they are open, as nothing is added to their parents meanwhile.
    std::vector<Document *> open_;
    Document *slot_ = nullptr;
    RecordTexts *records_;
    // The value to come is that of the top-level "subscriptions".
    bool list_next_ = false;
    // That list, while it is being read, when its elements go to records_.
    Document *list_ = nullptr;
    const char *begin_;
};

// A pointer into the bytes that keeps, in the builder, how far the parser
// has read. The parser takes its input one character at a time and reads no
// further than the end of the token it reports, so when it reports a member's
// name it has read just past the name's closing quote.
struct TellingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    const char *at;
    const char **read;

    reference operator*() const { return *at; }
    TellingIterator &operator++()
    {
        *read = ++at;
        return *this;
    }
    TellingIterator operator++(int)
    {
        TellingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TellingIterator &other) const { return at == other.at; }
};

} // namespace

std::optional<Document> read_client_data(std::string_view bytes, ReadNotes *notes, RecordTexts *records)
{
    const auto refused = [notes](std::string why) -> std::optional<Document> {
        if (notes)
            notes->problem = std::move(why);
        return std::nullopt;
    };
    // The parser takes a NUL for the end of its input and would ignore what
    // follows it; valid JSON holds no raw NUL anywhere.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        return refused("a NUL byte at " + std::to_string(nul));
    // The parser would skip a byte-order mark silently; the file must not have one.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return refused("a byte-order mark");
    if (records)
        records->clear();
    Builder builder(bytes.data(), records);
    try {
        // An iterator range, not a C string: bytes after a NUL are read too.
        const TellingIterator begin{bytes.data(), &builder.read};
        const TellingIterator end{bytes.data() + bytes.size(), &builder.read};
        if (!Document::sax_parse(begin, end, &builder))
            return refused(builder.problem);
    } catch (const nlohmann::json::exception &error) {
        return refused(error.what());
    }
    Document doc = std::move(builder.root);
    if (!doc.is_object())
        return refused("not a JSON object");
    const Document defaults = DEFAULT_CLIENT_DATA();
    for (auto &[key, value] : defaults.items()) {
        if (!doc.contains(key))
            doc[key] = value;
    }
    if (notes) {
        notes->duplicate_keys = builder.duplicates;
        notes->inexact_numbers = builder.inexact;
        notes->member_name_ends = std::move(builder.member_name_ends);
    }
    return doc;
}

} // namespace oskavin
