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

void ClientDataWriter::reset()
{
    entries_.clear();
    entries_begin_ = 0;
    entry_count_ = 0;
    kept_ = 0;
}

void ClientDataWriter::keep(std::string buffer, std::size_t begin, std::size_t count)
{
    entries_ = std::move(buffer);
    entries_begin_ = begin;
    entry_count_ = count;
    kept_ = count;
}

const std::vector<std::string_view> &ClientDataWriter::write(Document &doc)
{
    pieces_.clear();
    const auto logs = doc.find("logs");
#ifdef _WIN32
    const bool keep_entries = false; // line breaks differ; write it whole
#else
    const bool keep_entries = logs != doc.end() && logs->is_array();
#endif
    if (!keep_entries) {
        reset();
        text_ = write_client_data(doc);
        pieces_.push_back(text_);
        return pieces_;
    }
    if (kept_ + logs->size() < entry_count_)
        reset();
    for (; entry_count_ < kept_ + logs->size(); ++entry_count_) {
        // Elements of the log sit two levels deep: four spaces on every line.
        const std::string entry = (*logs)[entry_count_ - kept_].dump(2, ' ', false);
        std::string indented;
        indented.reserve(entry.size() + 64);
        if (entry_count_ > 0)
            indented += ",\n";
        indented += "    ";
        for (char c : entry) {
            indented += c;
            if (c == '\n')
                indented += "    ";
        }
        entries_ += indented;
    }

    // The rest of the document, with an empty log in the log's place.
    Document entries = std::move(*logs);
    *logs = Document::array();
    try {
        text_ = doc.dump(2, ' ', false);
    } catch (...) {
        *logs = std::move(entries);
        throw;
    }
    *logs = std::move(entries);
    if (entry_count_ == 0) {
        pieces_.push_back(text_);
        return pieces_;
    }
    // Deeper lines are indented further, and quotes inside strings are
    // escaped, so this marks the document's own log member.
    static constexpr std::string_view marker = "\n  \"logs\": [";
    const std::size_t at = text_.find(marker);
    const std::string_view text = text_;
    const std::size_t open_end = at + marker.size();
    pieces_ = {text.substr(0, open_end), "\n", entries_text(), "\n  ]", text.substr(open_end + 1)};
    return pieces_;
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

std::optional<Document> read_client_data(std::string_view bytes)
{
    // The parser would skip a byte-order mark silently; the file must not have one.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::nullopt;
    if (nesting_of(bytes).deepest > MAX_NESTING_DEPTH)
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
