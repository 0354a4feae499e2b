#include "store/written_log.h"

#include "store/written_form.h"

#include <cstdint>

namespace oskavin {

namespace {

constexpr std::string_view LOG_MEMBER = "\n  \"logs\": ";
constexpr std::string_view FIRST_ENTRY = "[\n    {";
constexpr std::string_view NEXT_ENTRY = ",\n    {";
constexpr std::string_view MEMBER = "\n      ";
constexpr std::string_view ENTRY_END = "\n    }";
constexpr std::string_view LOG_END = "\n  ]";
constexpr std::string_view ENTRY_SEPARATOR = ",\n";

class Reader {
public:
    Reader(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    std::size_t at() const { return at_; }

    bool take(std::string_view text)
    {
        if (bytes_.substr(at_, text.size()) != text)
            return false;
        at_ += text.size();
        return true;
    }

    // A string as the writer writes it: raw UTF-8, the short escapes, and
    // \u00xx in lower case for the other control characters only.
    bool take_string()
    {
        if (!take("\""))
            return false;
        for (;;) {
            if (at_ >= bytes_.size())
                return false;
            const auto c = static_cast<std::uint8_t>(bytes_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!take_escape())
                    return false;
            } else if (c < 0x80) {
                ++at_;
            } else if (!take_utf8()) {
                return false;
            }
        }
    }

private:
    bool take_escape()
    {
        if (at_ + 1 >= bytes_.size())
            return false;
        const char e = bytes_[at_ + 1];
        if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            at_ += 2;
            return true;
        }
        // \u00xx, for a control character without a short escape.
        if (e != 'u' || bytes_.substr(at_ + 2, 2) != "00" || at_ + 6 > bytes_.size())
            return false;
        const auto hex = [](char h) { return (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : -1; };
        const int high = hex(bytes_[at_ + 4]);
        const int low = hex(bytes_[at_ + 5]);
        if (high < 0 || low < 0)
            return false;
        const int code = high * 16 + low;
        if (code >= 0x20 || code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t')
            return false;
        at_ += 6;
        return true;
    }

    // One well-formed UTF-8 sequence (no overlong forms, surrogates or code
    // points past U+10FFFF).
    bool take_utf8()
    {
        const auto byte = [this](std::size_t i) -> int {
            return at_ + i < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_ + i]) : -1;
        };
        const auto tail = [](int b) { return b >= 0x80 && b <= 0xBF; };
        const int b0 = byte(0), b1 = byte(1);
        std::size_t length = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = tail(b1) ? 2 : 0;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            const bool second = b0 == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF)
                : b0 == 0xED               ? (b1 >= 0x80 && b1 <= 0x9F)
                                           : tail(b1);
            length = second && tail(byte(2)) ? 3 : 0;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            const bool second = b0 == 0xF0 ? (b1 >= 0x90 && b1 <= 0xBF)
                : b0 == 0xF4               ? (b1 >= 0x80 && b1 <= 0x8F)
                                           : tail(b1);
            length = second && tail(byte(2)) && tail(byte(3)) ? 4 : 0;
        }
        at_ += length;
        return length > 0;
    }

    std::string_view bytes_;
    std::size_t at_;
};

constexpr std::size_t MAX_MEMBERS = 16;

// One entry's members, "key": "text", each key once.
bool take_members(Reader &in, std::string_view bytes)
{
    std::string_view keys[MAX_MEMBERS];
    std::size_t count = 0;
    do {
        if (count == MAX_MEMBERS || !in.take(MEMBER))
            return false;
        const std::size_t key_begin = in.at();
        if (!in.take_string())
            return false;
        const std::string_view key = bytes.substr(key_begin, in.at() - key_begin);
        // The written form of a key is unique, so equal text is an equal key.
        for (std::size_t i = 0; i < count; ++i)
            if (keys[i] == key)
                return false;
        keys[count++] = key;
        if (!in.take(": ") || !in.take_string())
            return false;
    } while (in.take(","));
    return true;
}

} // namespace

WrittenLog::WrittenLog(const Document &entries)
{
    for (const Document &entry : entries)
        append(entry);
}

std::optional<WrittenLog::Place> WrittenLog::find(std::string_view bytes)
{
    const std::size_t member = bytes.find(LOG_MEMBER);
    if (member == std::string_view::npos)
        return std::nullopt;
    // Inside the top-level object only. Once the rest of the file has been
    // read as JSON, the text before is a prefix of valid JSON, so this depth
    // is exact.
    if (nesting_of(bytes.substr(0, member)).at_end != 1)
        return std::nullopt;

    Place place;
    place.value_begin = member + LOG_MEMBER.size();
    Reader in(bytes, place.value_begin);
    if (!in.take(FIRST_ENTRY))
        return std::nullopt;
    const std::size_t first = place.value_begin + 2; // past "[\n"
    for (;;) {
        place.starts.push_back(in.at() - 5 - first); // the entry's "    {"
        if (!take_members(in, bytes) || !in.take(ENTRY_END))
            return std::nullopt;
        if (in.take(LOG_END))
            break;
        if (!in.take(NEXT_ENTRY))
            return std::nullopt;
    }
    place.value_end = in.at();
    return place;
}

WrittenLog::WrittenLog(std::string bytes, Place place)
    : buffer_(std::move(bytes)), begin_(place.value_begin + 2), starts_(std::move(place.starts))
{
    // The file's own buffer holds the entries' text: no copy of a long log.
    buffer_.resize(place.value_end - LOG_END.size());
}

void WrittenLog::append(const Document &entry)
{
    const std::string text = write_log_entry(entry);
    if (!starts_.empty())
        buffer_ += ENTRY_SEPARATOR;
    starts_.push_back(buffer_.size() - begin_);
    buffer_ += text;
}

Document WrittenLog::entry(std::size_t index) const
{
    const std::size_t begin = starts_.at(index);
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - ENTRY_SEPARATOR.size() : text().size();
    return Document::parse(text().substr(begin, end - begin));
}

} // namespace oskavin
