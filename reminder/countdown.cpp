/*
 * Reads a minutes field into a bounded positive count and formats a count of seconds as an
 * hours:minutes:seconds clock.
 */
#include "reminder/countdown.h"

#include "text/text.h"

namespace oskavin {

std::optional<std::int64_t> parse_minutes(QStringView text)
{
    const QString number = trim_white_space(text);
    qsizetype pos = 0;
    bool negative = false;
    // A minus sign is read here but refused at the end, so "-5" gives nothing.
    if (pos < number.size() && (number[pos] == u'+' || number[pos] == u'-')) {
        negative = number[pos] == u'-';
        ++pos;
    }
    std::int64_t value = 0;
    // An underscore needs a digit on both sides, so one may follow only a digit.
    bool after_digit = false;
    for (; pos < number.size(); ++pos) {
        const char16_t c = number[pos].unicode();
        if (c == u'_') {
            if (!after_digit)
                return std::nullopt;
            after_digit = false;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Leading zeros never overflow, so "000…045" still reads as 45.
        if (value > (MAX_MINUTES - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        after_digit = true;
    }
    // A trailing underscore, an empty field or a bare sign leaves after_digit false.
    if (!after_digit || negative || value == 0)
        return std::nullopt;
    return value;
}

QString clock_text(std::int64_t seconds)
{
    const auto part = [](std::int64_t n) { return QString::number(n).rightJustified(2, u'0'); };
    // For example, 3725 seconds gives "01:02:05".
    return part(seconds / 3600) + u':' + part(seconds % 3600 / 60) + u':' + part(seconds % 60);
}

} // namespace oskavin
