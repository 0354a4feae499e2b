/*
 * Provides text helpers: a white-space test over a fixed set of UTF-16 code units, trimming by
 * that test, a strict parser for year-month-day text that throws `DateError` on any mismatch, and
 * a fixed timestamp format.
 */
#include "text/text.h"

namespace oskavin {

bool is_white_space(char16_t c)
{
    // Each call tests a single UTF-16 unit, so a surrogate half never counts as white space.
    return (c >= 0x0009 && c <= 0x000D) || (c >= 0x001C && c <= 0x0020) || c == 0x0085
        || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
        || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

QString trim_white_space(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white_space(text[begin].unicode()))
        ++begin;
    // The `end > begin` bound keeps the two ends from crossing, so text that is all white space
    // yields an empty string.
    while (end > begin && is_white_space(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

namespace {

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }
int digit(QChar c) { return c.unicode() - u'0'; }

// Reads one or two ASCII digits at pos; returns -1 when there is none.
int read_number(QStringView text, qsizetype &pos, int max_digits)
{
    int value = -1;
    // `value` starts at -1, so no digits gives -1 while "0" gives 0; "07x" reads 0, then 7, giving
    // 7 with `pos` moved on by two.
    for (int n = 0; n < max_digits && pos < text.size() && is_digit(text[pos]); ++n, ++pos)
        value = (value < 0 ? 0 : value * 10) + digit(text[pos]);
    return value;
}

} // namespace

QDate parse_date(QStringView text)
{
    // The shortest accepted form, yyyy-M-d, is eight characters, so the fixed indexes below stay
    // in range.
    if (text.size() < 8)
        throw DateError{};
    qsizetype pos = 0;
    int year = 0;
    for (; pos < 4; ++pos) {
        if (!is_digit(text[pos]))
            throw DateError{};
        year = year * 10 + digit(text[pos]);
    }
    if (text[pos++] != u'-')
        throw DateError{};
    const int month = read_number(text, pos, 2);
    if (month < 1 || month > 12 || pos >= text.size() || text[pos++] != u'-')
        throw DateError{};
    int day = -1;
    // A space before the day allows one nonzero digit only; "- 12" fails because text is left over
    // after the first digit.
    if (pos < text.size() && text[pos] == u' ') {
        ++pos;
        if (pos < text.size() && is_digit(text[pos]) && text[pos] != u'0')
            day = digit(text[pos++]);
    } else {
        day = read_number(text, pos, 2);
    }
    // `pos` must reach the end, so any trailing characters are rejected.
    if (day < 1 || day > 31 || pos != text.size() || year == 0)
        throw DateError{};
    const QDate date(year, month, day);
    // Catches a day past the month's length, such as 31 in a 30-day month.
    if (!date.isValid())
        throw DateError{};
    return date;
}

QString time_text(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace oskavin
