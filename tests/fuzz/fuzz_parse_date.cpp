// parse_date against a plain reading of the date grammar and the calendar.
#include "text/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs m in 1..12; the final check tests that before it calls this.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// YYYY-M[M]-D[D] or YYYY-M[M]- D, ASCII digits only.
bool reference(const std::string &s, int &y, int &m, int &d)
{
    std::size_t i = 0;
    // Reads at most `max` digits and returns -1 when there are none; "123" with max 2 reads 12 and
    // leaves the 3, which then fails the end check.
    auto number = [&](std::size_t max) {
        std::size_t start = i;
        int v = 0;
        while (i < s.size() && i - start < max && digit(s[i]))
            v = v * 10 + (s[i++] - '0');
        return i == start ? -1 : v;
    };
    if (s.size() < 4)
        return false;
    // Exactly four leading digits; "0000" reads but is refused later by y >= 1.
    for (; i < 4; ++i)
        if (!digit(s[i]))
            return false;
    y = std::stoi(s.substr(0, 4));
    if (i >= s.size() || s[i++] != '-')
        return false;
    m = number(2);
    if (m < 0 || i >= s.size() || s[i++] != '-')
        return false;
    // After "- " exactly one digit from 1 to 9: "2026-8- 5" gives day 5, while "2026-8- 15" leaves
    // the 5 unread and fails.
    if (i < s.size() && s[i] == ' ') {
        ++i;
        if (i >= s.size() || s[i] < '1' || s[i] > '9')
            return false;
        d = s[i++] - '0';
    } else {
        d = number(2);
    }
    // "2023-2-29" is refused and "2024-2-29" accepted.
    return d >= 0 && i == s.size() && y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days_in(y, m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    int y = 0, m = 0, d = 0;
    const bool expected = reference(text.toStdString(), y, m, d);
    try {
        const QDate date = oskavin::parse_date(text);
        // An accepted text must give exactly the reference's date; a DateError counts as refusal.
        if (!expected || date != QDate(y, m, d))
            std::abort();
    } catch (const oskavin::DateError &) {
        if (expected)
            std::abort();
    }
    return 0;
}
