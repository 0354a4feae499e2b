#include "store/written_log.h"

#include "store/utf8.h"
#include "store/written_form.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace oskavin {

namespace {

constexpr std::string_view LOG_MEMBER = "\n  \"logs\": ";
constexpr std::string_view FIRST_ENTRY = "[\n    {";
constexpr std::string_view NEXT_ENTRY = ",\n    {";
constexpr std::string_view MEMBER = "\n      ";
constexpr std::string_view ENTRY_END = "\n    }";
constexpr std::string_view LOG_END = "\n  ]";
constexpr std::string_view ENTRY_SEPARATOR = ",\n";

// The bytes a string holds as they are: printable ASCII but the quotation
// mark and the backslash.
constexpr auto PLAIN = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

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
        const char *const begin = bytes_.data();
        const char *const end = begin + bytes_.size();
        const char *p = begin + at_;
        for (;;) {
            while (p < end && PLAIN[static_cast<std::uint8_t>(*p)])
                ++p;
            if (p >= end)
                return false;
            const auto c = static_cast<std::uint8_t>(*p);
            if (c == '"') {
                at_ = static_cast<std::size_t>(p + 1 - begin);
                return true;
            }
            if (c == '\\') {
                at_ = static_cast<std::size_t>(p - begin);
                if (!take_escape())
                    return false;
                p = begin + at_;
            } else if (c < 0x80 || !(p = after_utf8(p, end))) {
                return false; // a control character, or bad UTF-8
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
    // Whether this member is the top-level object's own, the reading of the
    // rest tells (Place::name_end).
    Place place;
    place.name_end = member + LOG_MEMBER.size() - 2; // past "logs", before ": "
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
    // A log that is the smaller part of the file is copied out instead, so
    // that the rest of the file's bytes, which the document holds parsed,
    // are not held twice.
    const std::size_t end = place.value_end - LOG_END.size();
    if (end - begin_ < begin_) {
        buffer_ = buffer_.substr(begin_, end - begin_);
        begin_ = 0;
    } else {
        buffer_.resize(end);
    }
}

void WrittenLog::append(const Document &entry)
{
    const std::string text = write_list_element(entry);
    if (!starts_.empty())
        appended_ += ENTRY_SEPARATOR;
    starts_.push_back(read().size() + appended_.size());
    appended_ += text;
}

Document WrittenLog::entry(std::size_t index) const
{
    // No entry spans the two pieces: the first ends with the last entry read.
    const std::size_t read_size = read().size();
    const std::size_t begin = starts_.at(index);
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - ENTRY_SEPARATOR.size()
                                                       : read_size + appended_.size();
    if (begin < read_size)
        return Document::parse(read().substr(begin, end - begin));
    return Document::parse(std::string_view(appended_).substr(begin - read_size, end - begin));
}

} // namespace oskavin
