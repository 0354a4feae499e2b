#pragma once

#include "store/document.h"

#include <QDate>
#include <QDateTime>

#include <cstddef>
#include <string>
#include <string_view>

// The packages as an iCalendar file (RFC 5545) that a calendar, a phone's
// among them, imports: one all-day event per package with its reminder.
namespace oskavin {

struct CalendarFile {
    std::string text;
    std::size_t events = 0;
    // Packages without a readable expiry date, which have no event.
    std::size_t left_out = 0;
};

// The calendar of `records` in their order, stamped `now`. A package's event
// falls on its expiry date, or on its next renewal from today (the day of
// `now`) when it renews by itself, repeats with its billing cycle and reminds
// its lead time ahead. It is known by a UID made of its name and its place
// among the packages of that name, so that it stays the same from one export
// to the next.
CalendarFile subscriptions_calendar(const Document *records, const QDateTime &now);

// One content line, `name` and `value` already in their written form, folded
// at 75 octets without cutting a UTF-8 character, ended by CR LF.
void append_content_line(std::string &out, std::string_view name, std::string_view value);
// A TEXT value: backslash, semicolon, comma and line breaks escaped.
std::string calendar_text_value(std::string_view text);

} // namespace oskavin
