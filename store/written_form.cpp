#include "store/written_form.h"

namespace oskavin {

std::string write_client_data(const Document &doc)
{
    std::string text = doc.dump(2, ' ', false);
#ifdef _WIN32
    // Line breaks only appear between lines: inside strings they are escaped.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    text = std::move(crlf);
#endif
    return text;
}

namespace {

// The deepest nesting of arrays and objects in the text, outside strings.
// Malformed text gives some number; the parser refuses it anyway.
int nesting_depth(std::string_view bytes)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest)
                deepest = depth;
            if (deepest > MAX_NESTING_DEPTH)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::optional<Document> read_client_data(std::string_view bytes)
{
    // The parser would skip a byte-order mark silently; the file must not have one.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::nullopt;
    if (nesting_depth(bytes) > MAX_NESTING_DEPTH)
        return std::nullopt;
    Document doc;
    try {
        doc = Document::parse(bytes.begin(), bytes.end(), nullptr, true, false);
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
    return doc;
}

} // namespace oskavin
