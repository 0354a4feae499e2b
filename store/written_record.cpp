/*
 * Reads members straight from a record's written JSON text, without parsing the whole record.
 * RecordView::written checks that the text has the program's layout: an object indented four
 * spaces, with each member on its own line indented six. It indexes up to the first INDEXED
 * members, and member() looks a key up among them, searching on from rest_ in a longer record.
 * Only the value found is made a Document, through member_value. Whenever the text strays from
 * that layout, the view parses the whole text instead; names and decode_json_string let an escaped
 * key match its decoded text.
 */
#include "store/written_record.h"

#include "store/utf8.h"


namespace oskavin {

namespace {

// A record's written text: its lines indented by four spaces, its members by six.
constexpr std::string_view OPEN = "    {";
constexpr std::string_view EMPTY = "    {}";
// A member line is a line break, six spaces and the key's opening quote; next_member requires
// exactly this before each key.
constexpr std::string_view MEMBER_START = "\n      \"";
constexpr std::string_view CLOSE = "\n    }";
// Deeper lines of a nested value have more than six spaces before their bracket, so the first
// match of these is the member's own closing line.
constexpr std::string_view OBJECT_END = "\n      }";
constexpr std::string_view ARRAY_END = "\n      ]";

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits at `p`, or -1.
long hex4(const char *p)
{
    long value = 0;
    // Both letter cases count; for example "00e9" gives 0xE9, and any non-hex character gives -1.
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void append_utf8(std::string &out, unsigned long code)
{
    // Picks one to four bytes by the code point's range; for example 0x1F600 takes the last branch
    // and gives F0 9F 98 80.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A plain integer's text, as the parser reads it: an unsigned value when it
// has no sign, a signed one when it has. Nothing for any other number, or
// one that might not fit.
std::optional<Document> small_integer(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // Eighteen digits at most keep the value below 10^18, well inside int64_t, so the loop cannot
    // overflow. A leading zero as in "07" is not a JSON number and goes to the parser, while "0"
    // alone passes.
    if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Example: "-42" gives a signed -42 and "42" an unsigned 42; "1.5" stops at the '.' and gives
    // nothing.
    if (negative)
        return Document(static_cast<Document::number_integer_t>(-value));
    return Document(static_cast<Document::number_unsigned_t>(value));
}

// The written text of a member's name stands for `wanted`.
bool names(std::string_view written, std::string_view wanted)
{
    if (written.find('\\') == std::string_view::npos)
        return written == wanted;
    std::string literal;
    literal.reserve(written.size() + 2);
    literal.append("\"").append(written).append("\"");
    const std::optional<std::string> name = decode_json_string(literal);
    return name && *name == wanted;
}

} // namespace

std::optional<std::string> decode_json_string(std::string_view literal)
{
    // end points at the closing quote, so the scan stops before it; a raw quote or control byte
    // inside makes the literal malformed.
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return std::nullopt;
    const char *p = literal.data() + 1;
    const char *const end = literal.data() + literal.size() - 1;
    std::string text;
    text.reserve(static_cast<std::size_t>(end - p));
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c < 0x20)
            return std::nullopt;
        if (c >= 0x80) {
            const char *next = after_utf8(p, end);
            if (!next)
                return std::nullopt;
            text.append(p, next);
            p = next;
            continue;
        }
        if (c != '\\') {
            text += static_cast<char>(c);
            ++p;
            continue;
        }
        // A backslash just before the closing quote has no escape letter after it.
        if (end - p < 2)
            return std::nullopt;
        const char e = p[1];
        p += 2;
        switch (e) {
        case '"': text += '"'; continue;
        case '\\': text += '\\'; continue;
        case '/': text += '/'; continue;
        case 'b': text += '\b'; continue;
        case 'f': text += '\f'; continue;
        case 'n': text += '\n'; continue;
        case 'r': text += '\r'; continue;
        case 't': text += '\t'; continue;
        case 'u': break;
        default: return std::nullopt;
        }
        if (end - p < 4)
            return std::nullopt;
        const long unit = hex4(p);
        p += 4;
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return std::nullopt;
        unsigned long code = static_cast<unsigned long>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate stands only with the low one after it.
            if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                return std::nullopt;
            const long low = hex4(p + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            p += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + static_cast<unsigned long>(low - 0xDC00);
        }
        append_utf8(text, code);
    }
    return text;
}

Document member_value(std::string_view written)
{
    // Strings, true, false, null and small integers are built directly. Objects, lists, other
    // numbers and any fast path that fails go through Document::parse.
    if (!written.empty()) {
        switch (written.front()) {
        case '"':
            if (std::optional<std::string> text = decode_json_string(written))
                return Document(std::move(*text));
            break;
        case 't':
            if (written == "true")
                return Document(true);
            break;
        case 'f':
            if (written == "false")
                return Document(false);
            break;
        case 'n':
            if (written == "null")
                return Document(nullptr);
            break;
        default:
            if (std::optional<Document> number = small_integer(written))
                return std::move(*number);
        }
    }
    return Document::parse(written);
}

RecordView RecordView::written(std::string_view text)
{
    RecordView view;
    view.text_ = text;
    if (text == EMPTY) {
        view.object_ = true;
        return view;
    }
    // Text that is exactly four spaces, or does not start with them, is left to the parser. Other
    // text at the record indent is a scalar or a list: not an object, and with no members.
    if (text.substr(0, OPEN.size()) != OPEN) {
        // A record that is not an object: "    7", "    [", "    \"text\"".
        view.parse_ = text.substr(0, 4) != "    " || text.size() == 4;
        return view;
    }
    view.object_ = true;
    // Members are indexed until the closing line follows one. Example: five members give count_ 5
    // with rest_ left at npos. A thirteenth member leaves rest_ just past the twelfth.
    std::size_t at = OPEN.size();
    Found found;
    while (view.count_ < INDEXED) {
        if (!view.next_member(at, found)) {
            // One member out of layout sends every later question to the whole-text parse.
            view.parse_ = true;
            return view;
        }
        view.members_[view.count_++] = found;
        if (text.substr(at) == CLOSE)
            return view;
    }
    view.rest_ = at;
    return view;
}

bool RecordView::next_member(std::size_t &at, Found &found) const
{
    const std::string_view t = text_;
    // Every member but the first starts with a comma right after the previous value.
    if (at != OPEN.size()) {
        if (t.substr(at, 1) != ",")
            return false;
        ++at;
    }
    if (t.substr(at, MEMBER_START.size()) != MEMBER_START)
        return false;
    const std::size_t key_begin = at + MEMBER_START.size();
    std::size_t quote = key_begin;
    // Each backslash is skipped together with the character after it, so an escaped quote does not
    // end the key.
    for (;;) {
        quote = t.find_first_of("\"\\", quote);
        if (quote == std::string_view::npos)
            return false;
        if (t[quote] == '"')
            break;
        quote += 2;
    }
    if (t.substr(quote + 1, 2) != ": ")
        return false;
    const std::size_t value_begin = quote + 3;
    if (value_begin + 1 >= t.size())
        return false;
    std::size_t value_end = 0;
    const char first = t[value_begin];
    if ((first == '{' || first == '[') && t[value_begin + 1] == '\n') {
        // A list or an object that is not empty ends on a line of its own,
        // at the member's indent; what it holds is indented further.
        const std::string_view end = first == '{' ? OBJECT_END : ARRAY_END;
        const std::size_t close = t.find(end, value_begin);
        if (close == std::string_view::npos)
            return false;
        value_end = close + end.size();
    } else {
        // Anything else is on the member's line; no text holds a raw line break.
        std::size_t line_end = t.find('\n', value_begin);
        if (line_end == std::string_view::npos)
            return false;
        // The comma belongs to the next member: next_member expects it at `at`.
        if (t[line_end - 1] == ',')
            --line_end;
        value_end = line_end;
    }
    found.key = t.substr(key_begin, quote - key_begin);
    found.value = t.substr(value_begin, value_end - value_begin);
    at = value_end;
    return true;
}

bool RecordView::is_object() const
{
    if (doc_)
        return doc_->is_object();
    if (parse_)
        return document().is_object();
    return object_;
}

std::optional<Member> RecordView::search(std::string_view key) const
{
    // The first member whose key matches is the one returned.
    for (std::uint8_t i = 0; i < count_; ++i)
        if (names(members_[i].key, key))
            return Member(member_value(members_[i].value));
    // With rest_ unset the indexed members were all there are, so the key is absent.
    if (rest_ == std::string_view::npos)
        return Member();
    std::size_t at = rest_;
    Found found;
    for (;;) {
        // nullopt tells member() that the text broke form past the index; member() then parses the
        // whole text.
        if (!next_member(at, found))
            return std::nullopt;
        if (names(found.key, key))
            return Member(member_value(found.value));
        if (text_.substr(at) == CLOSE)
            return Member();
    }
}

Member RecordView::member(std::string_view key) const
{
    if (doc_) {
        if (!doc_->is_object())
            return {};
        const auto it = doc_->find(key);
        // Points at the document's own value rather than copying it.
        return it == doc_->end() ? Member() : Member(&*it);
    }
    // A non-object that written() recognised has no members.
    if (!parse_ && !object_)
        return {};
    if (!parse_)
        if (std::optional<Member> found = search(key))
            return std::move(*found);
    // Not in the form expected: the plain reading decides.
    const Document whole = document();
    if (!whole.is_object())
        return {};
    const auto it = whole.find(key);
    // The parsed whole is local, so the value is copied into the Member; with parse_ set, every
    // call parses the whole text again.
    return it == whole.end() ? Member() : Member(Document(*it));
}

Document RecordView::document() const
{
    if (doc_)
        return *doc_;
    return Document::parse(text_);
}

} // namespace oskavin
