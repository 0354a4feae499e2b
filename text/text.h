#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace oskavin {

// The white space that typed texts are trimmed of. Wider than ASCII blanks and
// not the same set as QChar::isSpace (which leaves out U+001C..U+001F).
bool is_white_space(char16_t c);
QString trim_white_space(QStringView text);

// A calendar date "YYYY-M-D": four digits, a month of one or two digits, a day
// of one or two digits or a blank and one digit. Throws DateError otherwise.
struct DateError : std::exception {
    const char *what() const noexcept override { return "invalid date"; }
};
QDate parse_date(QStringView text);

// The time stamp form of log entries and the acceptance time.
QString time_text(const QDateTime &when);

} // namespace oskavin
