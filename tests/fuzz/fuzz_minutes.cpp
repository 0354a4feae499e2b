// The minutes field's reader against a plain reading of its rule.
#include "reminder/countdown.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The white space around the number, listed plainly.
bool blank(char16_t c)
{
    // The characters trimmed from both ends of the field, found by a linear search.
    static const char16_t list[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0,
                                    0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                    0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char16_t b : list)
        if (b == c)
            return true;
    return false;
}

// The minutes the field's text stands for, or nullopt where the text, once trimmed, is not a whole
// number from 1 to MAX_MINUTES.
std::optional<std::int64_t> reference(const std::u16string &s)
{
    std::size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    std::size_t i = begin;
    bool negative = false;
    // At most one sign; a sign with no digits after it, as in "-" alone, ends at the next check
    // with nullopt.
    if (i < end && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    if (i == end)
        return std::nullopt;
    __int128 value = 0;
    bool last_was_digit = false;
    for (; i < end; ++i) {
        const char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            // Capping at 2^100 keeps each value * 10 + 9 far inside __int128, however many digits
            // follow.
            if (value > (__int128(1) << 100))
                value = __int128(1) << 100; // stays too large, no overflow
            last_was_digit = true;
        } else if (c == u'_' && last_was_digit && i + 1 < end && s[i + 1] >= u'0' && s[i + 1] <= u'9') {
            last_was_digit = false;
        } else {
            return std::nullopt;
        }
    }
    if (negative)
        value = -value;
    // Zero and negatives are refused: "-5" gives -5, and "+0" gives 0, both nullopt.
    if (value <= 0 || value > oskavin::MAX_MINUTES)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Two bytes a UTF-16 unit, so every character the field can hold occurs.
    std::u16string text;
    // Bytes are taken in pairs, low byte first: 0x41 0x00 gives u'A'; an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const auto got = oskavin::parse_minutes(QStringView(text));
    // A difference in the value, or in whether the text is accepted at all, aborts.
    if (got != reference(text))
        std::abort();
    return 0;
}
