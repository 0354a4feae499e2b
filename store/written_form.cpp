#include "store/written_form.h"

#include <vector>

namespace oskavin {

std::string write_client_data(const Document &doc)
{
    return doc.dump(2, ' ', false);
}

std::string write_log_entry(const Document &entry)
{
    const std::string text = entry.dump(2, ' ', false);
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

std::vector<std::string_view> splice_log(std::string_view rest, std::array<std::string_view, 2> entries)
{
    // Deeper members are indented further, and quotes inside strings are
    // escaped, so this is the document's own log member.
    static constexpr std::string_view empty_log = "\n  \"logs\": []";
    const bool no_entries = entries[0].empty() && entries[1].empty();
    const std::size_t at = no_entries ? std::string_view::npos : rest.find(empty_log);
    if (at == std::string_view::npos)
        return {rest};
    const std::size_t open_end = at + empty_log.size() - 1; // just past '['
    return {rest.substr(0, open_end), "\n", entries[0], entries[1], "\n  ]", rest.substr(open_end + 1)};
}

namespace {

// Whether the number that begins at `at` cannot be held exactly; `at` is
// moved past it.
bool inexact_number_at(std::string_view text, std::size_t &at)
{
    const bool negative = text[at] == '-';
    std::size_t end = at + (negative ? 1 : 0);
    std::string significant; // the integer part's digits, leading zeros left out
    std::size_t digits = 0;
    bool integer = true;
    for (; end < text.size(); ++end) {
        const char d = text[end];
        if (d >= '0' && d <= '9') {
            if (d != '0' || digits > 0) {
                ++digits;
                if (integer)
                    significant += d;
            }
        } else if (d == '.') {
            integer = false;
        } else {
            break;
        }
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        integer = false; // the exponent's digits are not significant
        for (++end; end < text.size() && (text[end] == '+' || text[end] == '-' || (text[end] >= '0' && text[end] <= '9'));)
            ++end;
    }
    at = end - 1;
    if (!integer)
        return digits > 17;
    // Beyond 64 bits the reader falls back to a double.
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    return significant.size() > limit.size() || (significant.size() == limit.size() && significant > limit);
}

} // namespace

TextShape shape_of(std::string_view text)
{
    TextShape shape;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++shape.depth_at_end > shape.deepest)
                shape.deepest = shape.depth_at_end;
        } else if (c == ']' || c == '}') {
            --shape.depth_at_end;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            shape.inexact_number = inexact_number_at(text, i) || shape.inexact_number;
        }
    }
    return shape;
}

std::optional<Document> read_client_data(std::string_view bytes, ReadNotes *notes)
{
    // The parser takes a NUL for the end of its input and would ignore what
    // follows it; valid JSON holds no raw NUL anywhere.
    if (bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The parser would skip a byte-order mark silently; the file must not have one.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::nullopt;
    const TextShape shape = shape_of(bytes);
    if (shape.deepest > MAX_NESTING_DEPTH)
        return std::nullopt;
    // Counts the names each open object was given: an object that ends up
    // with fewer members had a name twice.
    std::vector<std::size_t> names;
    bool duplicates = false;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, Document &parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            names.push_back(0);
        } else if (event == Event::key) {
            ++names.back();
        } else if (event == Event::object_end) {
            duplicates = duplicates || parsed.size() != names.back();
            names.pop_back();
        }
        return true;
    };
    Document doc;
    try {
        // An iterator range, not a C string: bytes after a NUL are read too.
        doc = Document::parse(bytes.begin(), bytes.end(), watch, true, false);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (!doc.is_object())
        return std::nullopt;
    const Document defaults = DEFAULT_CLIENT_DATA();
    for (auto &[key, value] : defaults.items()) {
        if (!doc.contains(key))
            doc[key] = value;
    }
    if (notes) {
        notes->duplicate_keys = duplicates;
        notes->inexact_numbers = shape.inexact_number;
    }
    return doc;
}

} // namespace oskavin
