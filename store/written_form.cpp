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

std::vector<std::string_view> splice_log(std::string_view rest, std::string_view entries)
{
    // Deeper members are indented further, and quotes inside strings are
    // escaped, so this is the document's own log member.
    static constexpr std::string_view empty_log = "\n  \"logs\": []";
    const std::size_t at = entries.empty() ? std::string_view::npos : rest.find(empty_log);
    if (at == std::string_view::npos)
        return {rest};
    const std::size_t open_end = at + empty_log.size() - 1; // just past '['
    return {rest.substr(0, open_end), "\n", entries, "\n  ]", rest.substr(open_end + 1)};
}

Nesting nesting_of(std::string_view text)
{
    Nesting nesting;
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
            if (++nesting.at_end > nesting.deepest)
                nesting.deepest = nesting.at_end;
        } else if (c == ']' || c == '}') {
            --nesting.at_end;
        }
    }
    return nesting;
}

bool has_inexact_number(std::string_view text)
{
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        // One number: its significant digits, and whether it has a fraction
        // or an exponent.
        const bool negative = c == '-';
        std::size_t end = i + (negative ? 1 : 0);
        std::size_t digits = 0;
        bool leading = true;
        bool integer = true;
        std::string integer_text;
        for (; end < text.size(); ++end) {
            const char d = text[end];
            if (d >= '0' && d <= '9') {
                if (d != '0' || !leading) {
                    leading = false;
                    ++digits;
                }
                if (integer)
                    integer_text += d;
            } else if (d == '.' || d == 'e' || d == 'E') {
                if (d != '.')
                    break; // the exponent's digits are not significant
                integer = false;
            } else {
                break;
            }
        }
        while (end < text.size() && (text[end] == 'e' || text[end] == 'E' || text[end] == '+'
                                     || text[end] == '-' || (text[end] >= '0' && text[end] <= '9')))
            ++end;
        if (integer && end < text.size() && (text[end - 1] == 'e' || text[end - 1] == 'E'))
            integer = false;
        if (digits > 17 && !integer)
            return true;
        if (integer && digits > 0) {
            // Beyond 64 bits the reader falls back to a double.
            const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
            const std::string_view value = std::string_view(integer_text).substr(integer_text.size() - digits);
            if (value.size() > limit.size() || (value.size() == limit.size() && value > limit))
                return true;
        }
        i = end - 1;
    }
    return false;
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
    if (nesting_of(bytes).deepest > MAX_NESTING_DEPTH)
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
        notes->inexact_numbers = has_inexact_number(bytes);
    }
    return doc;
}

} // namespace oskavin
